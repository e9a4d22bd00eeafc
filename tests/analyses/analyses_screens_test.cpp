// The analyses list, the reading page and the "/analizy" screen over a scripted back end on
// 127.0.0.1 that serves seed-like rows and answers the list's filters and paging as the real one
// does. Screenshots of each in both languages.

#include "fake_http_server.h"

#include "features/analyses/screens/analyses/trader_analyses_screen.h"
#include "features/analyses/screens/trader_analyses_screen.h"
#include "features/analyses/trader_analyses_service.h"
#include "features/analyses/trader_analysis_detail_screen.h"
#include "features/onboarding/onboarding_targets.h"
#include "features/signals/analysis_section_image.h"

#include "l10n/s.h"
#include "services/cache_service.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "widgets/gates/gate_overlay.h"
#include "widgets/markdown_view.h"
#include "widgets/network_image.h"
#include "widgets/server_unreachable_notice.h"

#include "test_support.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;
using ListScreen = screens::TraderAnalysesScreen;
using ShortScreen = screens::analyses::TraderAnalysesScreen;

namespace {

QByteArray chartPng() {
    QImage image(800, 400, QImage::Format_RGB32);
    image.fill(QColor(13, 17, 23));
    QPainter p(&image);
    p.setPen(QPen(QColor(0, 207, 255), 4));
    p.drawLine(20, 340, 780, 60);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Rows like the demo seed's: newest first, every third without English, every fourth weekly.
QList<QJsonObject> seedRows(const QString &imageBase) {
    const QStringList pl = {"EUR/USD przed decyzją EBC",
                            "Złoto testuje szczyty",
                            "DAX po danych z Niemiec",
                            "USD/JPY i interwencje",
                            "Ropa naftowa: OPEC+ tnie wydobycie",
                            "GBP/USD po inflacji w Wielkiej Brytanii",
                            "Bitcoin nad 60 tysiącami",
                            "S&P 500 przed wynikami spółek",
                            "AUD/USD i surowce",
                            "Przegląd tygodnia: dolar w defensywie",
                            "Tygodniowy plan na indeksy",
                            "NZD po RBNZ",
                            "CHF jako bezpieczna przystań",
                            "Miedź i Chiny",
                            "Srebro goni złoto"};
    QList<QJsonObject> rows;
    const QDateTime newest(QDate(2025, 3, 5), QTime(13, 7), Qt::UTC);
    for (int i = 0; i < pl.size(); ++i) {
        QJsonObject row{{"id", QStringLiteral("5a000000-0000-4000-8000-%1").arg(i + 1, 12, 10, QLatin1Char('0'))},
                        {"title", pl.at(i)},
                        {"subtitle", "Kluczowe poziomy i scenariusze na najbliższe sesje"},
                        {"content_md", "Para **EUR/USD** od tygodnia porusza się w wąskim zakresie.\n\n- opór: 1.0950\n"
                                       "- wsparcie: 1.0850"},
                        {"visibility", i % 2 ? "premium" : "public"},
                        {"analysis_type", i % 4 == 3 ? "weekly" : "daily"},
                        {"is_published", true},
                        {"is_active", true},
                        {"published_at", newest.addSecs(-3600 * 7 * i).toString(Qt::ISODate)},
                        {"tags", QJsonArray{"EURUSD", "EBC", "Forex", "Makro"}},
                        {"read_time_min", 3 + i % 5}};
        if (i % 3 != 2) {
            row.insert("title_en", QStringLiteral("Analysis %1 in English").arg(i + 1));
            row.insert("subtitle_en", "Key levels and scenarios for the coming sessions");
            row.insert("content_md_en", "**EUR/USD** has traded in a narrow range for a week.\n\n- resistance: 1.0950");
        }
        if (i == 0)
            row.insert("cover_url", QString(imageBase + "/cover.png"));
        if (i == 1) {
            row.insert("close_status", "fulfilled");
            row.insert("closed_at", "2025-03-06T09:30:00Z");
        }
        rows.append(row);
    }
    return rows;
}

QJsonObject section(const QString &analysisId, int order, const QJsonObject &fields) {
    QJsonObject row{{"id", QStringLiteral("5a5e0000-0000-4000-8000-%1").arg(order + 1, 12, 10, QLatin1Char('0'))},
                    {"analysis_id", analysisId},
                    {"display_order", order},
                    {"created_at", "2025-03-05T13:07:00Z"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

Reply json(int status, const QJsonValue &body) {
    return FakeHttpServer::json(status, body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                                       : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
}

class AnalysesScreens : public ::testing::Test {
protected:
    void SetUp() override {
        rows = seedRows(server.url().toString(QUrl::StripTrailingSlash));
        server.setHandler([this](const Request &r) { return answer(r); });
        supabase::ClientOptions options;
        options.persistSession = false;
        client =
            runTask(supabase::SupabaseClient::create(server.url().toString(QUrl::StripTrailingSlash),
                                                     QStringLiteral("anon-key-of-the-scripted-back-end"), options));
        TraderAnalysesService::useClient(client.get());
        host.resize(1280, 860);
        new QVBoxLayout(&host);
        host.layout()->setContentsMargins(0, 0, 0, 0);
    }
    void TearDown() override { TraderAnalysesService::useClient(nullptr); }

    void speak(const char *language) { host.setLocale(QLocale(QString::fromLatin1(language))); }

    template <typename T> T *show(T *screen) {
        host.layout()->addWidget(screen);
        host.show();
        return screen;
    }

    // The list's query as the real back end answers it.
    Reply answer(const Request &r) {
        if (down) {
            Reply gone;
            gone.drop = true; // no answer at all, as from a stopped back end
            return gone;
        }
        if (failing)
            return json(500, QJsonObject{{"code", "XX000"}, {"message", "scripted failure"}});
        const QUrlQuery q(r.url);
        const QString path = r.path();
        if (path.endsWith("/cover.png") || path.endsWith("/chart.png")) {
            Reply reply;
            reply.body = chartPng();
            reply.contentType = "image/png";
            return reply;
        }
        if (path == "/rest/v1/trader_analyses") {
            const QString id = q.queryItemValue("id");
            if (!id.isEmpty()) {
                for (const QJsonObject &row : rows)
                    if ("eq." + row.value("id").toString() == id)
                        return json(200, row);
                return json(406, QJsonObject{{"code", "PGRST116"},
                                             {"message", "JSON object requested, multiple (or no) rows returned"}});
            }
            const QString type = q.queryItemValue("analysis_type");
            const bool english = q.allQueryItemValues("title_en").contains("neq.");
            QJsonArray out;
            QList<QJsonObject> matching;
            for (const QJsonObject &row : rows) {
                if (!type.isEmpty() && "eq." + row.value("analysis_type").toString() != type)
                    continue;
                if (english && row.value("title_en").toString().isEmpty())
                    continue;
                matching.append(row);
            }
            const int offset = q.queryItemValue("offset").toInt();
            const int limit = q.queryItemValue("limit").toInt();
            for (int i = offset; i < std::min<int>(matching.size(), offset + limit); ++i)
                out.append(matching.at(i));
            Reply reply = json(200, out);
            reply.delayMs = delayMs;
            return reply;
        }
        if (path == "/rest/v1/trader_analysis_sections")
            return json(200, sections);
        if (path == "/rest/v1/trader_analysis_updates")
            return json(200, QJsonArray());
        return json(404, QJsonObject{{"message", "no such path"}});
    }

    QList<Request> listRequests() const {
        QList<Request> out;
        for (const Request &r : server.requests())
            if (r.path() == "/rest/v1/trader_analyses" && QUrlQuery(r.url).queryItemValue("id").isEmpty())
                out.append(r);
        return out;
    }
    static QString param(const Request &r, const QString &key) { return QUrlQuery(r.url).queryItemValue(key); }
    bool settled(ListScreen *screen) {
        return !screen->isLoading() && screen->content() != ListScreen::Content::Spinner;
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    std::unique_ptr<supabase::SupabaseClient> client;
    QList<QJsonObject> rows;
    QJsonArray sections;
    bool failing = false;
    bool down = false;
    int delayMs = 0;
    QWidget host;
};

} // namespace

TEST_F(AnalysesScreens, TheListShowsAFeaturedCardAndAGridAndScrollingLoadsTheNextPage) {
    speak("pl");
    auto *screen = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->analyses().size() == 8; }));
    const Request first = listRequests().first();
    EXPECT_TRUE(param(first, "analysis_type").isEmpty()) << "All is no type filter";
    EXPECT_EQ(param(first, "offset"), "0");
    EXPECT_EQ(param(first, "limit"), "8");
    EXPECT_EQ(param(first, "is_published"), "eq.true");
    EXPECT_EQ(param(first, "is_active"), "eq.true");
    EXPECT_TRUE(screen->hasMore());
    ASSERT_NE(screen->featuredCard(), nullptr);
    EXPECT_EQ(screen->featuredCard()->objectName(), OnboardingTargets::blogFirstArticle);
    EXPECT_EQ(screen->articleCards().size(), 7);
    EXPECT_EQ(screen->countLabel()->text(), "8 artykułów");
    auto *cover = screen->featuredCard()->findChild<NetworkImage *>("cover");
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(waitUntil([&] { return cover->state() == NetworkImage::State::Loaded; }));
    EXPECT_EQ(cover->pictureRect(), cover->rect()) << "the cover fills its box";
    pump(400);
    saveScreenshot(&host, "analyses_list_pl");

    QScrollBar *bar = screen->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    bar->setValue(bar->maximum());
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->analyses().size() == 15; }));
    EXPECT_EQ(param(listRequests().last(), "offset"), "8");
    EXPECT_FALSE(screen->hasMore()) << "a page of seven is the last";
    EXPECT_EQ(screen->countLabel()->text(), "15 artykułów");
    EXPECT_EQ(screen->articleCards().size(), 14);
    const int asked = int(listRequests().size());
    bar->setValue(bar->maximum());
    pump(200);
    EXPECT_EQ(listRequests().size(), asked) << "no page after the last";
}

TEST_F(AnalysesScreens, ChipsSwitchTheTypeAndEnglishListsOnlyEnglishTitles) {
    speak("en");
    auto *screen = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && !screen->analyses().isEmpty(); }));
    const Request first = listRequests().first();
    EXPECT_EQ(QUrlQuery(first.url).allQueryItemValues("title_en"), (QStringList{"not.is.null", "neq."}));
    for (const TraderAnalysis &a : screen->analyses())
        EXPECT_FALSE(a.getTitle("en").isEmpty()) << a.title.toStdString();
    EXPECT_EQ(screen->chip(ListScreen::All)->text(), "All");
    EXPECT_TRUE(screen->countLabel()->text().endsWith(" articles"));
    pump(400);
    saveScreenshot(&host, "analyses_list_en");

    screen->chip(ListScreen::Weekly)->click();
    ASSERT_TRUE(
        waitUntil([&] { return settled(screen) && param(listRequests().last(), "analysis_type") == "eq.weekly"; }));
    for (const TraderAnalysis &a : screen->analyses())
        EXPECT_TRUE(a.isWeekly());
    EXPECT_TRUE(CacheService::getCachedTraderAnalyses("weekly_all_en").has_value());
    screen->chip(ListScreen::Daily)->click();
    ASSERT_TRUE(
        waitUntil([&] { return settled(screen) && param(listRequests().last(), "analysis_type") == "eq.daily"; }));
    EXPECT_TRUE(screen->chip(ListScreen::Daily)->isChecked());
    EXPECT_FALSE(screen->chip(ListScreen::Weekly)->isChecked());
    const int asked = int(listRequests().size());
    screen->chip(ListScreen::Daily)->click();
    pump(100);
    EXPECT_EQ(listRequests().size(), asked) << "the chosen chip again loads nothing";
}

TEST_F(AnalysesScreens, AResultForAChoiceNoLongerMadeIsDroppedAndTheCurrentOneLoads) {
    speak("pl");
    delayMs = 300;
    auto *screen = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return listRequests().size() == 1; }));
    screen->chip(ListScreen::Weekly)->click();
    EXPECT_TRUE(screen->chip(ListScreen::Weekly)->isChecked());
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && listRequests().size() == 2; }));
    EXPECT_EQ(param(listRequests().last(), "analysis_type"), "eq.weekly");
    ASSERT_FALSE(screen->analyses().isEmpty());
    for (const TraderAnalysis &a : screen->analyses())
        EXPECT_TRUE(a.isWeekly()) << "the page of All never reached the screen";
    EXPECT_FALSE(CacheService::getCachedTraderAnalyses("all_all_pl").has_value())
        << "a dropped page is not cached either";
}

TEST_F(AnalysesScreens, AFailedFirstPageShowsTheCachedOneAndKeepsIt) {
    speak("pl");
    {
        auto *screen = show(new ListScreen);
        ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->analyses().size() == 8; }));
        delete screen;
    }
    failing = true;
    auto *again = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(again); }));
    EXPECT_EQ(again->analyses().size(), 8) << "the copy of the last good page stands in";
    const auto cached = CacheService::getCachedTraderAnalyses("all_all_pl");
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->size(), 8) << "a failure leaves the cache as it was";
    delete again;

    // Without a copy a failed read says so: never "no analyses" for a read that failed.
    CacheService::invalidateCache("trader_analyses_all_all_pl");
    auto *empty = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(empty); }));
    EXPECT_EQ(empty->content(), ListScreen::Content::Empty);
    EXPECT_TRUE(empty->readFailed());
    EXPECT_EQ(empty->findChild<QLabel *>("empty")->text(), ServerUnreachableNotice::message(true));
    EXPECT_TRUE(empty->findChild<QWidget *>("server_unreachable_notice")->isVisible());
    EXPECT_EQ(empty->countLabel()->text(), "0 artykułów");
    delete empty;

    // An answer that is empty is an answer: then the empty state.
    failing = false;
    rows.clear();
    auto *none = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(none); }));
    EXPECT_FALSE(none->readFailed());
    EXPECT_EQ(none->findChild<QLabel *>("empty")->text(), "Brak analiz dziennych");
    EXPECT_FALSE(none->findChild<QWidget *>("server_unreachable_notice")->isVisible());
}

TEST_F(AnalysesScreens, WithTheBackEndStoppedTheListKeepsItsArticlesAndARetryReadsAgain) {
    speak("en");
    auto *screen = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->analyses().size() == 8; }));
    CacheService::invalidateCache("trader_analyses_all_all_en");
    down = true;
    const int before = int(listRequests().size());
    screen->retry();
    ASSERT_TRUE(waitUntil([&] { return int(listRequests().size()) > before && settled(screen); }));
    EXPECT_TRUE(screen->readFailed());
    EXPECT_EQ(screen->analyses().size(), 8) << "the articles shown stay";
    EXPECT_EQ(screen->content(), ListScreen::Content::List);
    auto *notice = screen->findChild<QWidget *>("server_unreachable_notice");
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(screen->findChild<QLabel *>("server_unreachable_text")->text(), ServerUnreachableNotice::message(false));
    testing_support::saveScreenshot(&host, "analyses_backend_down_en");

    down = false;
    screen->findChild<QPushButton *>("server_unreachable_retry")->click();
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && !screen->readFailed(); }));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(screen->analyses().size(), 8);
    supabase::Reachability::instance().record(true);
}

TEST_F(AnalysesScreens, ASignedOutClickPromptsAndStaysOnTheList) {
    speak("pl");
    auto *screen = show(new ListScreen);
    ASSERT_TRUE(waitUntil([&] { return settled(screen) && screen->featuredCard(); }));
    QTest::mouseClick(screen->featuredCard(), Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_TRUE(waitUntil([&] { return GateOverlay::current(screen) != nullptr; }));
    saveScreenshot(&host, "analyses_list_prompt");
    GateOverlay::current(screen)->close();
    EXPECT_TRUE(screen->isVisible());
}

TEST_F(AnalysesScreens, TheReadingPageShowsHeroBannerSectionsContentsAndProgress) {
    const QString id = rows.at(1).value("id").toString();
    const QString image = server.url().toString(QUrl::StripTrailingSlash) + "/chart.png";
    sections = QJsonArray{
        section(id, 0,
                {{"title", "Analiza techniczna"},
                 {"title_en", "Technical analysis"},
                 {"content_md", "Cena respektuje linię trendu.\n\n- wybicie powyżej **1.0950**\n- zejście pod 1.0850"},
                 {"content_md_en", "The price respects the trend line."},
                 {"image_url", QString("  " + image + "  ")}}),
        section(id, 1,
                {{"title", "Analiza fundamentalna"},
                 {"content_md", "EBC sygnalizuje obniżkę."},
                 {"content_md_en", "The ECB signals a cut."},
                 {"image_url", "ftp://127.0.0.1/x.png"}}),
        section(id, 2, {{"title", "Opcje"}, {"content_md", "Tylko po polsku."}}),
        section(id, 3,
                {{"title", "Podsumowanie"},
                 {"title_en", "Summary"},
                 {"content_md", QStringList(40, "Długi akapit tekstu podsumowania.").join("\n\n")},
                 {"content_md_en", "Short."}}),
    };
    speak("pl");
    auto *page = show(new TraderAnalysisDetailScreen(id));
    ASSERT_TRUE(waitUntil(
        [&] { return page->body() == TraderAnalysisDetailScreen::Body::Article && page->sections().size() == 4; }));
    EXPECT_EQ(page->topBarTitle(), "Złoto testuje szczyty");
    EXPECT_EQ(page->findChild<QLabel *>("hero_title")->text(), "Złoto testuje szczyty");
    EXPECT_EQ(page->findChildren<QLabel *>("tag").size(), 4);
    auto *banner = page->findChild<QLabel *>("close_banner_text");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->text().startsWith("Zrealizowana wedle założeń • 06.03.2025 – "));
    EXPECT_EQ(page->tocLabels(),
              (QStringList{"Wprowadzenie", "Analiza techniczna", "Analiza fundamentalna", "Opcje", "Podsumowanie"}));
    EXPECT_EQ(page->findChildren<AnalysisSectionImage *>().size(), 1) << "the ftp address shows no picture";
    EXPECT_EQ(page->readingProgress(), 0);
    pump(1200); // the fade and the picture
    saveScreenshot(&host, "analysis_page_pl");

    page->activateTocItem(4);
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->value() > 0 && page->readingProgress() > 0; }, 3000));
    const int top = page->tocTarget(4)->mapTo(page->scrollArea()->widget(), QPoint()).y();
    const int wanted = std::min(bar->maximum(), top - int(page->scrollArea()->viewport()->height() * 0.05));
    EXPECT_TRUE(waitUntil([&] { return std::abs(bar->value() - wanted) <= 1; }, 3000))
        << "at " << bar->value() << ", wanted " << wanted << " of " << bar->maximum();
    EXPECT_NEAR(page->readingProgress(), double(bar->value()) / bar->maximum(), 1e-9);

    // English: sections without English content vanish but keep their contents item.
    speak("en");
    ASSERT_TRUE(waitUntil([&] { return page->tocLabels().value(0) == "Introduction"; }));
    EXPECT_EQ(page->tocLabels(),
              (QStringList{"Introduction", "Technical analysis", "Analiza fundamentalna", "Opcje", "Summary"}));
    EXPECT_EQ(page->sectionBlock(2)->height(), 0) << "no English content";
    const QStringList headings = [&] {
        QStringList out;
        for (QLabel *l : page->findChildren<QLabel *>("section_title"))
            out.append(l->text());
        return out;
    }();
    EXPECT_TRUE(headings.contains("Untitled")) << "English content without an English title";
    EXPECT_TRUE(page->findChild<QLabel *>("close_banner_text")->text().startsWith("Realized as expected"));
    bar->setValue(0);
    pump(1200);
    saveScreenshot(&host, "analysis_page_en");
}

TEST_F(AnalysesScreens, AnEnglishPageWithoutEnglishHasNoIntroductionAndNoTitleInTheBar) {
    const QString id = rows.at(2).value("id").toString(); // Polish only
    speak("en");
    auto *page = show(new TraderAnalysisDetailScreen(id));
    ASSERT_TRUE(waitUntil([&] { return page->body() == TraderAnalysisDetailScreen::Body::Article; }));
    EXPECT_EQ(page->topBarTitle(), "");
    EXPECT_TRUE(page->findChild<QLabel *>("bar_slash")->isHidden());
    EXPECT_EQ(page->introductionBlock(), nullptr);
    EXPECT_TRUE(page->tocLabels().isEmpty()) << "no sections, no contents";
}

TEST_F(AnalysesScreens, AnUnreadablePageShowsTheErrorCardAndRetries) {
    speak("pl");
    auto *page = show(new TraderAnalysisDetailScreen(QStringLiteral("5a000000-0000-4000-8000-0000000000ff")));
    ASSERT_TRUE(waitUntil([&] { return page->body() == TraderAnalysisDetailScreen::Body::Error; }));
    EXPECT_EQ(page->findChild<QLabel *>("error_title")->text(), "Błąd ładowania");
    saveScreenshot(&host, "analysis_page_error_pl");
    const int asked = server.countRequests("/rest/v1/trader_analyses");
    page->findChild<QPushButton *>("retry_button")->click();
    ASSERT_TRUE(waitUntil([&] { return server.countRequests("/rest/v1/trader_analyses") == asked + 1; }));
    EXPECT_TRUE(waitUntil([&] { return page->body() == TraderAnalysisDetailScreen::Body::Error; }));
}

TEST_F(AnalysesScreens, TheShortScreenShowsOnlyTheCardOfItsFilter) {
    for (const char *language : {"pl", "en"}) {
        speak(language);
        auto *screen = show(new ShortScreen);
        EXPECT_EQ(screen->title(), QString::fromLatin1(language) == "pl" ? "Sygnały Handlowe" : "Trading Signals");
        EXPECT_EQ(screen->button(screens::analyses::AnalysisFilter::daily)->text(), "Daily");
        EXPECT_EQ(screen->button(screens::analyses::AnalysisFilter::history)->text(), "History");
        EXPECT_EQ(screen->emptyLine(), "Brak analiz na dziś.");
        screen->button(screens::analyses::AnalysisFilter::weekly)->click();
        EXPECT_EQ(screen->heading(), "Analizy tygodniowe");
        EXPECT_EQ(screen->emptyLine(), "Brak analiz tygodniowych.");
        EXPECT_EQ(toString(screen->filter()), "AnalysisFilter.weekly");
        pump(50);
        saveScreenshot(&host, QStringLiteral("analyses_short_%1").arg(QString::fromLatin1(language)));
        delete screen;
    }
    EXPECT_EQ(server.requests().size(), 0) << "it loads nothing";
}
