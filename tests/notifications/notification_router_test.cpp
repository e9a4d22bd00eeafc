// The notification router: the debounce, the order in which a payload is read, the links, every
// destination for guests and members, the waits for the navigator with their re-run, the cover
// and the masking of tokens in what it logs.

#include "router_fixture.h"

#include "features/chat/social_constants.h"
#include "notifications/notification_destination.h"

#include <QLabel>

using notifications_testing::BackendUrlEnv;
using notifications_testing::RouterFixture;
using testing_support::LogCapture;

namespace {

const QString broadcastRoom = SocialConstants::broadcastRoomPl;
const QString groupAnalysisRoom = SocialConstants::groupAnalysisRoomPl;
const QString unknownRoom = QStringLiteral("00000000-0000-0000-0000-00000000abcd");

class Router : public RouterFixture {
protected:
    BackendUrlEnv env{"https://proj.supabase.co"};
};

QVariantMap payload(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(key, value);
    return map;
}

// --- Debounce ------------------------------------------------------------------------------

TEST_F(Router, OpensCloserThanHalfASecondAfterTheLastAcceptedOneAreDropped) {
    const struct {
        QList<int> times;
        int accepted;
    } cases[] = {
        {{0, 400, 800}, 2}, // 400 is dropped and does not move the stamp, so 800 counts from 0
        {{0, 500}, 2},      // exactly 500 ms is accepted
        {{0, 499}, 1},
        {{0, 300, 600, 900}, 2},
    };
    for (const auto &c : cases) {
        router().resetForTesting();
        LogCapture capture;
        const qint64 base = timeline.now();
        for (int t : c.times) {
            timeline.advance(base + t - timeline.now());
            runDetached(router().handleNotificationOpen({QStringLiteral("d"), {{"type", "generic"}}}));
        }
        EXPECT_EQ(capture.lines().filter("Handling notification: d").size(), c.accepted) << c.times.size();
        EXPECT_EQ(capture.lines().filter("Debounced navigation attempt").size(), c.times.size() - c.accepted);
    }
}

// --- Dispatch order ------------------------------------------------------------------------

TEST_F(Router, ReadsThePayloadInItsFixedOrder) {
    signIn();
    const struct {
        const char *name;
        QVariantMap data;
        QStringList stack;
        const char *line;
    } cases[] = {
        {"deepLinkFirst",
         payload({{"deep_link", "orvanta:///macro/calendar"}, {"type", "chat_message"}, {"chat_id", broadcastRoom}}),
         {"/macroCalendar"},
         "Processing deep_link: orvanta:///macro/calendar"},
        {"nullDeepLinkSkipped",
         payload({{"deep_link", QVariant::fromValue(nullptr)}, {"type", "manual_push"}, {"target_screen", "social"}}),
         {"/main 4"},
         "Processing manual push notification"},
        {"typeIsCaseExact", payload({{"type", "Daily_Overview"}}), {"/start"}, "No valid routing data found"},
        {"freeSignalByText",
         payload({{"type", "signal_new"}, {"is_free_signal", "true"}, {"trader", "brastow"}, {"signal_id", "5"}}),
         {"/main 0"},
         "Free signal detected - routing to main screen free signal section"},
        {"freeSignalByBoolean",
         payload({{"type", "signal_update"}, {"is_free_signal", true}, {"trader", "velko"}}),
         {"/main 0"},
         "Free signal detected"},
        {"freeFlagOtherCaseIsNotFree",
         payload({{"type", "signal_closed"}, {"is_free_signal", "True"}, {"trader", "brastow"}, {"signal_id", "5"}}),
         {"/main 4", "/trader/brastow"},
         "Processing signal notification: signal_closed"},
        {"freeSignalTarget", payload({{"target", "main_free_signal"}}), {"/main 0"},
         "Processing free signal notification - routing to main screen free signal section"},
        {"eventLeadsNowhere", payload({{"type", "event_new"}, {"target", "social"}}), {"/start"},
         "No valid routing data found"},
        {"deepLinkOfTheWrongKind", payload({{"deep_link", 5}}), {"/start"}, "Error handling notification: "},
    };
    for (const auto &c : cases) {
        resetStack();
        LogCapture capture;
        EXPECT_EQ(open(c.data), c.stack) << c.name;
        EXPECT_TRUE(capture.contains(QString::fromUtf8(c.line))) << c.name << "\n" << capture.lines().join('\n').toStdString();
    }
}

TEST_F(Router, PayloadsNamingAScreenOpenIt) {
    signIn();
    const struct {
        const char *screen;
        QVariant params;
        QStringList stack;
        const char *line;
    } cases[] = {
        {"NEWS", {}, {"/main 2", "/newsroom"}, "Screen destination: NotificationDestination.newsroom"},
        {"News", {}, {"/main 2", "/newsroom"}, "Screen destination: NotificationDestination.newsroom"},
        {"newsroom", {}, {"/main 2", "/newsroom"}, "Screen destination: NotificationDestination.newsroom"},
        {"signalDetail", "not json", {"/start"}, "Error parsing params: "},
        {"signalDetail", "{}", {"/start"}, "Missing signalId in params"},
        {"signalDetail", "[1, 2]", {"/start"}, "Error parsing params: "},
        {"signalDetail", R"({"signalId":"5","trader":"velko"})", {"/main 4", "/trader/velko"}, "Opening signal detail: 5"},
        {"signalDetail", R"({"signalId":5})", {"/start"}, "Error handling notification: "},
        {"MACROCALENDAR", {}, {"/macroCalendar"}, "Opening macro calendar"},
        {"login", R"({"redirect":"/profile"})", {"/login-gate"}, "Opening login gate, redirect: /profile"},
        {"nowhere", {}, {"/main 0"}, "Unknown screen destination: nowhere"},
    };
    for (const auto &c : cases) {
        resetStack();
        LogCapture capture;
        QVariantMap data{{"screen", c.screen}};
        if (c.params.isValid())
            data.insert("params", c.params);
        EXPECT_EQ(open(data), c.stack) << c.screen << " " << c.params.toString().toStdString();
        EXPECT_TRUE(capture.contains(QString::fromUtf8(c.line))) << c.screen;
    }
}

// --- Links ---------------------------------------------------------------------------------

TEST_F(Router, LinksOfTheOwnSchemeGoByTheirPathAndRecoveryLinksOnlyFromTheBackEnd) {
    signIn();
    const QString verify = QStringLiteral("https://proj.supabase.co/auth/v1/verify");
    const struct {
        QString link;
        QStringList stack;
        bool toBrowser;
        const char *line;
    } cases[] = {
        {"orvanta:///home", {"/main 0"}, false, "Orvanta path: /home"},
        {"orvanta:/home", {"/main 0"}, false, "Orvanta path: /home"},
        {"orvanta://home", {"/main 0"}, false, "Unknown orvanta path: "},
        {"orvanta://signal/detail?signalId=5", {"/main 0"}, false, "Unknown orvanta path: /detail"},
        {"orvanta:///signal/detail?signalId=5&trader=brastow", {"/main 4", "/trader/brastow"}, false,
         "Opening signal detail: 5, trader: brastow"},
        {"orvanta:///signal/detail?trader=brastow", {"/start"}, false, "Missing signalId parameter"},
        {"orvanta:///macro/calendar", {"/macroCalendar"}, false, "Opening macro calendar"},
        {"orvanta:///auth/login?redirect=x", {"/login-gate"}, false, "Opening login gate, redirect: x"},
        {verify + "?token=T0k&type=recovery", {"/reset-password T0k|recovery"}, false,
         "Opening reset password screen, token: provided, type: recovery"},
        {"https://PROJ.supabase.co/auth/v1/verify?type=recovery", {"/reset-password -|recovery"}, false,
         "Opening reset password screen, token: null, type: recovery"},
        {"https://other.supabase.co/auth/v1/verify?type=recovery&token=T", {"/reset-password T|recovery"}, false,
         "Password reset link detected"},
        {verify + "?token=T", {"/start"}, true, "Opening external link: "},
        {verify + "?token=T&type=signup", {"/start"}, true, "Opening external link: "},
        {"https://proj.supabase.co.evil.example/auth/v1/verify?type=recovery&token=T", {"/start"}, true,
         "Opening external link: "},
        {"https://evilsupabase.co/auth/v1/verify?type=recovery&token=T", {"/start"}, true, "Opening external link: "},
        {"https://proj.supabase.co/x/auth/v1/verify?type=recovery&token=T", {"/start"}, true, "Opening external link: "},
        {"https://proj.supabase.co/auth/v1/verify/x?type=recovery&token=T", {"/start"}, true, "Opening external link: "},
        {"http://proj.supabase.co/auth/v1/verify?type=recovery&token=T", {"/start"}, false, "Unsupported scheme: http"},
        {"https://example.com/page?a=1", {"/start"}, true, "Processing HTTPS link: https://example.com/page?a=1"},
        {"mailto:a@b.pl", {"/start"}, false, "Unsupported scheme: mailto"},
        {"orvanta://bad host", {"/start"}, false, "Error parsing deep link: "},
    };
    for (const auto &c : cases) {
        resetStack();
        LogCapture capture;
        EXPECT_EQ(openLink(c.link), c.stack) << c.link.toStdString();
        EXPECT_EQ(opened.size(), c.toBrowser ? 1 : 0) << c.link.toStdString();
        if (c.toBrowser && !opened.isEmpty()) {
            EXPECT_EQ(opened.first(), QUrl(c.link));
        }
        EXPECT_TRUE(capture.contains(QString::fromUtf8(c.line))) << c.link.toStdString();
    }
}

TEST_F(Router, AGuestFollowingASignalLinkMeetsTheLoginGate) {
    EXPECT_EQ(openLink("orvanta:///signal/detail?signalId=5&trader=brastow"), QStringList{"/login-gate"});
}

TEST(RouterRecoveryLink, TheConfiguredHostCountsEvenOutsideTheBackEndDomain) {
    BackendUrlEnv local("http://127.0.0.1:54321");
    EXPECT_TRUE(NotificationRouter::isRecoveryLink(QUrl("https://127.0.0.1/auth/v1/verify?type=recovery&token=a")));
    EXPECT_TRUE(NotificationRouter::isRecoveryLink(QUrl("https://x.supabase.co/auth/v1/verify?type=recovery")));
    EXPECT_FALSE(NotificationRouter::isRecoveryLink(QUrl("https://127.0.0.2/auth/v1/verify?type=recovery&token=a")));
    EXPECT_FALSE(NotificationRouter::isRecoveryLink(QUrl("https://127.0.0.1.evil/auth/v1/verify?type=recovery")));
}

TEST_F(Router, AnOpenedAddressLeavesOnlyThroughTheLauncher) {
    openerAnswer = false;
    EXPECT_EQ(openLink("https://example.com/page"), QStringList{"/start"});
    EXPECT_EQ(opened.size(), 1) << "asked, and the platform did not open it: the user stays where they were";
}

// --- Destinations --------------------------------------------------------------------------

TEST_F(Router, EveryDestinationForGuestsAndMembers) {
    const QStringList gate{"/login-gate"};
    const struct {
        const char *name;
        QVariantMap data;
        QStringList member;
        QStringList guest;
    } cases[] = {
        {"signalOfTheFirstTraderAnyCase", payload({{"type", "signal_new"}, {"trader", "VeLkO"}, {"signal_id", "7"}}),
         {"/main 4", "/trader/velko"}, gate},
        {"signalOfAnotherTrader", payload({{"type", "signal_new"}, {"trader", ""}, {"signal_id", "7"}}), {"/main 1"}, gate},
        {"signalWithoutId", payload({{"type", "signal_update"}, {"trader", "brastow"}, {"signal_id", ""}}),
         {"/main 4", "/trader/brastow"}, gate},
        {"signalWithoutTrader", payload({{"type", "signal_new"}, {"signal_id", "7"}}), {"/main 1"}, gate},
        {"velkoAnalysis", payload({{"type", "velko_analysis"}, {"chat_id", "x"}}), {"/main 4", "/trader/velko"},
         {"/main 4", "/trader/velko"}},
        {"brastowAnalysis", payload({{"type", "brastow_analysis"}}), {"/main 4", "/trader/brastow"},
         {"/main 4", "/trader/brastow"}},
        {"aiAnalysis", payload({{"type", "orvanta_ai_analysis"}}), {"/main 4", "/trader/ai"}, {"/main 4", "/trader/ai"}},
        {"dailyOverview", payload({{"type", "daily_overview"}, {"date", "2026-01-02"}}), {"/main 0"}, {"/main 0"}},
        {"newsroomOverAnalyses", payload({{"type", "news_high_impact"}}), {"/main 2", "/newsroom"},
         {"/main 2", "/newsroom"}},
        {"article", payload({{"type", "blog_new_free"}, {"post_id", "p1"}}), {"/main 2", "/trader-analysis-detail p1"},
         gate},
        {"articleList", payload({{"type", "blog_new_premium"}, {"post_id", ""}}), {"/main 2"}, gate},
        {"broadcastRoom", payload({{"type", "chat_message"}, {"chat_id", broadcastRoom}, {"channel_id", "ogloszenia"}}),
         {"/main 4", "/chat-room " + broadcastRoom + "|Broadcast Channel"},
         {"/main 4", "/chat-room " + broadcastRoom + "|Broadcast Channel"}},
        {"englishBroadcastRoom", payload({{"type", "chat_message"}, {"chat_id", SocialConstants::broadcastRoomEn}}),
         {"/main 4", "/chat-room " + SocialConstants::broadcastRoomEn + "|Broadcast Channel"},
         {"/main 4", "/chat-room " + SocialConstants::broadcastRoomEn + "|Broadcast Channel"}},
        {"memberRoom", payload({{"type", "chat_message"}, {"chat_id", groupAnalysisRoom}, {"channel_id", ""}}),
         {"/main 4", "/chat-room " + groupAnalysisRoom + "|Group Analysis"}, gate},
        {"unknownRoomNamedByItsKey", payload({{"type", "chat_message"}, {"chat_id", unknownRoom}, {"channel_id", "ANALIZY"}}),
         {"/main 4", "/chat-room " + unknownRoom + "|Group Analysis"}, gate},
        {"emptyChannelHidesTheTarget",
         payload({{"type", "chat_message"}, {"chat_id", unknownRoom}, {"channel_id", ""}, {"target_channel", "analizy"}}),
         {"/main 4", "/chat-room " + unknownRoom + "|Chat"}, gate},
        {"targetChannelWithoutChannel",
         payload({{"type", "chat_message"}, {"chat_id", unknownRoom}, {"target_channel", "wyniki"}}),
         {"/main 4", "/chat-room " + unknownRoom + "|Results"}, gate},
        {"chatWithoutRoom", payload({{"type", "chat_message"}, {"chat_id", ""}}), {"/main 4"}, {"/main 4"}},
        {"pushToMacroAnyCase", payload({{"type", "manual_push"}, {"external_url", ""}, {"target_screen", "MaCrO"}}),
         {"/macroCalendar"}, gate},
        {"pushToProfile", payload({{"type", "manual_push"}, {"target_screen", "Profile"}}), {"/main 8"}, gate},
        {"pushToSignals", payload({{"type", "manual_push"}, {"target_screen", "signals"}}), {"/main 1"}, gate},
        {"pushToSocial", payload({{"type", "manual_push"}, {"target_screen", "SOCIAL"}}), {"/main 4"}, {"/main 4"}},
        {"pushWithoutTarget", payload({{"type", "manual_push"}, {"target_screen", QVariant::fromValue(nullptr)}}),
         {"/main 0"}, {"/main 0"}},
        {"pushToUnknownScreen", payload({{"type", "manual_push"}, {"target_screen", "journal"}}), {"/main 0"}, {"/main 0"}},
        {"pushToALocalFile", payload({{"type", "manual_push"}, {"external_url", "file:///etc/passwd"}}), {"/main 0"},
         {"/main 0"}},
        {"pushToAnotherProgram", payload({{"type", "manual_push"}, {"external_url", "javascript:alert(1)"}}),
         {"/main 0"}, {"/main 0"}},
        {"pushToAWebPage", payload({{"type", "manual_push"}, {"external_url", "https://orvanta.pl/x"}}), {"/start"},
         {"/start"}},
    };
    for (const bool member : {true, false}) {
        member ? signIn() : signOut();
        for (const auto &c : cases) {
            resetStack();
            EXPECT_EQ(open(c.data), member ? c.member : c.guest) << c.name << (member ? " (member)" : " (guest)");
            EXPECT_EQ(router().loadingCover(), nullptr) << c.name;
        }
    }
}

TEST_F(Router, ExternalAddressesThatCannotBeOpenedLeadToTheDashboard) {
    signIn();
    LogCapture capture;
    EXPECT_EQ(open(payload({{"type", "manual_push"}, {"external_url", "file:///etc/passwd"}})), QStringList{"/main 0"});
    EXPECT_TRUE(opened.isEmpty()) << "a local file never reaches the platform";
    EXPECT_TRUE(capture.contains("Cannot launch external URL: file:///etc/passwd"));

    resetStack();
    openerAnswer = false;
    EXPECT_EQ(open(payload({{"type", "manual_push"}, {"external_url", "https://orvanta.pl/x"}})), QStringList{"/main 0"});
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://orvanta.pl/x")});
    EXPECT_TRUE(capture.contains("Error launching external URL: "));

    resetStack();
    openerAnswer = true;
    EXPECT_EQ(open(payload({{"type", "manual_push"}, {"external_url", "https://orvanta.pl/y"}})), QStringList{"/start"});
    EXPECT_TRUE(capture.contains("Successfully launched external URL"));
}

// --- Waiting for the navigator ------------------------------------------------------------

QList<int> times(int count, int ms) {
    return QList<int>(count, ms);
}

TEST_F(Router, AShortWaitGivesUpAfterItsTriesAndTheMessageRunsAgainTwoSecondsLater) {
    // No navigator for 950 ms: the analysis handler's 10 tries, 100 ms apart, span 900 ms.
    PushNavigation::navigatorKey().attach(nullptr);
    timeline.at(timeline.elapsed() + NotificationRouter::debounceMs + 950,
                [this] { PushNavigation::navigatorKey().attach(navigator); });
    LogCapture capture;
    EXPECT_EQ(open(payload({{"type", "velko_analysis"}})), (QStringList{"/main 4", "/trader/velko"}));
    EXPECT_EQ(timeline.pauses(), times(9, 100) + QList<int>({2000, 300, 200}));
    EXPECT_EQ(capture.lines().filter("Could not get current context from navigator key").size(), 10);
    EXPECT_TRUE(capture.contains("Context not available or not ready, retrying... (9/10)"));
    EXPECT_FALSE(capture.contains("(10/10)")) << "no pause after the last try";
    EXPECT_TRUE(capture.contains("Could not get context after 10 retries"));
    EXPECT_TRUE(capture.contains("⚠️ Could not get context for Velkofxor analysis"));
    EXPECT_TRUE(capture.contains("🔄 Retrying pending notification..."));
}

TEST_F(Router, ALongWaitPausesFirstAndRetriesWhileNoNavigatorIsThere) {
    signIn();
    root->hide(); // a navigator that is not in a shown window is not ready
    timeline.at(timeline.elapsed() + NotificationRouter::debounceMs + 500 + 14 * 400 + 100, [this] { root->show(); });
    EXPECT_EQ(open(payload({{"type", "signal_new"}, {"trader", "brastow"}, {"signal_id", "9"}})),
              (QStringList{"/main 4", "/trader/brastow"}));
    EXPECT_EQ(timeline.pauses(), QList<int>({500}) + times(14, 400) + QList<int>({2000, 500, 300, 200}));
}

TEST_F(Router, TheWaitsOfEachHandler) {
    signIn();
    root->hide();
    const struct {
        const char *name;
        QVariantMap data;
        QList<int> pauses;
    } cases[] = {
        {"chatRoom", payload({{"type", "chat_message"}, {"chat_id", broadcastRoom}}), QList<int>{500} + times(19, 400)},
        {"resetPassword", payload({{"deep_link", "https://proj.supabase.co/auth/v1/verify?type=recovery"}}),
         times(14, 400)},
        {"freeSignal", payload({{"target", "main_free_signal"}}), times(9, 300)},
        {"home", payload({{"deep_link", "orvanta:///home"}}), times(9, 300)},
        {"newsroom", payload({{"type", "news_high_impact"}}), QList<int>{500} + times(14, 400)},
    };
    for (const auto &c : cases) {
        const qsizetype before = timeline.pauses().size();
        startOpen(c.data);
        // Up to the first re-run, which comes 2 s after the last try.
        timeline.advance(500 + 20 * 400);
        EXPECT_EQ(timeline.pauses().mid(before, c.pauses.size() + 1), c.pauses + QList<int>({2000})) << c.name;
        router().resetForTesting(); // drops the re-run
        timeline.runUntilIdle();
    }
}

TEST_F(Router, HandlersThatClearThePendingMessageAreNotRunAgainWhenALaterWaitFails) {
    signIn();
    // The first wait succeeds at once; the window goes away while the main screen settles.
    const auto hideAfter = [this](int ms) {
        timeline.at(timeline.elapsed() + NotificationRouter::debounceMs + ms, [this] { root->hide(); });
    };

    hideAfter(500 + 100);
    LogCapture capture;
    startOpen(payload({{"type", "signal_new"}, {"trader", "velko"}, {"signal_id", "1"}}));
    timeline.runUntilIdle();
    EXPECT_TRUE(capture.contains("⚠️ Could not get context for TraderHubVelkoScreen push"));
    EXPECT_FALSE(capture.contains("Scheduling retry")) << "the signal handler cleared the pending message";
    EXPECT_EQ(stack(), QStringList{"/main 4"}) << "the main screen stays, without the hub";
    EXPECT_EQ(router().loadingCover(), nullptr);

    // The analysis handler keeps it: the whole message runs again once the window is back.
    root->show();
    resetStack();
    hideAfter(100);
    timeline.at(timeline.elapsed() + NotificationRouter::debounceMs + 2500, [this] { root->show(); });
    startOpen(payload({{"type", "brastow_analysis"}}));
    timeline.runUntilIdle();
    EXPECT_TRUE(capture.contains("⚠️ Could not get context for TraderHubBrastowScreen push"));
    EXPECT_TRUE(capture.contains("🔄 Retrying pending notification..."));
    EXPECT_EQ(stack(), (QStringList{"/main 4", "/trader/brastow"}));
}

// --- Cover ---------------------------------------------------------------------------------

TEST_F(Router, TheCoverLiesOverEveryRouteWhileTheSecondScreenOpens) {
    signIn();
    root->resize(1280, 720);
    startOpen(payload({{"type", "news_high_impact"}}));
    timeline.advance(500 + 100); // the long wait's pause; now the main screen settles for 300 ms
    QWidget *cover = router().loadingCover();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(stack(), QStringList{"/main 2"});
    EXPECT_EQ(cover->parentWidget(), navigator);
    EXPECT_EQ(cover->geometry(), navigator->rect());
    EXPECT_TRUE(cover->isVisible());
    const auto *text = cover->findChild<QLabel *>("notification_router_cover_text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Przekierowuję..."));
    testing_support::saveScreenshot(root.get(), "notification_router_cover");

    timeline.advance(300); // the newsroom is pushed under the cover
    EXPECT_EQ(stack(), (QStringList{"/main 2", "/newsroom"}));
    EXPECT_EQ(router().loadingCover(), cover);
    QWidget *hit = navigator->childAt(navigator->rect().center());
    EXPECT_TRUE(hit == cover || cover->isAncestorOf(hit))
        << "the pushed page lies below the cover";
    timeline.runUntilIdle();
    EXPECT_EQ(router().loadingCover(), nullptr);
    EXPECT_FALSE(navigator->hasOverlay(cover));
}

// --- Logs ----------------------------------------------------------------------------------

TEST_F(Router, TokensNeverReachItsLogLines) {
    signIn();
    LogCapture capture;
    openLink("https://proj.supabase.co/auth/v1/verify?token=SECRETTOKEN1&type=recovery");
    resetStack();
    open(payload({{"type", "manual_push"},
                  {"token", "SECRETTOKEN2"},
                  {"access_token", "SECRETTOKEN3"},
                  {"external_url", "https://orvanta.pl/#refresh_token=SECRETTOKEN4"}}));
    ASSERT_FALSE(capture.lines().isEmpty());
    for (const QString &line : capture.lines())
        EXPECT_FALSE(line.contains("SECRETTOKEN")) << line.toStdString();
    EXPECT_TRUE(capture.contains("Opening reset password screen, token: provided"));
}

TEST(NotificationDestination, NamesInAnyCase) {
    EXPECT_EQ(toNotificationDestination("SIGNALDETAIL"), NotificationDestination::signalDetail);
    EXPECT_EQ(toNotificationDestination("news"), NotificationDestination::newsroom);
    EXPECT_EQ(toNotificationDestination("Login"), NotificationDestination::login);
    EXPECT_EQ(toNotificationDestination("signal_detail"), std::nullopt);
    EXPECT_EQ(notificationDestinationText(NotificationDestination::macroCalendar),
              QStringLiteral("NotificationDestination.macroCalendar"));
}

} // namespace
