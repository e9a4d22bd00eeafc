// The newsroom's screens over a scripted back end on 127.0.0.1: the news screen's first page, cache
// and paging, read marks, the opened tile, the mute bell and the guest prompt; the side panel of
// the analyses list with its pages, open tiles and chips. Screenshots in both languages.

#include "scripted_screens.h"
#include "timezone_test_support.h"

#include "features/analyses/screens/newsroom_side_panel.h"
#include "features/analyses/screens/trader_analyses_screen.h"
#include "features/market/news_expandable_tile.h"
#include "features/market/news_screen.h"

#include "core/detached.h"

#include "providers/auth_provider.h"
#include "services/cache_service.h"
#include "services/read_status_service.h"
#include "services/timezone_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/gates/gate_scaffold.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using screens::NewsroomSidePanel;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

// A row as the outside writer stores it: the document in both languages, one hour apart.
QJsonObject newsRow(int i, const QString &title, QJsonObject numbers = {{"actual", "2.4%"}, {"forecast", "2.6%"}}) {
    // A higher index is an older item: 0 is noon, 1 is 11:00, and -1 is 13:00, newer than all the
    // others. Rows added in index order are therefore newest first.
    const QString at = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC).addSecs(-3600 * i).toString(Qt::ISODate);
    // The two documents share time and figures and differ only in their description, so that text
    // tells a test which language column was read.
    const auto document = [&](const char *about) {
        return QJsonObject{{"generated_at", at}, {"about", QString::fromUtf8(about)}, {"numbers", numbers}};
    };
    return QJsonObject{{"id", QStringLiteral("n%1").arg(i)},
                       {"title", title},
                       {"timestamp", at},
                       {"ai_explanation", document("Opis po polsku.")},
                       {"ai_explanation_en", document("English description.")}};
}

// The fields at the end script the back end: answer() reads them at each request, so a test
// changes the next replies by setting a field between two steps. The offsets and muteBodies lists
// record what the screens asked for.
class NewsScreens : public market_testing::ScriptedScreens {
protected:
    void SetUp() override {
        // Read marks live in a singleton and would otherwise carry over from an earlier test,
        // where the same titles "Item 0", "Item 1" and so on were opened.
        ReadStatusService::instance().resetForTesting();
        server->setHandler([this](const FakeHttpServer::Request &r) { return answer(r); });
        // With the news screen's pages of ten, 25 rows give two full pages and a short one of
        // five. Tests may replace or extend them before opening a screen.
        for (int i = 0; i < 25; ++i)
            rows.append(newsRow(i, QStringLiteral("Item %1").arg(i)));
        openRoot(QSize(900, 560));
    }
    // The widgets go first, so no screen is left to react to the sign-out. The sign-out itself
    // still needs the handler, which answers its logout request. Guest tests have no session and
    // skip it.
    void TearDown() override {
        closeRoot();
        if (supabase::SupabaseClient::instance().auth().currentSession())
            runTask(supabase::SupabaseClient::instance().auth().signOut());
        ReadStatusService::instance().resetForTesting();
    }

    // Routes by path. A path that no branch names gets a 404, so a request the tests do not expect
    // fails instead of looking like an empty success.
    FakeHttpServer::Reply answer(const FakeHttpServer::Request &r) {
        if (r.path() == QLatin1String("/auth/v1/token"))
            return FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
        if (r.path() == QLatin1String("/auth/v1/logout"))
            return FakeHttpServer::json(204, "");
        if (r.path() == QLatin1String("/rest/v1/news")) {
            const int offset = r.query("offset").toInt();
            const int limit = r.query("limit").toInt();
            // Recorded before the failure check, so failed reads are counted as well.
            offsets.append(offset);
            if (newsFailing)
                return FakeHttpServer::json(500, R"({"code":"XX000","message":"the disk is full"})");
            QJsonArray page;
            // The upper bound cuts the last page short: offset 20 with limit 10 over 25 rows gives
            // rows 20 to 24. An offset at or past the end gives an empty page.
            for (int i = offset; i < std::min<int>(offset + limit, int(rows.size())); ++i) {
                QJsonObject row = rows.at(i);
                // Applied when the request arrives, not when the reply leaves, so a delayed page
                // keeps the prefix that was set when it was asked for.
                if (!titlePrefix.isEmpty())
                    row.insert("title", QString(titlePrefix + row.value("title").toString()));
                page.append(row);
            }
            FakeHttpServer::Reply reply = FakeHttpServer::jsonValue(200, page);
            // Each successful read uses up one delay; once the list is empty, replies go out
            // without one. A failing read returns earlier and takes none.
            reply.delayMs = newsDelays.isEmpty() ? 0 : newsDelays.takeFirst();
            return reply;
        }
        // An unset storedMute answers with no row, as for a user who never stored a choice; that
        // is not the same as a stored false.
        if (r.path() == QLatin1String("/rest/v1/chat_channel_mute"))
            return FakeHttpServer::jsonValue(200, storedMute ? QJsonArray{QJsonObject{{"is_muted", *storedMute}}}
                                                             : QJsonArray{});
        if (r.path() == QLatin1String("/rest/v1/rpc/upsert_chat_channel_mute")) {
            // Kept whether or not the write then fails, so the size of this list is the number of
            // write attempts.
            muteBodies.append(QJsonDocument::fromJson(r.body).object());
            FakeHttpServer::Reply reply =
                muteFailing ? FakeHttpServer::json(503, R"({"code":"08006","message":"the back end is stopped"})")
                            : FakeHttpServer::json(200, "null");
            // Leaves a window in which a test can see the bell's new state before the answer to
            // the write is there.
            reply.delayMs = 150;
            return reply;
        }
        return FakeHttpServer::json(404, "{}");
    }

    // Returns only once the session exists. Tests of the feed call it before opening the screen,
    // since a guest gets the login prompt on top.
    void signIn() { runTask(supabase::SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw")); }

    // The first page may still be under way when this returns, so callers wait for the state they
    // need.
    NewsScreen *openNews() {
        auto *screen = new NewsScreen;
        navigator->push(screen);
        pump(20);
        return screen;
    }

    QString routeName() const { return navigator->currentRoute() ? navigator->currentRoute()->name : QString(); }

    // Delivers the pending layout requests before reading the maximum. Otherwise the bar could
    // still have the range of the shorter list, and the jump would stop short of the real end.
    static void scrollToEnd(QScrollArea *area) {
        pump(20); // the new tiles' layout settles first
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    }

    static QStringList titles(const QList<NewsEvent> &items) {
        QStringList out;
        for (const NewsEvent &item : items)
            out.append(item.title);
        return out;
    }

    // Writes the cache in the item's local form, as toJson gives it, with the same hourly steps as
    // newsRow. A cached "Item 3" thus has the title and time of the served one and can be
    // recognised as the same item.
    static void cacheFirstPage(const QString &language, const QStringList &titlesToCache) {
        CacheService::Rows cached;
        for (int i = 0; i < titlesToCache.size(); ++i) {
            NewsEvent item;
            item.title = titlesToCache.at(i);
            item.publishedAt = QDateTime(QDate(2025, 3, 7), QTime(12, 0), Qt::UTC).addSecs(-3600 * i);
            cached.append(item.toJson());
        }
        CacheService::cacheNewsFirstPage(cached, language);
    }

    // Goes out in the token reply and must come back as p_user_id in the mute write.
    static constexpr const char *kUserId = "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f";
    QList<QJsonObject> rows;
    // The offset of each news request in order of arrival; tests also use its size as the number
    // of requests made.
    QList<int> offsets;
    // Milliseconds for the coming news replies, first request first.
    QList<int> newsDelays;
    QString titlePrefix;
    bool newsFailing = false;
    // No value means that the back end holds no row for this user.
    std::optional<bool> storedMute;
    bool muteFailing = false;
    QList<QJsonObject> muteBodies;
};

// ---- news screen: loading ----------------------------------------------------------------------

TEST_F(NewsScreens, PagesByTenOnScrollAndAPageOfFewerEndsPaging) {
    signIn();
    auto *screen = openNews();
    // Waiting for the size alone is not enough: while a page counts as in flight, a scroll asks
    // for nothing, so the next step must start after the loading flag has cleared.
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 10 && !screen->isLoading(); }));
    EXPECT_EQ(offsets, QList<int>({0}));
    EXPECT_EQ(screen->feed(), NewsScreen::Feed::list);
    EXPECT_TRUE(screen->showsLoadingRow());
    EXPECT_EQ(CacheService::getCachedNewsFirstPage("pl").value_or(CacheService::Rows()).size(), 10)
        << "every first page read from the network is cached";

    scrollToEnd(screen->scrollArea());
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 20 && !screen->isLoading(); }));
    scrollToEnd(screen->scrollArea());
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 25 && !screen->isLoading(); }));
    // Offsets grow by the page size, and no page was asked for twice.
    EXPECT_EQ(offsets, QList<int>({0, 10, 20}));
    EXPECT_FALSE(screen->hasMore()) << "a page of five ends paging";
    EXPECT_FALSE(screen->showsLoadingRow());
    // The bar already stands at its end, and setting the same value again signals no change. Going
    // to the top and back makes a real scroll, which must still not bring a fourth request.
    scrollToEnd(screen->scrollArea());
    screen->scrollArea()->verticalScrollBar()->setValue(0);
    scrollToEnd(screen->scrollArea());
    pump(50);
    EXPECT_EQ(offsets.size(), 3);
    EXPECT_EQ(screen->tiles().size(), 25);
}

TEST_F(NewsScreens, AFirstPageOfSevenShowsNoLoadingRowAndLoadsNothingMore) {
    // Seven is fewer than a page of ten, so the first page is also the last.
    rows = rows.mid(0, 7);
    signIn();
    auto *screen = openNews();
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 7 && !screen->isLoading(); }));
    EXPECT_FALSE(screen->hasMore());
    EXPECT_FALSE(screen->showsLoadingRow());
    pump(50);
    EXPECT_EQ(offsets, QList<int>({0}));
}

TEST_F(NewsScreens, AListThatCannotScrollLoadsTheNextPageAtOnce) {
    // At this height ten tiles do not fill the list, so its bar has no range and the user could
    // never scroll to ask for more.
    root->resize(900, 2400);
    signIn();
    auto *screen = openNews();
    // Loading goes on until the list can scroll or the rows run out. The check on offsets keeps
    // the wait from ending before a second request was made.
    ASSERT_TRUE(waitUntil([&] {
        return !screen->isLoading() &&
               (!screen->hasMore() || screen->scrollArea()->verticalScrollBar()->maximum() > 0) && offsets.size() > 1;
    }));
    EXPECT_GE(screen->news().size(), 20) << "no scroll event can come while the list does not fill its height";
    // Only the first two are compared, since the height of the tiles decides whether a third page
    // is needed.
    EXPECT_EQ(offsets.mid(0, 2), QList<int>({0, 10}));
}

TEST_F(NewsScreens, EntryReadsTheNetworkAndTheCacheStandsInOnlyForAFailedFirstPage) {
    // Titles the server never sends, so the first title shown tells where the list came from.
    cacheFirstPage("pl", {"cached 1", "cached 2", "cached 3"});
    signIn();
    auto *screen = openNews();
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 10 && !screen->isLoading(); }));
    EXPECT_EQ(screen->news().first().title, "Item 0") << "the first page on entry is forced";

    // The back end fails: the freshly cached first page stands in, without another read.
    newsFailing = true;
    // Starts after the first load, so only lines from the failing reads can match.
    testing_support::LogCapture log;
    // Each switch of language asks for a first page again. The English read fails with no cache
    // behind it; the return to Polish fails too, but finds the ten items that the load on entry
    // stored over the three seeded ones.
    speak("en");
    pump(10);
    speak("pl");
    ASSERT_TRUE(waitUntil([&] { return log.contains("✅ [NEWS] Using cached data as fallback"); }));
    EXPECT_EQ(titles(screen->news()).first(), "Item 0");
    // The offset follows the ten items taken from the cache, as if the page had come from the
    // network.
    EXPECT_EQ(screen->offset(), 10);
    EXPECT_FALSE(screen->isLoading());

    // Failed with nothing cached: the empty text, and paging ends.
    speak("en"); // nothing cached in English
    ASSERT_TRUE(waitUntil([&] { return screen->feed() == NewsScreen::Feed::empty && !screen->isLoading(); }));
    EXPECT_FALSE(screen->hasMore());
    EXPECT_EQ(screen->findChild<QLabel *>("news_empty")->text(), "No news available.");
}

TEST_F(NewsScreens, AnUnforcedFirstPageShowsTheCacheAndItsBackgroundReadCountsAsThePageInFlight) {
    QStringList cachedTitles;
    for (int i = 0; i < 10; ++i)
        cachedTitles.append(QStringLiteral("Item %1").arg(i));
    cacheFirstPage("pl", cachedTitles);
    // A newer item arrived meanwhile: the page at offset 10 now starts with the cached last one.
    rows.prepend(newsRow(-1, "Brand new"));
    // Holds the background read back long enough for the checks on the in-flight state below.
    newsDelays = {200};
    // The screen lives on the stack and the fetches run detached from this function, so the wait
    // for loading to end also keeps the screen alive until the read is done.
    NewsScreen screen; // not shown: no forced load on entry
    runDetached(screen.fetchNews(false));
    EXPECT_EQ(screen.news().size(), 10) << "the cached page shows at once";
    EXPECT_EQ(screen.offset(), 10);
    EXPECT_TRUE(screen.isLoading()) << "the read behind it is the page in flight";
    runDetached(screen.fetchNews(false)); // a scroll meanwhile asks for nothing
    ASSERT_TRUE(waitUntil([&] { return !screen.isLoading(); }));
    // One request for two calls, and it goes to the second page: the cached page takes the place
    // of offset 0, so "Brand new" is not fetched here.
    EXPECT_EQ(offsets, QList<int>({10}));
    const QStringList shown = titles(screen.news());
    EXPECT_EQ(shown.count("Item 9"), 1) << "an item already shown is not appended twice";
    // Ten cached items plus ten fetched ones, less the repeated "Item 9", make 19. The fetched
    // page covers "Item 9" to "Item 18".
    EXPECT_EQ(shown.size(), 19);
    EXPECT_EQ(shown.last(), "Item 18");
}

TEST_F(NewsScreens, APageOfThePreviousLanguageIsDroppedAndNeverCached) {
    signIn();
    // Only the first request, the Polish one, is slow; the English one that follows is answered
    // without delay and overtakes it.
    newsDelays = {300};
    titlePrefix = "old ";
    auto *screen = openNews();
    EXPECT_TRUE(screen->isLoading());
    // Lets the Polish request reach the server while the prefix is still "old ", before the next
    // line changes it.
    pump(50);
    titlePrefix = "new ";
    speak("en");
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 10 && !screen->isLoading(); }));
    // Longer than the 300 ms delay, so the checks below run after the late page has arrived and
    // not merely before it.
    pump(400); // the Polish page lands now
    EXPECT_EQ(screen->languageCode(), "en");
    for (const NewsEvent &item : screen->news())
        EXPECT_TRUE(item.title.startsWith("new ")) << item.title.toStdString();
    EXPECT_EQ(screen->news().first().about, "English description.");
    EXPECT_FALSE(CacheService::getCachedNewsFirstPage("pl")) << "the late Polish page is not cached at all";
    const auto english = CacheService::getCachedNewsFirstPage("en");
    ASSERT_TRUE(english);
    // The cache holds the local form, which keeps the title under "event_name" and not under the
    // row's "title".
    EXPECT_TRUE(english->first().value("event_name").toString().startsWith("new "));
}

// ---- news screen: tiles ------------------------------------------------------------------------

TEST_F(NewsScreens, OpeningMarksReadALongPressFlipsItAndEqualTitlesShareTheMark) {
    // The same title as row 0 but another id and time, so the two tiles can share a mark only
    // through the title.
    rows[3] = newsRow(3, "Item 0");
    signIn();
    auto *screen = openNews();
    ASSERT_TRUE(waitUntil([&] { return screen->tiles().size() == 10; }));
    NewsExpandableTile *first = screen->tiles().at(0);
    NewsExpandableTile *twin = screen->tiles().at(3);
    EXPECT_TRUE(first->showsUnreadDot());
    QTest::mouseClick(first, Qt::LeftButton);
    pump(10);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_FALSE(first->showsUnreadDot());
    EXPECT_FALSE(twin->showsUnreadDot()) << "the mark is the title";
    saveScreenshot(root.get(), "news_open_tile_pl");
    first->_toggleExpansion();
    EXPECT_FALSE(first->isExpanded());
    EXPECT_FALSE(first->showsUnreadDot()) << "closing leaves it read";
    // The long press is made on the twin, yet both tiles must become unread again: there is one
    // mark for the title, and it is taken out of the stored set.
    twin->longPress();
    pump(10);
    EXPECT_TRUE(first->showsUnreadDot());
    EXPECT_TRUE(twin->showsUnreadDot());
    EXPECT_TRUE(ReadStatusService::instance().readIds().isEmpty());
}

TEST_F(NewsScreens, AnOpenTileShowsTheDescriptionAndOnlyTheNamedFigures) {
    // Five rows, one for each shape of description and figures: both figures, a figure under an
    // unknown name, a single figure, no document at all, and an empty text with neither title nor
    // time.
    rows = {newsRow(0, "Both"), newsRow(1, "Other names", {{"revised", "0.3%"}}),
            newsRow(2, "Forecast only", {{"forecast", "1%"}})};
    rows.append(QJsonObject{{"title", "No document"}, {"timestamp", "2025-03-07T08:00:00Z"}});
    rows.append(QJsonObject{{"title", ""}, {"ai_explanation", ""}});
    signIn();
    auto *screen = openNews();
    ASSERT_TRUE(waitUntil([&] { return screen->tiles().size() == 5; }));
    for (NewsExpandableTile *tile : screen->tiles())
        tile->_toggleExpansion();
    const auto tile = [&](int i) {
        return screen->tiles().at(i);
    };
    EXPECT_EQ(tile(0)->shownChips(), QStringList({"Aktualne 2.4%", "Prognoza 2.6%"}));
    EXPECT_TRUE(tile(0)->showsDescription());
    // The item has figures, but none under a name that the tile shows; hasNumbers alone therefore
    // does not decide whether chips appear.
    EXPECT_TRUE(tile(1)->item().hasNumbers());
    EXPECT_TRUE(tile(1)->shownChips().isEmpty()) << "figures under other names show no numbers section";
    EXPECT_EQ(tile(2)->shownChips(), QStringList({"Prognoza 1%"}));
    EXPECT_TRUE(tile(3)->showsPlaceholder()) << "no description at all";
    EXPECT_EQ(tile(3)->shownTime(), "2025-03-07 08:00");
    // This rests on the parser keeping a missing description apart from an empty one: the
    // placeholder stands for the missing kind only.
    EXPECT_FALSE(tile(4)->showsPlaceholder()) << "an empty description shows neither";
    EXPECT_FALSE(tile(4)->showsDescription());
    // The row has a title, though an empty one, so the tile puts its own translated text in its
    // place.
    EXPECT_EQ(tile(4)->shownTitle(), "Brak tytułu");
    EXPECT_EQ(tile(4)->shownTime(), "Brak daty");
}

// ---- news screen: mute and guests --------------------------------------------------------------

TEST_F(NewsScreens, TheBellFlipsAtOnceAndFlipsBackWithTheRedSnackBarWhenTheWriteFails) {
    // The back end starts with a stored choice, unmuted, so the first click mutes.
    storedMute = false;
    signIn();
    auto *screen = openNews();
    ASSERT_TRUE(waitUntil([&] { return !screen->isSettingLoading(); }));
    EXPECT_EQ(screen->muteButton()->toolTip(), "Wyłącz powiadomienia");

    QTest::mouseClick(screen->muteButton(), Qt::LeftButton);
    // Checked straight after the click, with no event processing in between, so the change cannot
    // come from the reply, which takes 150 ms.
    EXPECT_TRUE(screen->isMuted()) << "optimistic";
    EXPECT_EQ(screen->muteButton()->toolTip(), "Włącz powiadomienia");
    ASSERT_TRUE(waitUntil([&] { return muteBodies.size() == 1; }));
    // Outlasts the delay of the reply, so the state is checked again after the write has
    // succeeded.
    pump(250);
    EXPECT_TRUE(screen->isMuted());
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    EXPECT_EQ(muteBodies.first(),
              (QJsonObject{{"p_user_id", kUserId}, {"p_channel_id", "newsroom"}, {"p_is_muted", true}}));

    muteFailing = true;
    // The second click unmutes: the bell goes to unmuted at once and must return to muted when the
    // 503 arrives.
    QTest::mouseClick(screen->muteButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->isMuted());
    ASSERT_TRUE(waitUntil([&] { return screen->isMuted(); })) << "reverted";
    SnackBar *bar = SnackBar::current(screen);
    ASSERT_NE(bar, nullptr);
    const QStringList texts = [&] {
        QStringList out;
        for (const QLabel *label : bar->findChildren<QLabel *>())
            out.append(label->text());
        return out;
    }();
    // Only the fixed start is compared, because the text goes on after the colon.
    EXPECT_TRUE(texts.join(' ').startsWith("Błąd zapisywania ustawienia: ")) << texts.join(' ').toStdString();
    saveScreenshot(root.get(), "news_mute_failed_pl");
}

TEST_F(NewsScreens, AGuestSeesThePromptWhileTheLoadsRunBehindIt) {
    // No sign-in here: the prompt shows at once, while the news requests go out without a session.
    auto *screen = openNews();
    EXPECT_TRUE(screen->showsLoginPrompt());
    ASSERT_TRUE(waitUntil([&] { return screen->news().size() == 10; })) << "loaded behind the prompt";
    saveScreenshot(root.get(), "news_guest_pl");
    speak("en");
    pump(20);
    EXPECT_EQ(screen->loginPrompt()->secondaryButton()->text(), "Cancel");
    saveScreenshot(root.get(), "news_guest_en");
    speak("pl");
    pump(20);

    QTest::mouseClick(screen->loginPrompt()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return routeName() == "/profile-gate"; }));
    navigator->pop();
    // Compares the page itself and not the route's name, so it proves that the same screen
    // instance is back on top and that the pointer may still be used.
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute() && navigator->currentRoute()->page == screen; }));
    EXPECT_EQ(screen->loginPrompt()->secondaryButton()->text(), "Anuluj");
    QTest::mouseClick(screen->loginPrompt()->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return routeName() == "/home"; })) << "Anuluj closes the screen";
}

TEST_F(NewsScreens, ScreenshotsOfTheFeedInBothLanguages) {
    signIn();
    auto *screen = openNews();
    ASSERT_TRUE(waitUntil([&] { return screen->tiles().size() == 10; }));
    // Opens the second tile, so the picture shows an open one among closed ones.
    screen->tiles().at(1)->_toggleExpansion();
    pump(300);
    saveScreenshot(root.get(), "news_feed_pl");
    speak("en");
    ASSERT_TRUE(waitUntil([&] { return screen->languageCode() == "en" && screen->tiles().size() == 10; }));
    screen->tiles().at(1)->_toggleExpansion();
    pump(300);
    // Confirms that the English rows have arrived before the second picture is taken.
    EXPECT_EQ(screen->news().at(1).about, "English description.");
    saveScreenshot(root.get(), "news_feed_en");
}

// ---- side panel --------------------------------------------------------------------------------

class NewsPanel : public NewsScreens {
protected:
    // Opening the panel loads nothing in these tests; each calls loadFirstPage itself and so
    // chooses the language and the moment.
    NewsroomSidePanel *openPanel() {
        auto *panel = new NewsroomSidePanel;
        // Gives the panel a definite height to scroll within.
        panel->setMinimumHeight(540);
        navigator->push(panel);
        pump(10);
        return panel;
    }
};

TEST_F(NewsPanel, PagesByTwentyNearItsEndAndAPageOfNineteenEndsPaging) {
    // Together with the 25 rows of the fixture this makes 45: two full pages of twenty and a last
    // one of five.
    for (int i = 25; i < 45; ++i)
        rows.append(newsRow(i, QStringLiteral("Item %1").arg(i)));
    auto *panel = openPanel();
    runDetached(panel->loadFirstPage("pl"));
    // Holds before any event is processed, so the spinner must be set before the load first waits
    // for the network.
    EXPECT_EQ(panel->content(), NewsroomSidePanel::Content::spinner);
    ASSERT_TRUE(waitUntil([&] { return panel->items().size() == 20 && !panel->isLoadingFirst(); }));
    EXPECT_TRUE(panel->hasMore());
    scrollToEnd(panel->scrollArea());
    ASSERT_TRUE(waitUntil([&] { return panel->items().size() == 40 && !panel->isLoadingNext(); }));
    scrollToEnd(panel->scrollArea());
    ASSERT_TRUE(waitUntil([&] { return panel->items().size() == 45 && !panel->isLoadingNext(); }));
    EXPECT_EQ(offsets, QList<int>({0, 20, 40}));
    EXPECT_FALSE(panel->hasMore());

    // One fewer than a full page, the closest case to the limit: 19 ends paging, where 20 in the
    // first part kept it going.
    rows = rows.mid(0, 19);
    offsets.clear();
    runDetached(panel->loadFirstPage("en"));
    ASSERT_TRUE(waitUntil([&] { return panel->items().size() == 19 && !panel->isLoadingFirst(); }));
    EXPECT_FALSE(panel->hasMore()) << "a page of 19 ends paging";
    pump(50);
    EXPECT_EQ(offsets, QList<int>({0}));

    rows.clear();
    // A first page without rows gives the empty text in place of the list; hasMore plays no part
    // in that choice.
    runDetached(panel->loadFirstPage("pl"));
    ASSERT_TRUE(waitUntil([&] { return panel->content() == NewsroomSidePanel::Content::empty; }));
    EXPECT_EQ(panel->findChild<QLabel *>("news_panel_empty")->text(), "Brak nowych wiadomości");
}

TEST_F(NewsPanel, TilesOpenInPlaceWithChipsForTheNonEmptyFiguresAndCloseOnReload) {
    timezone_testing::DeviceZone device("UTC");
    // The zone service may have been started by another test; it is reset and initialized again
    // before Tokyo is chosen.
    TimezoneService::resetForTesting();
    runTask(TimezoneService::initialize());
    timezone_testing::select(QStringLiteral("Asia/Tokyo"));
    rows = {newsRow(0, "Both"), newsRow(1, "Forecast only", {{"forecast", "2.6%"}}),
            newsRow(2, "Other names", {{"revised", "0.3%"}}), QJsonObject{{"title", ""}, {"ai_explanation", ""}}};
    auto *panel = openPanel();
    runDetached(panel->loadFirstPage("pl"));
    ASSERT_TRUE(waitUntil([&] { return panel->items().size() == 4; }));
    // Row 0 is stamped 12:00 UTC, and nine hours more give 21:00 on the same day. The panel's
    // format leaves the year out.
    EXPECT_EQ(panel->shownTime(0), "07.03 21:00") << "noon UTC in Tokyo";
    // The last row has no time in either the row or its text, so the place stays empty, unlike the
    // news screen's tile, which shows "Brak daty".
    EXPECT_EQ(panel->shownTime(3), "") << "no time, neither date nor time";
    EXPECT_EQ(panel->shownTitle(3), "Bez tytułu");

    // Opening one tile does not close the others, so all four positions are in the set afterwards.
    panel->clickTile(0);
    panel->clickTile(1);
    panel->clickTile(2);
    panel->clickTile(3);
    EXPECT_EQ(panel->expanded(), QSet<int>({0, 1, 2, 3}));
    // The panel words its chips differently from the tiles of the news screen: the actual figure
    // is "Wynik" here and "Aktualne" there.
    EXPECT_EQ(panel->shownChips(0), QStringList({"Wynik 2.4%", "Prognoza 2.6%"}));
    EXPECT_EQ(panel->shownChips(1), QStringList({"Prognoza 2.6%"}));
    EXPECT_TRUE(panel->items().at(2).hasNumbers());
    EXPECT_TRUE(panel->shownChips(2).isEmpty()) << "figures under other names give no chip";
    EXPECT_FALSE(panel->showsAbout(3)) << "an empty description shows no line, text or chips";
    pump(300);
    saveScreenshot(panel, "news_panel_open_pl");
    panel->clickTile(3);
    EXPECT_EQ(panel->expanded(), QSet<int>({0, 1, 2})) << "a second click closes";

    speak("en");
    runDetached(panel->loadFirstPage("en"));
    ASSERT_TRUE(waitUntil([&] { return !panel->isLoadingFirst(); }));
    // Open tiles are remembered by position, not by item. A mark kept across a reload would open
    // whatever item now stands at that place.
    EXPECT_TRUE(panel->expanded().isEmpty()) << "the reloaded positions hold other items";
    EXPECT_EQ(panel->shownTitle(3), "Untitled");
    panel->clickTile(0);
    EXPECT_EQ(panel->shownChips(0), QStringList({"Actual 2.4%", "Forecast 2.6%"}));
    pump(300);
    saveScreenshot(panel, "news_panel_open_en");
    TimezoneService::resetForTesting();
}

TEST_F(NewsPanel, TheAnalysesListCarriesThePanelAndReloadsItInTheOtherLanguage) {
    // Gives the third tile a single chip, so the pictures show it next to a tile with two.
    rows[2] = newsRow(2, "Forecast only", {{"forecast", "2.6%"}});
    root->resize(1280, 720);
    auto *list = new screens::TraderAnalysesScreen;
    navigator->push(list);
    // Pushing the list screen is enough: it starts the panel's first load itself, here even
    // without a signed-in user.
    ASSERT_TRUE(waitUntil([&] { return list->newsPanel()->items().size() == 20; }));
    EXPECT_EQ(list->newsPanel()->width(), NewsroomSidePanel::columnWidth);
    EXPECT_EQ(offsets, QList<int>({0}));
    list->newsPanel()->clickTile(0);
    list->newsPanel()->clickTile(2);
    pump(300);
    saveScreenshot(root.get(), "news_analyses_list_pl");
    speak("en");
    // The second request shows that the change of language reached the panel through the list
    // screen. Waiting for the loading flag as well keeps the checks below from seeing the Polish
    // items.
    ASSERT_TRUE(waitUntil([&] { return offsets.size() == 2 && !list->newsPanel()->isLoadingFirst(); }));
    EXPECT_EQ(list->newsPanel()->items().first().about, "English description.");
    EXPECT_TRUE(list->newsPanel()->expanded().isEmpty());
    list->newsPanel()->clickTile(2);
    pump(300);
    saveScreenshot(root.get(), "news_analyses_list_en");
}

} // namespace
