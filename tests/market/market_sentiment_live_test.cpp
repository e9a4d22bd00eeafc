// The sentiment screen of the route table against the local back end: the no-data view with both
// tables empty, the gauge at readings this test writes, a refresh that finds the tables emptied,
// and the views drawn in both languages (the gauge also at twice the pixel density).

#include "live_backend.h"

#include "features/market/fear_greed.h"
#include "features/market/fg_interpretation_section.h"
#include "features/market/market_sentiment_screen.h"
#include "features/market/sentiment_gauge.h"
#include "navigation/app_routes.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/page_storage.h"

#include "test_support.h"

#include <QFileInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// Runs the real screen on a real route, with two clients: service prepares the tables, and the
// global SupabaseClient, set up with the anonymous key, is there for the app's own code. Static
// state, the cache and the page storage are reset around each test, since they outlive the
// widgets.
class SentimentLive : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        // A skip in the base class only leaves the base SetUp, so it has to be asked for here.
        // TearDown still runs after a skip, with service and root null.
        if (IsSkipped())
            return;
        service = makeServiceClient();
        // The client is global, so one left by an earlier test is disposed of before initialising
        // again.
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        MarketSentimentCacheService::resetForTesting();
        page_storage::clearForTesting();
        clearReadings();
        root = std::make_unique<QWidget>();
        root->resize(1000, 1000);
        speak("pl");
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        // The builder comes from the application's own route table, so the test also covers how
        // that table creates the screen.
        navigator->addRoute("/sentimentIndex", appRoutes().value("/sentimentIndex"));
        layout->addWidget(navigator);
        navigator->push(new QLabel("underneath"), "/home");
        root->show();
    }
    void TearDown() override {
        // The widgets go first, while the client they may use still exists. The event loop then
        // gets a moment before the tables are cleared and the client is disposed of.
        root.reset();
        pump(20);
        if (service)
            clearReadings();
        MarketSentimentCacheService::resetForTesting();
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
    }

    void speak(const char *language) { root->setLocale(QLocale(QString::fromLatin1(language))); }

    void clearReadings() {
        // The filter reads "id is not null", which matches each row that has an id and so empties
        // the table.
        for (const char *table : {"fear_greed_index", "feer_greed_index"})
            runTask(service->from(table).remove().notFilter("id", "is", QVariant()).execute());
    }

    // A reading as the collector writes it.
    void write(int value) {
        // The history follows from the value: 22 gives 19, 28 and 10, while 0 gives negative
        // figures for the close and the month. The sentiment text is "Greed" for any value, so it
        // does not match low readings.
        runTask(service->from("fear_greed_index")
                    .insert(QJsonObject{{"scraped_at", "2031-03-01T14:06:00Z"},
                                        {"current_value", value},
                                        {"previous_close", value - 3},
                                        {"one_week_ago", value + 6},
                                        {"one_month_ago", value - 12},
                                        {"one_year_ago", 64},
                                        {"last_updated", "2031-03-01 14:05:00+00"},
                                        {"sentiment", "Greed"}})
                    .execute());
    }

    // Returns null if the route did not build the expected screen, so callers must check. A fatal
    // assertion is not possible in a function that returns a value, hence the EXPECT here and the
    // ASSERT in the test.
    MarketSentimentScreen *openScreen() {
        navigator->pushNamed("/sentimentIndex");
        auto *screen = qobject_cast<MarketSentimentScreen *>(navigator->currentRoute()->page.data());
        EXPECT_NE(screen, nullptr);
        if (screen)
            EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 15000));
        pump(MarketSentimentScreen::fadeMs + 100);
        return screen;
    }

    void refresh(MarketSentimentScreen *screen) {
        QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
        // The wait relies on the click having started the load before it returns; otherwise it
        // would end at once. A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }, 15000));
        pump(400); // the number grows in over 300 ms
    }

    // Both languages of what the window shows now.
    void shoot(const QString &name) {
        for (const char *language : {"pl", "en"}) {
            speak(language);
            pump(20);
            saveScreenshot(root.get(), name + u'_' + QLatin1String(language));
        }
        // Polish is restored because the tests compare texts in Polish after taking pictures.
        speak("pl");
    }

    // The gauge alone, as drawn and at twice the pixel density, where the glow and the shadow are
    // blurred anew.
    static void shootGauge(SentimentGauge *gauge, const QString &name) {
        const QString plain = saveScreenshot(gauge, name + QStringLiteral("_x1"));
        // The image has twice the pixels on each side. With the ratio set to 2 the gauge still
        // paints in its own logical size, so a width of 280 would fill 560 pixels.
        QImage image(gauge->size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        // A new QImage holds undefined pixels, so it is filled with the dark page colour before
        // the gauge is rendered over it.
        image.fill(QColor(0x0D, 0x0D, 0x0D));
        gauge->render(&image);
        image.save(QFileInfo(plain).absolutePath() + u'/' + name + QStringLiteral("_x2.png"));
    }

    std::unique_ptr<SupabaseClient> service;
    std::unique_ptr<QWidget> root;
    // Owned by root through the widget tree, so it must not be used once root has been reset.
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(SentimentLive, NoDataThenReadingsThenAnEmptiedRefresh) {
    MarketSentimentScreen *screen = openScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::noData);
    EXPECT_EQ(screen->title(), "Sentiment Rynkowy");
    EXPECT_EQ(screen->findChild<QLabel *>("no_data_line")->text(),
              "Dane o sentymencie rynkowym nie są obecnie dostępne.");
    shoot("sentiment_no_data");

    // Zero is among the values to show that it counts as a reading and does not lead back to the
    // no-data view.
    for (int value : {0, 22, 50, 100}) {
        SCOPED_TRACE(value);
        // Each written row carries the same timestamps, so the old row is removed first; time
        // alone could not tell which one is newer.
        clearReadings();
        write(value);
        refresh(screen);
        ASSERT_EQ(screen->body(), MarketSentimentScreen::Body::sentiment);
        EXPECT_EQ(screen->gauge()->value(), value);
        EXPECT_EQ(screen->findChild<QLabel *>("last_update")->text(), "Ostatnia aktualizacja: 2031-03-01 14:05 UTC");
        shoot(QStringLiteral("sentiment_%1").arg(value));
        shootGauge(screen->gauge(), QStringLiteral("sentiment_gauge_%1").arg(value));
    }

    // Two panels open, scrolled down to them.
    screen->interpretation()->toggle(0);
    screen->interpretation()->toggle(5);
    // Waits until the chevrons have finished turning, so that the pictures show the panels at
    // rest.
    pump(FGInterpretationSection::chevronMs + 100);
    QScrollBar *bar = screen->sentimentScroll()->verticalScrollBar();
    bar->setValue(screen->interpretation()->y() - 20);
    shoot("sentiment_panels");
    bar->setValue(bar->maximum());
    shoot("sentiment_panels_end");

    // The tables emptied under an open screen: the reading stays, the red bar says why.
    clearReadings();
    refresh(screen);
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::sentiment);
    // 100 is the last value written by the loop above. The empty answer must neither clear it nor
    // switch to the no-data view.
    EXPECT_EQ(screen->gauge()->value(), 100);
    ASSERT_NE(SnackBar::current(screen), nullptr);
    EXPECT_EQ(SnackBar::current(screen)->text(), "Dane o sentymencie rynkowym nie są obecnie dostępne.");
    saveScreenshot(root.get(), "sentiment_emptied_refresh_pl");
}
