// The sentiment screen: the dial's geometry, the load chain over stub sources (the cache step, the
// network step, failures and refresh), the interpretation's panels, the gauge's accessible name
// and labels, the overview cards and the kept scroll position.

#include "features/market/fg_interpretation_section.h"
#include "features/market/market_sentiment_screen.h"
#include "features/market/sentiment_gauge.h"

#include "toolkit/overlays.h"
#include "toolkit/page_storage.h"
#include "widgets/premium_screen_header.h"

#include "test_support.h"

#include <QCoroTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// In pixels. The expected points below are rounded to four decimals, so exact equality would fail.
constexpr double kTolerance = 0.01;

double degrees(double radians) {
    return radians * 180.0 / 3.14159265358979323846;
}

// Where QPainter puts the point of an arc angle given in its own terms (sixteenths of a degree,
// counter-clockwise, y up) on the screen.
QPointF qtPointOn(const GaugeGeometry &g, int sixteenths) {
    // Sixteen units make one degree, and the sine is subtracted because screen y grows downward.
    // For example 2880 is 180 degrees, the left end of the dial, and 1440 is 90 degrees, straight
    // above the pivot.
    const double a = sixteenths / 16.0 * 3.14159265358979323846 / 180.0;
    return g.pivot + QPointF(g.radius * std::cos(a), -g.radius * std::sin(a));
}

QPointF screenPointOn(const GaugeGeometry &g, double radians) {
    // The screen's own angles run clockwise with y downward, so here the sine is added: -90
    // degrees is straight up.
    return g.pivot + QPointF(g.radius * std::cos(radians), g.radius * std::sin(radians));
}

void expectNear(const QPointF &actual, const QPointF &expected) {
    EXPECT_NEAR(actual.x(), expected.x(), kTolerance);
    EXPECT_NEAR(actual.y(), expected.y(), kTolerance);
}

} // namespace

// The needle turns 1.8 degrees per point from -180, so 22 stands at -180 + 39.6 = -140.4. The
// active arc covers only the fifth the value lies in, from its start to the needle: 22 is in the
// second fifth, which starts at -144, and sweeps 39.6 - 36 = 3.6. At 100 the last fifth is filled,
// 36 degrees from -36.
TEST(GaugeGeometry, NeedleAndActiveArcByValue) {
    // The dial of the screen: 280 × 168, pivot (140, 168), radius 112, needle 92.
    struct Case {
        int value;
        int shown;
        double needleDegrees; // y downward: -180 left, -90 up, 0 right
        QPointF tip;
        double arcStartDegrees;
        double arcSweepDegrees;
    } cases[] = {
        {0, 0, -180, {48, 168}, -180, 0},   {22, 22, -140.4, {69.1138, 109.3606}, -144, 3.6},
        {50, 50, -90, {140, 76}, -108, 18}, {100, 100, 0, {232, 168}, -36, 36},
        {-5, 0, -180, {48, 168}, -180, 0},  {120, 100, 0, {232, 168}, -36, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const GaugeGeometry g = gaugeGeometry(QSizeF(280, 168), c.value);
        // Values outside the scale are clamped before any angle is derived, so -5 gives the dial
        // of 0 and 120 that of 100.
        EXPECT_EQ(g.value, c.shown);
        EXPECT_EQ(g.pivot, QPointF(140, 168));
        EXPECT_DOUBLE_EQ(g.radius, 112);
        // The box encloses the full circle: 140 - 112 = 28 and 168 - 112 = 56, with sides of 224.
        // Its lower half lies below the 168 pixel dial, as only the upper half circle is drawn.
        EXPECT_EQ(g.arcBox, QRectF(28, 56, 224, 224));
        EXPECT_NEAR(degrees(g.needleAngle), c.needleDegrees, 1e-9);
        expectNear(g.needleTip(), c.tip);
        EXPECT_NEAR(degrees(g.activeArc.start), c.arcStartDegrees, 1e-9);
        EXPECT_NEAR(degrees(g.activeArc.sweep), c.arcSweepDegrees, 1e-9);
        // QPainter's start lands where the screen's start is, and its span turns clockwise on
        // screen (negative in its counter-clockwise count) by the same amount.
        if (c.arcSweepDegrees > 0) {
            const QPointF qtStart = qtPointOn(g, g.activeArc.qtStart);
            EXPECT_NEAR(qtStart.x(), screenPointOn(g, g.activeArc.start).x(), 0.1);
            EXPECT_NEAR(qtStart.y(), screenPointOn(g, g.activeArc.start).y(), 0.1);
            EXPECT_LT(g.activeArc.qtSpan, 0);
            // QPainter takes whole sixteenths, so the span can be off by less than one of them. A
            // sweep of 3.6 degrees would be 57.6 units and has to become 57 or 58.
            EXPECT_NEAR(-g.activeArc.qtSpan / 16.0, c.arcSweepDegrees, 1.0 / 16);
        } else {
            // At value 0 the arc is empty. Its start is not compared in QPainter's terms, since a
            // zero span draws nothing there.
            EXPECT_EQ(g.activeArc.qtSpan, 0);
        }
    }
}

TEST(GaugeGeometry, FifthsTicksAndNeedleBase) {
    const GaugeGeometry g = gaugeGeometry(QSizeF(280, 168), 50);
    // Five equal fifths from the left end over the top to the right end, in QPainter's terms.
    const int starts[] = {2880, 2304, 1728, 1152, 576};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.backgroundArcs[i].qtStart, starts[i]);
        EXPECT_EQ(g.backgroundArcs[i].qtSpan, -576);
    }
    // Ticks from R - 12 to R - 4: the middle one straight up, the ends level with the pivot.
    expectNear(g.ticks[2].p1(), {140, 68});
    expectNear(g.ticks[2].p2(), {140, 60});
    expectNear(g.ticks[0].p1(), {40, 168});
    expectNear(g.ticks[4].p2(), {248, 168});
    expectNear(g.ticks[1].p1(), {140 - 100 * std::sqrt(0.5), 168 - 100 * std::sqrt(0.5)});
    // The needle's base is 16 wide across the pivot.
    ASSERT_EQ(g.needle.size(), 3);
    expectNear(g.needle[1], {148, 168});
    expectNear(g.needle[2], {132, 168});
}

namespace {

// Spreads one number over the history: 62 gives 59, 68 and 50, with the year fixed at 64. The
// sentiment stays "Greed" whatever the value, so a screen that shows NEUTRAL for 50 must have
// derived its label from the number.
FearGreedIndex reading(int value) {
    FearGreedIndex index;
    index.currentValue = value;
    index.previousClose = value - 3;
    index.oneWeekAgo = value + 6;
    index.oneMonthAgo = value - 12;
    index.oneYearAgo = 64;
    index.lastUpdated = QDateTime(QDate(2025, 3, 1), QTime(14, 5), Qt::UTC);
    index.sentiment = QStringLiteral("Greed");
    return index;
}

// Stub sources whose answers the test sets, and whose network step it can hold back.
class SentimentScreen : public ::testing::Test {
protected:
    void SetUp() override {
        page_storage::clearForTesting();
        // One timeout per start, so a release lets the waiting steps go exactly once.
        gate.setSingleShot(true);
        root = std::make_unique<QWidget>();
        root->resize(900, 900);
        new QVBoxLayout(root.get());
        root->layout()->setContentsMargins(0, 0, 0, 0);
        speak("en");
        root->show();
    }
    void TearDown() override {
        // The screen holds sources that point back to this fixture, so it is destroyed here, while
        // the members they use still exist.
        root.reset();
        pump(10);
        page_storage::clearForTesting();
    }

    void speak(const char *language) { root->setLocale(QLocale(QString::fromLatin1(language))); }

    MarketSentimentScreen::Sources sources() {
        // The order matters, as the struct is filled by position: the network step first, then the
        // cache step. Both capture this fixture by pointer.
        return {[this] { return fetch(); },
                [this] {
                    return cache();
                }};
    }
    QCoro::Task<std::optional<FearGreedIndex>> fetch() {
        // Counted on entry, before any waiting, so a test can see that the step has begun while it
        // is still held.
        ++fetches;
        if (holdNetwork) {
            // The gate opens when the test starts it anew with no delay.
            if (!gate.isActive())
                gate.start(std::chrono::hours(1));
            co_await gate;
        }
        // The failure switch and the answer are read after the gate, so the values at the moment
        // of release decide the outcome. The exception is kept in the task and reaches whoever
        // awaits it.
        if (networkFails)
            throw std::runtime_error("network down");
        co_return latest;
    }
    QCoro::Task<std::optional<MarketSentiment>> cache() {
        ++cacheCalls;
        // Nothing is awaited here, so the cache answers at once; only the network step can keep a
        // load waiting.
        co_return cached;
    }
    void release() {
        // Cleared first, so that steps begun from now on pass straight through. Restarting the
        // timer with no delay then fires it on the next turn of the event loop, and the pump gives
        // the resumed steps time to finish.
        holdNetwork = false;
        gate.start(0);
        pump(20);
    }

    // Returns after a short pump without waiting for the load, so that tests with a held network
    // can look at the screen in between.
    MarketSentimentScreen *open() {
        auto *screen = new MarketSentimentScreen(sources(), root.get());
        root->layout()->addWidget(screen);
        pump(10);
        return screen;
    }
    MarketSentimentScreen *openLoaded() {
        auto *screen = open();
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        return screen;
    }

    std::unique_ptr<QWidget> root;
    QTimer gate;
    bool holdNetwork = false;
    bool networkFails = false;
    std::optional<FearGreedIndex> latest = reading(62);
    std::optional<MarketSentiment> cached;
    int fetches = 0;
    int cacheCalls = 0;
};

} // namespace

TEST_F(SentimentScreen, ACacheHitStartsTheNetworkStepWithoutWaitingForIt) {
    // The cache holds only the compact form, without the history, which is why the screen cannot
    // draw its cards from it.
    cached = MarketSentiment{62, "Greed", "2025-03-01 14:05:00 UTC"};
    holdNetwork = true;
    auto *screen = open();
    EXPECT_EQ(cacheCalls, 1);
    EXPECT_EQ(fetches, 1);
    // The load itself is over, yet the screen waits for the network step with its spinner.
    auto again = screen->_loadFg();
    pump(10);
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::loading);
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    // Opens the gate for both held network steps, the one from opening the screen and the one from
    // the manual load.
    release();
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::sentiment);
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    // The screen shows the full reading, not the compact one that only decided the wait.
    ASSERT_NE(screen->gauge(), nullptr);
    EXPECT_EQ(screen->gauge()->value(), 62);
}

// The counterpart of the cache hit: with nothing cached, the load has no reading to fall back on,
// so its task stays pending until the network step answers.
TEST_F(SentimentScreen, ACacheMissAwaitsTheNetworkStep) {
    holdNetwork = true;
    auto *screen = open();
    auto load = screen->_loadFg();
    pump(10);
    EXPECT_FALSE(load.isReady());
    release();
    EXPECT_TRUE(load.isReady());
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::sentiment);
}

TEST_F(SentimentScreen, NoReadingEverGivesTheNoDataView) {
    latest.reset();
    auto *screen = openLoaded();
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::noData);
    EXPECT_EQ(screen->findChild<QLabel *>("no_data_title")->text(), "No sentiment data");
    EXPECT_EQ(screen->findChild<QLabel *>("no_data_line")->text(), "Market sentiment data is currently unavailable.");
    // The message bar is for a refresh that leaves an older reading on screen. Here the no-data
    // view carries the same sentence, so a bar would only repeat it.
    EXPECT_EQ(SnackBar::current(screen), nullptr) << "the view says it already";
    // The view fades in, so the picture is taken after the fade has ended.
    pump(MarketSentimentScreen::fadeMs + 50);
    testing_support::saveScreenshot(root.get(), "sentiment_stub_no_data_en");
    // The refresh button retries.
    latest = reading(30);
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->body() == MarketSentimentScreen::Body::sentiment; }));
    EXPECT_EQ(screen->gauge()->value(), 30);
}

TEST_F(SentimentScreen, ARefreshSkipsTheCacheAndKeepsTheReadingWhenNothingComes) {
    auto *screen = openLoaded();
    ASSERT_EQ(screen->reading()->currentValue, 62);
    // The first load has already asked the cache, so the check after the loop compares against
    // this count.
    const int cacheCallsBefore = cacheCalls;

    struct Step {
        const char *name;
        bool fails;
        bool logsError;
    } steps[] = {{"no reading", false, false}, {"a failure", true, true}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // Removes the bar left by the previous step, so that the one found later belongs to this
        // refresh.
        SnackBar::hideCurrent(screen);
        latest.reset();
        networkFails = step.fails;
        // Set again in each round because release() clears it. Holding the network makes the
        // loading state last long enough to be checked.
        holdNetwork = true;
        // Created inside the loop so that each step sees only its own log lines.
        LogCapture log;
        QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
        pump(10);
        EXPECT_TRUE(screen->isLoading());
        EXPECT_FALSE(screen->refreshButton()->isEnabled()) << "two loads never overlap";
        release();
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::sentiment);
        EXPECT_EQ(screen->reading()->currentValue, 62);
        EXPECT_EQ(screen->gauge()->value(), 62);
        EXPECT_TRUE(screen->refreshButton()->isEnabled());
        SnackBar *bar = SnackBar::current(screen);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), "Market sentiment data is currently unavailable.");
        EXPECT_EQ(bar->background(), SnackBar::errorRed);
        // Checks both directions: the failure must be logged, and a plain empty answer must not be
        // reported as an error.
        EXPECT_EQ(log.contains("❌ [SENTIMENT] Error loading Fear & Greed: network down"), step.logsError);
    }
    // The failing refresh asks the cache once more, as the chain's recovery does; the plain one never.
    EXPECT_EQ(cacheCalls, cacheCallsBefore + 1);

    // A refresh with a reading replaces it.
    networkFails = false;
    latest = reading(81);
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->gauge()->value(), 81);
}

TEST_F(SentimentScreen, AFailingFirstLoadClearsTheSpinner) {
    networkFails = true;
    auto *screen = openLoaded();
    EXPECT_EQ(screen->body(), MarketSentimentScreen::Body::noData);
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
    // One call comes from the normal cache step of the first load, the other from the recovery
    // after the network failed. Both find nothing, so the no-data view appears.
    EXPECT_EQ(cacheCalls, 2);
}

TEST_F(SentimentScreen, TextsFollowTheLanguage) {
    // The values cover the ends of the scale and beyond: -5 and 0 fall in the lowest band, 74 is
    // the last value of greed and 130 lies above the top. The gauge gets 50 for the neutral label.
    latest = reading(50);
    latest->previousClose = -5;
    latest->oneWeekAgo = 0;
    latest->oneMonthAgo = 74;
    latest->oneYearAgo = 130;
    speak("pl");
    auto *screen = openLoaded();
    // Opened before any change of language, so the loop can show that the panel stays open while
    // its texts are replaced.
    screen->interpretation()->toggle(3);

    struct Expected {
        const char *language;
        const char *title;
        const char *update;
        const char *heading;
        QStringList cardLabels;
        QStringList bands;
        const char *gaugeLabel;
        const char *panelTitle;
    } languages[] = {
        {"pl",
         "Sentiment Rynkowy",
         "Ostatnia aktualizacja: 2025-03-01 14:05 UTC",
         "Przegląd",
         {"Poprzednie\nzamknięcie", "1 tydzień\ntemu", "1 miesiąc\ntemu", "1 rok\ntemu"},
         {"Ekstremalny strach", "Ekstremalny strach", "Chciwość", "Ekstremalna chciwość"},
         "NEUTRALNY",
         "Chciwość (56–74)"},
        {"en",
         "Market Sentiment",
         "Last update: 2025-03-01 14:05 UTC",
         "Overview",
         {"Previous\nClose", "1 Week\nAgo", "1 Month\nAgo", "1 Year\nAgo"},
         {"Extreme Fear", "Extreme Fear", "Greed", "Extreme Greed"},
         "NEUTRAL",
         "Greed (56–74)"},
    };
    for (const Expected &e : languages) {
        SCOPED_TRACE(e.language);
        // The same screen is kept for both rounds and nothing is reloaded, so the English texts
        // can only come from the screen reacting to the new locale.
        speak(e.language);
        pump(10);
        EXPECT_EQ(screen->title(), QString::fromUtf8(e.title));
        EXPECT_EQ(screen->findChild<QLabel *>("last_update")->text(), QString::fromUtf8(e.update));
        EXPECT_EQ(screen->findChild<QLabel *>("overview_heading")->text(), QString::fromUtf8(e.heading));
        // The lists are gathered by object name and compared in order, so the cards must be
        // created in the order close, week, month, year.
        QStringList labels, bands, values;
        for (QLabel *label : screen->findChildren<QLabel *>("overview_label"))
            labels << label->text();
        for (QWidget *band : screen->findChildren<QWidget *>("overview_band"))
            bands << band->accessibleName();
        for (QWidget *value : screen->findChildren<QWidget *>("overview_value"))
            values << value->accessibleName();
        EXPECT_EQ(labels, e.cardLabels);
        EXPECT_EQ(bands, e.bands);
        // The cards show the values as stored; only the gauge clamps.
        EXPECT_EQ(values, QStringList({"-5", "0", "74", "130"}));
        EXPECT_EQ(screen->gauge()->labelText(), QString::fromUtf8(e.gaugeLabel));
        EXPECT_EQ(screen->interpretation()->header(3)->findChild<QLabel *>()->text(), QString::fromUtf8(e.panelTitle));
        EXPECT_TRUE(screen->interpretation()->isOpen(3)) << "a change of language keeps the open panels";
    }

    // Without last_updated there is no update line.
    latest->lastUpdated.reset();
    // The screen keeps its own reading, so changing the stub has no effect until a refresh fetches
    // it. The line must then be gone altogether, not left empty.
    QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_EQ(screen->findChild<QLabel *>("last_update"), nullptr);
}

// The name uses the clamped value, so -5 is announced as 0 and 120 as 100. The visible label is
// the same band name in capitals.
TEST(SentimentGauge, AccessibleNameAndLabelInBothLanguages) {
    struct Case {
        int value;
        const char *language;
        const char *accessibleName;
        const char *label;
    } cases[] = {
        {22, "pl", "Fear & Greed Index: 22, Ekstremalny strach", "EKSTREMALNY STRACH"},
        {22, "en", "Fear & Greed Index: 22, Extreme Fear", "EXTREME FEAR"},
        {-5, "en", "Fear & Greed Index: 0, Extreme Fear", "EXTREME FEAR"},
        {120, "pl", "Fear & Greed Index: 100, Ekstremalna chciwość", "EKSTREMALNA CHCIWOŚĆ"},
        {60, "pl", "Fear & Greed Index: 60, Chciwość", "CHCIWOŚĆ"},
        {45, "en", "Fear & Greed Index: 45, Neutral", "NEUTRAL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        QWidget host;
        // Set before the gauge is created, so the gauge starts in the right language and the names
        // can be read without running the event loop.
        host.setLocale(QLocale(QString::fromLatin1(c.language)));
        auto *gauge = new SentimentGauge(c.value, 280, false, &host);
        EXPECT_EQ(gauge->accessibleName(), QString::fromUtf8(c.accessibleName));
        EXPECT_EQ(gauge->labelText(), QString::fromUtf8(c.label));
        // The number is checked through its accessible name, which has to agree with the gauge's
        // clamped value and not with the number passed in.
        EXPECT_EQ(gauge->findChild<QWidget *>("gauge_value")->accessibleName(), QString::number(gauge->value()));
    }
    QWidget host;
    // The third argument asks for the placeholder: no dial is built, and three blocks take the
    // place of the content.
    auto *skeleton = new SentimentGauge(50, 280, true, &host);
    EXPECT_EQ(skeleton->dial(), nullptr);
    EXPECT_EQ(skeleton->findChildren<QFrame *>("gauge_skeleton_block").size(), 3);
}

TEST(FGInterpretation, PanelsOpenIndependentlyAndAChevronReversesMidTurn) {
    QWidget host;
    host.setLocale(QLocale("en"));
    auto *section = new FGInterpretationSection(&host);
    new QVBoxLayout(&host);
    host.layout()->addWidget(section);
    // A widget counts as visible only when its ancestors are shown, so without this the checks on
    // headers and bodies would mean nothing.
    host.show();
    pump(10);
    for (int i = 0; i < FGInterpretationSection::panelCount; ++i) {
        EXPECT_TRUE(section->header(i)->isVisible());
        EXPECT_FALSE(section->body(i)->isVisible()) << "panel " << i << " starts closed";
    }

    QTest::mouseClick(section->header(0), Qt::LeftButton);
    QTest::mouseClick(section->header(5), Qt::LeftButton);
    // Both panels stay open together, so opening one does not close another. Clicking the first
    // again removes only that one from the set.
    EXPECT_EQ(section->openPanels(), QSet<int>({0, 5}));
    QTest::mouseClick(section->header(0), Qt::LeftButton);
    EXPECT_EQ(section->openPanels(), QSet<int>({5}));
    EXPECT_FALSE(section->body(0)->isVisible());
    EXPECT_TRUE(section->body(5)->isVisible());

    // Halfway through the turn a second tap closes the body at once and turns the chevron back
    // from where it stands.
    QVariantAnimation *controller = section->controller(2);
    QTest::mouseClick(section->header(2), Qt::LeftButton);
    EXPECT_TRUE(section->body(2)->isVisible());
    // Moves the running animation to its middle directly, so the test does not depend on how fast
    // the machine runs. The wide limits below leave room for an easing curve.
    controller->setCurrentTime(FGInterpretationSection::chevronMs / 2);
    const qreal halfway = section->chevronTurn(2);
    EXPECT_GT(halfway, 0.2);
    EXPECT_LT(halfway, 0.8);
    QTest::mouseClick(section->header(2), Qt::LeftButton);
    EXPECT_FALSE(section->body(2)->isVisible());
    EXPECT_EQ(controller->direction(), QAbstractAnimation::Backward);
    EXPECT_EQ(controller->state(), QAbstractAnimation::Running);
    // Reversing must continue from the current angle. A restart from the open position would jump
    // to about 1 and fall outside the tolerance.
    EXPECT_NEAR(section->chevronTurn(2), halfway, 0.1);
    // Panel 5 was opened only moments ago and may still be turning, so both animations must have
    // stopped before the exact end values are compared.
    ASSERT_TRUE(waitUntil([&] {
        return controller->state() == QAbstractAnimation::Stopped &&
               section->controller(5)->state() == QAbstractAnimation::Stopped;
    }));
    // At rest the turn is exactly 0 for a closed panel and 1 for an open one, so no tolerance is
    // needed.
    EXPECT_EQ(section->chevronTurn(2), 0);
    EXPECT_EQ(section->chevronTurn(5), 1);
    EXPECT_EQ(section->openPanels(), QSet<int>({5}));
}

TEST_F(SentimentScreen, TheScrollPositionOutlivesTheScreen) {
    // A lower window makes the content overflow, since without a scroll range there would be no
    // position to keep.
    root->resize(900, 500);
    auto *screen = openLoaded();
    QScrollBar *bar = screen->sentimentScroll()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 300; }));
    // Scrolls by one page as a user's action would, where setValue would only place the bar. The
    // wait above leaves enough range for the step.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    const int kept = bar->value();
    EXPECT_GT(kept, 0);
    // The position is stored as soon as the bar moves, not only when the screen closes.
    EXPECT_EQ(page_storage::read(MarketSentimentScreen::scrollKey), QVariant(kept));
    delete screen;

    auto *reopened = openLoaded();
    QScrollBar *again = reopened->sentimentScroll()->verticalScrollBar();
    // The position can take effect only once the new content has been laid out and the bar has its
    // range, so the test waits for it.
    EXPECT_TRUE(waitUntil([&] { return again->value() == kept; }));
}
