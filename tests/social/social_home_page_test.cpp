// The social home page over the scripted back end: the rooms of the language, what a tap on a room or
// a trader opens, the ranking and the users chip, the two-column rule, the scroll to the traders,
// and screenshots in both languages.

#include "social_scripted_backend.h"

#include "features/chat/chat_notifications_modal.h"
#include "features/chat/chat_room_card.h"
#include "features/chat/chat_terms_screen.h"
#include "features/chat/social_constants.h"
#include "features/social/social_home_page.h"
#include "features/social/social_provider.h"
#include "providers/auth_provider.h"
#include "services/online_presence_service.h"
#include "supabase/reachability.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/server_unreachable_notice.h"

#include "core/detached.h"
#include "test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace social_testing;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QStringList kStandIns{"/profile-gate", "/chat-room",      "/login",     "/profile",
                            "/trader/velko", "/trader/brastow", "/trader/ai", "/trader-hub"};

QJsonObject rankRow(const QString &userId, const QJsonValue &nickname, int streak, int level) {
    QJsonObject row{{"user_id", userId}, {"current_streak", streak}, {"cached_level", level}};
    if (!nickname.isUndefined())
        row.insert("nickname", nickname);
    return row;
}

class SocialHomePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend.serve();
        backend.ranking = QJsonArray{rankRow("u-1", "ania", 45, 24), rankRow(kUserId, "ja", 12, 8),
                                     rankRow("u-3", QJsonValue(), 3, 0), rankRow("u-4", "kuba", 1, 2)};
        backend.totalUsers = QJsonValue(1234);
    }
    void TearDown() override {
        root.reset();
        pump(10);
        OnlinePresenceService::instance().dispose();
        supabase::SupabaseClient::dispose();
    }

    void signIn() {
        backend.signIn();
        auth.userProfile = auth::UserProfile{"M-1", "ann@example.com"};
    }

    // A window in `language` whose navigator shows the page over stand-ins of the routes it pushes.
    SocialHomePage *open(QSize size = QSize(1389, 900), const char *language = "en", bool openTradingRooms = false,
                         std::function<void()> onOpened = {}) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        for (const QString &route : kStandIns)
            navigator->addRoute(route, [route](const QVariant &arguments) {
                auto *label = new QLabel(route);
                label->setObjectName(route);
                label->setProperty("arguments", arguments);
                return label;
            });
        page = new SocialHomePage(openTradingRooms, std::move(onOpened));
        runDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> {
            co_await n->push(p, "/orvanta-social");
        }(navigator, page));
        root->show();
        EXPECT_TRUE(waitUntil([&] { return !page->isLoadingTraders() && !page->isLoadingRanking(); }));
        pump(30);
        return page;
    }

    QString topRoute() const {
        const RouteInfo *route = navigator->currentRoute();
        return route && route->page ? route->page->objectName() : QString();
    }

    void backToPage() {
        while (navigator->currentRoute()->page != page)
            navigator->pop();
        pump(10);
    }

    ChatRoomCard *card(const QString &roomId) const {
        return page->findChild<ChatRoomCard *>("chatRoomCard_" + roomId);
    }

    void tap(const QString &roomId) {
        ChatRoomCard *target = card(roomId);
        ASSERT_TRUE(target) << roomId.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(40, 30));
    }

    QStringList labelTexts(QWidget *within) const {
        QStringList texts;
        for (QLabel *label : within->findChildren<QLabel *>())
            if (label->isVisible())
                texts.append(label->text());
        return texts;
    }

    int gridColumns(const char *name) const {
        auto *grid = page->findChild<QWidget *>(QString::fromLatin1(name));
        return grid ? grid->property("columns").toInt() : 0;
    }

    SocialBackend backend;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    SocialHomePage *page = nullptr;
};

} // namespace

TEST(SocialHomePageRules, CountsTraderRoutesAndAccents) {
    const struct {
        int count;
        const char *text;
    } counts[] = {{0, "0"},          {999, "999"},     {1000, "1.0k"}, {2345, "2.3k"}, {999999, "1000.0k"},
                  {1000000, "1.0M"}, {1500000, "1.5M"}};
    for (const auto &c : counts)
        EXPECT_EQ(SocialHomePage::formatCount(c.count), QString::fromLatin1(c.text)) << c.count;

    using Route = SocialHomePage::TraderRoute;
    const struct {
        const char *id;
        Route route;
    } routes[] = {{"velko", {"/trader/velko", {}}},
                  {"Velkofxor", {"/trader/velko", {}}},
                  {"trader_velko", {"/trader/velko", {}}},
                  {"trader_pemrin", {"/trader/brastow", {}}},
                  {"Brastow", {"/trader/brastow", {}}},
                  {"brastow", {"/trader/brastow", {}}},
                  {"trader_ai", {"/trader/ai", {}}},
                  {"OrvantaAI", {"/trader/ai", {}}},
                  {"trader_x", {"/trader-hub", QString("trader_x")}},
                  {"VELKO", {"/trader-hub", QString("VELKO")}}};
    for (const auto &c : routes)
        EXPECT_EQ(SocialHomePage::traderRoute(QString::fromLatin1(c.id)), c.route) << c.id;

    const struct {
        const char *handle;
        quint32 accent;
        const char *pl;
        const char *en;
    } traders[] = {{"Velkofxor", 0xFFFFD60A, "Handluje opcje klasyczne + CFD", "Trades classic options + CFD"},
                   {"Brastow", 0xFF4FC3F7, "Handluje XAUUSD - 85% win rate!", "Trades XAUUSD - 85% win rate!"},
                   {"OrvantaAI", 0xFF3FB950, "Sygnały tradingowe wspierane przez AI", "AI-powered trading signals"},
                   {"someone", 0xFF58A6FF, "Trader", "Trader"}};
    for (const auto &t : traders) {
        EXPECT_EQ(SocialHomePage::traderAccent(t.handle).rgba(), t.accent) << t.handle;
        EXPECT_EQ(SocialHomePage::traderDesc(t.handle, true), QString::fromUtf8(t.pl));
        EXPECT_EQ(SocialHomePage::traderDesc(t.handle, false), QString::fromUtf8(t.en));
    }
}

TEST_F(SocialHomePageTest, TheRoomsFollowTheInterfaceLanguage) {
    open(QSize(1389, 900), "pl");
    const QStringList plIds{SocialConstants::broadcastRoomPl, SocialConstants::freeRoomPl,
                            SocialConstants::groupAnalysisRoomPl, SocialConstants::premiumRoomPl};
    QStringList ids;
    for (const ChatRoom &room : page->rooms())
        ids.append(room.id);
    EXPECT_EQ(ids, plIds);
    EXPECT_EQ(page->rooms().first().name, "📢 Kanał nadawczy");
    ASSERT_TRUE(card(SocialConstants::premiumRoomPl));
    EXPECT_EQ(card(SocialConstants::premiumRoomPl)->accent(), OrvantaTheme::roomPremium);
    EXPECT_TRUE(waitUntil([&] { return page->socialProvider()->languageCode() == "pl"; }));

    root->setLocale(QLocale(QLocale::English));
    pump(30);
    ids.clear();
    for (const ChatRoom &room : page->rooms())
        ids.append(room.id);
    EXPECT_EQ(ids, (QStringList{SocialConstants::broadcastRoomEn, SocialConstants::freeRoomEn,
                                SocialConstants::groupAnalysisRoomEn, SocialConstants::premiumRoomEn}));
    EXPECT_EQ(page->rooms().first().name, "📢 Broadcast channel");
    EXPECT_TRUE(card(SocialConstants::broadcastRoomEn));
    EXPECT_FALSE(card(SocialConstants::broadcastRoomPl));
    EXPECT_TRUE(waitUntil([&] { return page->socialProvider()->languageCode() == "en"; }));
    EXPECT_EQ(backend.server.requests().size() > 0, true);
}

TEST_F(SocialHomePageTest, WhatATapOpensSignedOutAndSignedIn) {
    open();
    // Signed out: the broadcast room at once and without terms, everything else the profile gate.
    const struct {
        QString room;
        const char *route;
    } signedOut[] = {{SocialConstants::broadcastRoomEn, "/chat-room"},
                     {SocialConstants::freeRoomEn, "/profile-gate"},
                     {SocialConstants::groupAnalysisRoomEn, "/profile-gate"},
                     {SocialConstants::premiumRoomEn, "/profile-gate"}};
    for (const auto &c : signedOut) {
        tap(c.room);
        ASSERT_TRUE(waitUntil([&] { return topRoute() == c.route; })) << c.room.toStdString();
        if (QString::fromLatin1(c.route) == "/chat-room") {
            const QVariantMap arguments = navigator->currentRoute()->page->property("arguments").toMap();
            EXPECT_EQ(arguments.value("chatId").toString(), c.room);
            EXPECT_EQ(arguments.value("chatName").toString(), "📢 Broadcast channel");
        }
        backToPage();
    }
    EXPECT_EQ(backend.count("/rest/v1/rpc/get_chat_terms_accepted"), 0);
    QTest::mouseClick(page->findChild<QWidget *>("trader_card_trader_velko"), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(topRoute(), "/profile-gate");
    backToPage();
    EXPECT_TRUE(page->findChild<QPushButton *>("social_login"));
    EXPECT_FALSE(page->findChild<QPushButton *>("social_notifications"));

    // Signed in and accepted: every room opens; the traders open their hubs.
    signIn();
    auth.notifyListeners();
    pump(20);
    backend.termsAnswer = true;
    for (const ChatRoom &room : page->rooms()) {
        tap(room.id);
        ASSERT_TRUE(waitUntil([&] { return topRoute() == "/chat-room"; })) << room.id.toStdString();
        EXPECT_EQ(navigator->currentRoute()->page->property("arguments").toMap().value("chatId").toString(), room.id);
        backToPage();
    }
    const struct {
        const char *card;
        const char *route;
    } hubs[] = {{"trader_card_trader_velko", "/trader/velko"},
                {"trader_card_trader_pemrin", "/trader/brastow"},
                {"trader_card_trader_ai", "/trader/ai"}};
    for (const auto &h : hubs) {
        auto *traderCard = page->findChild<QWidget *>(h.card);
        ASSERT_TRUE(traderCard) << h.card;
        traderCard->findChild<QPushButton *>("trader_enter")->click();
        EXPECT_EQ(topRoute(), h.route);
        backToPage();
    }

    // Not accepted: the terms screen first; rejecting it leaves the page without a room.
    backend.termsAnswer = false;
    tap(SocialConstants::freeRoomEn);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatTermsScreen *>(navigator->currentRoute()->page.data()); }));
    auto *terms = qobject_cast<ChatTermsScreen *>(navigator->currentRoute()->page.data());
    terms->rejectButton()->click();
    pump(30);
    EXPECT_EQ(navigator->currentRoute()->page, page);
    EXPECT_EQ(SnackBar::current(page), nullptr) << "silently";
}

TEST_F(SocialHomePageTest, TheRankingMarksTheMemberAndTheChipShowsTheUsers) {
    signIn();
    open();
    auto *second = page->findChild<QWidget *>("ranking_row_2");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->property("own").toBool());
    EXPECT_EQ(second->findChild<QLabel *>("ranking_position")->text(), "🥈");
    EXPECT_EQ(second->findChild<QLabel *>("ranking_name")->text(), "ja (You)");
    EXPECT_EQ(second->findChild<QLabel *>("ranking_level")->text(), "⭐ 8");
    auto *third = page->findChild<QWidget *>("ranking_row_3");
    EXPECT_EQ(third->findChild<QLabel *>("ranking_name")->text(), "User");
    EXPECT_FALSE(third->findChild<QLabel *>("ranking_level")) << "level 0 is not shown";
    EXPECT_EQ(third->findChild<QLabel *>("ranking_streak")->text(), "🔥 3");
    EXPECT_EQ(page->findChild<QWidget *>("ranking_row_4")->findChild<QLabel *>("ranking_position")->text(), "4");
    auto *chip = page->findChild<QLabel *>("social_users_chip");
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), "1.2k users");
    EXPECT_TRUE(page->findChild<QPushButton *>("social_notifications"));
    saveScreenshot(root.get(), "social_home_en_1389");

    root->setLocale(QLocale(QLocale::Polish));
    pump(30);
    EXPECT_EQ(page->findChild<QWidget *>("ranking_row_3")->findChild<QLabel *>("ranking_name")->text(), "Użytkownik");
    EXPECT_EQ(page->findChild<QWidget *>("ranking_row_2")->findChild<QLabel *>("ranking_name")->text(), "ja (Ty)");
    EXPECT_EQ(page->findChild<QLabel *>("social_users_chip")->text(), "1.2k użytkowników");
    saveScreenshot(root.get(), "social_home_pl_1389");
}

TEST_F(SocialHomePageTest, TheUsersChipHidesWhileTheCountIsZeroAndTheFallbackCountsLiveRows) {
    const struct {
        std::optional<QJsonValue> answer;
        QJsonArray accounts;
        int count;
    } cases[] = {{QJsonValue(0), {}, 0},
                 {QJsonValue(QJsonArray{QJsonObject{{"total_count", 42}}}), {}, 42},
                 {QJsonValue(QJsonArray{QJsonObject{{"users", 42}}}), {}, 0},
                 {QJsonValue(QJsonArray{}), {}, 0},
                 {QJsonValue(QStringLiteral("many")), {}, 0},
                 {std::nullopt,
                  QJsonArray{QJsonObject{{"id", "a"}, {"deleted_at", QJsonValue::Null}},
                             QJsonObject{{"id", "b"}, {"deleted_at", "2026-01-01T00:00:00Z"}}},
                  1}};
    for (const auto &c : cases) {
        backend.totalUsers = c.answer;
        backend.accountRows = c.accounts;
        open();
        EXPECT_EQ(page->totalUsers(), c.count);
        EXPECT_EQ(page->findChild<QLabel *>("social_users_chip") != nullptr, c.count > 0);
    }
    backend.ranking = QJsonArray();
    open();
    EXPECT_TRUE(page->findChild<QLabel *>("ranking_empty"));
}

// No answer is no empty ranking: the card says the server cannot be reached, and the ranking
// comes once the server answers again.
TEST_F(SocialHomePageTest, WithTheServerGoneTheRankingSaysSoAndFillsItselfWhenItIsBack) {
    signIn();
    backend.down = true;
    for (const char *language : {"pl", "en"}) {
        open(QSize(1389, 900), language);
        EXPECT_TRUE(page->isRankingUnreachable());
        EXPECT_EQ(page->findChild<QLabel *>("ranking_empty"), nullptr) << "not \"no ranking\"";
        auto *notice = page->findChild<ServerUnreachableNotice *>("ranking_unreachable");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), ServerUnreachableNotice::message(QString(language) == "pl"));
        // The side column is narrow: the retry goes under the text, which keeps the width.
        auto *words = notice->findChild<QLabel *>("server_unreachable_text");
        auto *retry = notice->findChild<QPushButton *>("server_unreachable_retry");
        ASSERT_TRUE(words && retry);
        EXPECT_LT(notice->width(), ServerUnreachableNotice::narrowWidth);
        EXPECT_GE(retry->geometry().top(), words->geometry().bottom());
        saveScreenshot(root.get(), QStringLiteral("social_ranking_unreachable_") + language);
    }
    backend.down = false;
    supabase::Reachability::instance().record(true); // another read got its answer
    ASSERT_TRUE(
        waitUntil([&] { return !page->isRankingUnreachable() && page->findChild<QWidget *>("ranking_row_1"); }));
    EXPECT_EQ(page->findChild<ServerUnreachableNotice *>("ranking_unreachable"), nullptr);
}

TEST_F(SocialHomePageTest, CardsStandTwoPerRowOnlyAbove600Pixels) {
    signIn();
    for (const char *language : {"en", "pl"}) {
        open(QSize(1100, 800), language);
        auto *rooms = page->findChild<QWidget *>("rooms_grid");
        ASSERT_TRUE(rooms);
        for (int width : {600, 601}) {
            // The page's width less what lies beside the grid.
            const int besides = root->width() - rooms->width();
            root->resize(width + besides, 800);
            pump(30);
            ASSERT_EQ(rooms->width(), width);
            const int columns = width > 600 ? 2 : 1;
            EXPECT_EQ(gridColumns("rooms_grid"), columns) << width;
            EXPECT_EQ(gridColumns("traders_grid"), columns) << width;
            saveScreenshot(root.get(), QStringLiteral("social_home_%1_column_%2").arg(language).arg(width));
        }
        // Three traders in two columns: the third stands alone at half the width.
        auto *first = page->findChild<QWidget *>("trader_card_trader_velko");
        auto *third = page->findChild<QWidget *>("trader_card_trader_ai");
        EXPECT_GT(third->y(), first->y());
        EXPECT_EQ(third->width(), first->width());
    }
}

TEST_F(SocialHomePageTest, ATraderScrollGivesUpAfterEightAttemptsAndARisingFlagTriesAgain) {
    // Never shown: the traders are never laid out.
    int answered = 0;
    auto *hidden = new SocialHomePage(true, [&] { ++answered; });
    std::unique_ptr<QWidget> holder(hidden);
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }, 2000));
    EXPECT_EQ(hidden->scrollAttempts(), SocialHomePage::maxScrollAttempts);
    pump(SocialHomePage::secondScrollMs + 150);
    EXPECT_EQ(answered, 1) << "the call after 520 ms finds the request answered";

    hidden->setOpenTradingRooms(true); // not rising: nothing
    pump(50);
    EXPECT_EQ(answered, 1);
    hidden->setOpenTradingRooms(false);
    hidden->setOpenTradingRooms(true);
    EXPECT_EQ(hidden->scrollAttempts(), 0);
    ASSERT_TRUE(waitUntil([&] { return answered == 2; }, 2000));
    pump(SocialHomePage::secondScrollMs + 150);
    EXPECT_EQ(answered, 2);
}

TEST_F(SocialHomePageTest, ARequestBringsTheTradersIntoViewAndIsAnsweredOnce) {
    int answered = 0;
    open(QSize(1389, 420), "en", true, [&] { ++answered; });
    ASSERT_TRUE(waitUntil([&] { return answered == 1; }, 2000));
    QScrollArea *scroll = page->mainScroll();
    auto *traders = page->findChild<QWidget *>("social_trading_rooms");
    ASSERT_TRUE(traders);
    const int expected = int(SocialHomePage::scrollAlignment * scroll->viewport()->height());
    const auto top = [&] {
        return traders->mapTo(scroll->viewport(), QPoint(0, 0)).y();
    };
    // The scroll is animated: on a busy machine it ends later than its duration.
    EXPECT_TRUE(waitUntil(
        [&] {
            return scroll->verticalScrollBar()->value() == scroll->verticalScrollBar()->maximum() ||
                   std::abs(top() - expected) <= 1;
        },
        5000))
        << "the traders' top stands at " << top() << ", not " << expected;
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    pump(SocialHomePage::secondScrollMs);
    EXPECT_EQ(answered, 1);
    saveScreenshot(root.get(), "social_home_en_traders");
}

TEST_F(SocialHomePageTest, TheNotificationsChipOpensTheSwitches) {
    signIn();
    open();
    page->findChild<QPushButton *>("social_notifications")->click();
    ASSERT_TRUE(waitUntil([&] { return root->findChild<ChatNotificationsModal *>() != nullptr; }));
    auto *modal = root->findChild<ChatNotificationsModal *>();
    ASSERT_TRUE(waitUntil([&] { return !modal->isLoading(); }));
    pump(30);
    EXPECT_LE(modal->width(), ChatNotificationsModal::maxWidth);
    EXPECT_LE(modal->height(), ChatNotificationsModal::maxHeight);
    saveScreenshot(root.get(), "social_home_en_notifications");
}
