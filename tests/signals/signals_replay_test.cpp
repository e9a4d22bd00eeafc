// The trading-room replays of the signals tab and of the history page over a scripted back end on
// 127.0.0.1 that serves chat_messages_v rooms page by page (its filters applied as the real view
// would), and the history replay's grouping rules. Screenshots of the signals tab's replay (a
// trader's room and the AI persona's) and of the history page on each slot and in its error state.
#include "core/clock.h"
#include "features/chat/chat_display_list.h"
#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/telegram_message_menu.h"
#include "features/signals/ai_persona_bubble.h"
#include "features/signals/desk_chat_view.h"
#include "features/signals/free_signals_history_screen.h"
#include "features/signals/history_replay_view.h"
#include "features/signals/replay_display_list.h"
#include "features/signals/signals_screen.h"
#include "features/signals/trading_room_replay.h"

#include "features/chat/watermarked_image.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/delayed_proof_service.h"
#include "services/signals_service.h"
#include "services/timezone_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "toolkit/pull_to_refresh.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString velkoPl = QStringLiteral("b2c3d4e5-6789-0abc-def1-234567890abc");
const QString brastPl = QStringLiteral("a1b2c3d4-5678-9abc-def0-123456789abc");
const QString aiPl = QStringLiteral("c4d5e6f7-8901-2abc-def3-456789012abc");
const QString trader = QStringLiteral("7e1c0000-0000-4000-8000-00000000d003");
const QString member = QStringLiteral("b0b00000-0000-4000-8000-00000000d002");

QJsonObject messageRow(const QString &room, int n, const QDateTime &at, const QString &sender = trader,
                       const QString &body = {}) {
    return QJsonObject{{"id", QStringLiteral("0c000000-0000-4000-8000-%1").arg(n, 12, 10, QChar('0'))},
                       {"chat_id", room},
                       {"sender_user_id", sender},
                       {"sender_display_name", sender == trader ? "Velko" : "piotr_fx"},
                       {"body", body.isEmpty() ? QStringLiteral("XAUUSD: aktualizacja #%1").arg(n) : body},
                       {"created_at", at.toUTC().toString(Qt::ISODateWithMs)}};
}

// Rooms of rows, each served newest first under the view's filters.
class ReplayServer {
public:
    ReplayServer() {
        server.setHandler([this](const Request &r) { return answer(r); });
    }
    // `count` messages of one sender, an hour apart, the newest two days ago.
    void fill(const QString &room, int count, int firstNumber = 1) {
        const QDateTime newest = QDateTime::currentDateTimeUtc().addDays(-2);
        for (int i = 0; i < count; ++i)
            rooms[room].append(messageRow(room, firstNumber + i, newest.addSecs(-3600 * i)));
    }
    Reply answer(const Request &r) {
        if (r.path() != "/rest/v1/chat_messages_v")
            return FakeHttpServer::jsonValue(200, QJsonArray());
        const QString room = r.query("chat_id").mid(3);
        const QDateTime before = QDateTime::fromString(r.query("created_at").mid(3), Qt::ISODateWithMs);
        const int limit = r.query("limit").toInt();
        ++reads[room];
        if (failingRooms.contains(room))
            return FakeHttpServer::jsonValue(500, QJsonObject{{"code", "XX000"}, {"message", "the disk is full"}});
        QList<QJsonObject> rows = rooms.value(room);
        std::sort(rows.begin(), rows.end(), [](const QJsonObject &a, const QJsonObject &b) {
            return a.value("created_at").toString() > b.value("created_at").toString();
        });
        QJsonArray out;
        for (const QJsonObject &row : rows) {
            if (out.size() == limit)
                break;
            if (QDateTime::fromString(row.value("created_at").toString(), Qt::ISODateWithMs) < before)
                out.append(row);
        }
        Reply reply = FakeHttpServer::jsonValue(200, out);
        reply.delayMs = delays.value(room, 0);
        return reply;
    }

    FakeHttpServer server;
    QHash<QString, QList<QJsonObject>> rooms;
    QHash<QString, int> delays;
    QHash<QString, int> reads;
    QSet<QString> failingRooms;
};

class Replays : public ::testing::Test {
protected:
    void SetUp() override {
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(backend.server.url().toString(QUrl::StripTrailingSlash),
                                           "anon-key-of-the-test", options));
    }
    void TearDown() override {
        root.reset();
        Clock::setForTesting(nullptr);
        TimezoneService::resetForTesting();
        SupabaseClient::dispose();
    }

    QStringList ids(const QList<ChatMessage> &messages) const {
        QStringList out;
        for (const ChatMessage &m : messages)
            out.append(m.id);
        return out;
    }
    QStringList requestedCursors(const QString &room) const {
        QStringList out;
        for (const Request &r : backend.server.requests())
            if (r.path() == "/rest/v1/chat_messages_v" && r.query("chat_id") == "eq." + room)
                out.append(r.query("created_at").mid(3));
        return out;
    }

    QWidget *window(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1180, 780);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        root->show();
        return root.get();
    }

    testing_support::TemporaryPreferences prefs;
    ReplayServer backend;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
};

} // namespace

// --- paging and the overlap guard -------------------------------------------------------------------

TEST_F(Replays, PagesOfFiftyKeepPagingFromTheOldestShownMessageAndAShortPageEndsIt) {
    backend.fill(velkoPl, 99); // 50 + 49
    TradingRoomReplay replay;
    replay.select(QStringLiteral("velko"), velkoPl);
    runTask(replay.loadFirstPage());
    ASSERT_EQ(replay.messages().size(), 50);
    EXPECT_TRUE(replay.hasMore()) << "a full page of 50";
    EXPECT_FALSE(replay.isLoading());
    const ChatMessage oldest = replay.messages().last();

    runTask(replay.loadOlderPage());
    const QStringList cursors = requestedCursors(velkoPl);
    ASSERT_EQ(cursors.size(), 2);
    // The first page asks below the cut-off a day ago; the next one below the oldest shown message, in UTC.
    const QDateTime cutoff = QDateTime::fromString(cursors.at(0), Qt::ISODateWithMs);
    EXPECT_NEAR(double(cutoff.secsTo(QDateTime::currentDateTimeUtc())), 86400.0, 60.0);
    EXPECT_EQ(cursors.at(1), oldest.createdAt.toUTC().toString(Qt::ISODateWithMs));

    ASSERT_EQ(replay.messages().size(), 99);
    EXPECT_FALSE(replay.hasMore()) << "49 messages end the paging";
    const QStringList all = ids(replay.messages());
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 99) << "no message twice";
    EXPECT_TRUE(std::is_sorted(replay.messages().cbegin(), replay.messages().cend(),
                               [](const ChatMessage &a, const ChatMessage &b) { return a.createdAt > b.createdAt; }))
        << "newest first, older pages at the end";

    runTask(replay.loadOlderPage());
    EXPECT_EQ(backend.reads.value(velkoPl), 2) << "nothing more is asked after a short page";
}

TEST_F(Replays, TheHasMoreRuleAtThePageEdge) {
    const struct {
        qsizetype length;
        bool more;
    } cases[] = {{0, false}, {49, false}, {50, true}};
    for (const auto &c : cases)
        EXPECT_EQ(TradingRoomReplay::pageHasMore(c.length), c.more) << c.length;
}

TEST_F(Replays, AnAnswerForARoomNoLongerChosenIsDroppedAndADoubleScrollEndAppendsOnce) {
    backend.fill(velkoPl, 120);
    backend.fill(brastPl, 3, 500);
    backend.delays[velkoPl] = 300;
    TradingRoomReplay replay;
    int changes = 0;
    QObject::connect(&replay, &TradingRoomReplay::changed, [&] { ++changes; });

    // The first trader's page is slow; the second trader is chosen before it comes back.
    replay.select(QStringLiteral("velko"), velkoPl);
    QCoro::Task<> slow = replay.loadFirstPage();
    replay.select(QStringLiteral("brast"), brastPl);
    runTask(replay.loadFirstPage());
    runTask(std::move(slow));
    EXPECT_EQ(replay.selected(), QStringLiteral("brast"));
    ASSERT_EQ(replay.messages().size(), 3);
    for (const ChatMessage &m : replay.messages())
        EXPECT_EQ(m.chatId, brastPl) << "the slow room's page never shows";
    EXPECT_FALSE(replay.isLoading());

    // A room chosen, then none: its page is dropped too and the messages stay unseen as they were.
    replay.select(QStringLiteral("velko"), velkoPl);
    QCoro::Task<> dropped = replay.loadFirstPage();
    replay.select(std::nullopt);
    runTask(std::move(dropped));
    EXPECT_TRUE(replay.messages().isEmpty());
    EXPECT_FALSE(replay.isLoading());

    // Two scroll ends while the older page is on its way: one read, one append.
    backend.delays[velkoPl] = 0;
    replay.select(QStringLiteral("velko"), velkoPl);
    runTask(replay.loadFirstPage());
    ASSERT_EQ(replay.messages().size(), 50);
    backend.delays[velkoPl] = 200;
    const int readsBefore = backend.reads.value(velkoPl);
    QCoro::Task<> first = replay.loadOlderPage();
    EXPECT_TRUE(replay.isLoadingOlder());
    QCoro::Task<> second = replay.loadOlderPage();
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(backend.reads.value(velkoPl), readsBefore + 1);
    ASSERT_EQ(replay.messages().size(), 100);
    const QStringList all = ids(replay.messages());
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 100);

    // An older page on its way when another room is chosen is not appended to the new room.
    QCoro::Task<> late = replay.loadOlderPage();
    replay.select(QStringLiteral("brast"), brastPl);
    runTask(replay.loadFirstPage());
    runTask(std::move(late));
    ASSERT_EQ(replay.messages().size(), 3);
    EXPECT_FALSE(replay.isLoadingOlder());
    EXPECT_GT(changes, 0);
}

TEST_F(Replays, AFailedFirstPageKeepsItsTextAndAFailedOlderPageChangesNothing) {
    backend.fill(velkoPl, 60);
    TradingRoomReplay replay;
    replay.select(QStringLiteral("velko"), velkoPl);
    runTask(replay.loadFirstPage());
    ASSERT_EQ(replay.messages().size(), 50);
    backend.failingRooms.insert(velkoPl);
    runTask(replay.loadOlderPage());
    EXPECT_EQ(replay.messages().size(), 50);
    EXPECT_TRUE(replay.hasMore());
    EXPECT_FALSE(replay.isLoadingOlder()) << "the next scroll end may ask again";
    EXPECT_FALSE(replay.error().has_value());

    runTask(replay.loadFirstPage());
    EXPECT_TRUE(replay.messages().isEmpty());
    ASSERT_TRUE(replay.error().has_value());
    EXPECT_TRUE(replay.error()->contains("the disk is full")) << replay.error()->toStdString();
    EXPECT_FALSE(replay.isLoading());
}

// --- the history replay's grouping ------------------------------------------------------------------

namespace {

ChatMessage at(const QString &id, const QDateTime &time, const QString &sender = trader,
               std::optional<QString> replyTo = std::nullopt) {
    ChatMessage m;
    m.id = id;
    m.chatId = velkoPl;
    m.senderUserId = sender;
    m.body = id;
    m.createdAt = time;
    m.replyToMessageId = replyTo;
    return m;
}

QString shape(const QList<ChatDisplayItem> &items) {
    QStringList parts;
    for (const ChatDisplayItem &item : items) {
        if (item.kind == ChatDisplayItem::Kind::DayLabel) {
            parts.append("[" + item.label + "]");
            continue;
        }
        QStringList ids;
        for (const ChatMessage &m : item.messages)
            ids.append(m.id);
        parts.append(ids.join('+'));
    }
    return parts.join(' ');
}

ReplayDisplayList::Clock fixedClock(QDate today) {
    return {today, QTimeZone("Europe/Warsaw"), [](const QDateTime &t) {
                return t.toTimeZone(QTimeZone("Europe/Warsaw"));
            }};
}

} // namespace

TEST(ReplayGrouping, RunsBreakOnlyOnAGapOfFiveMinutesOrAReplyAndHaveNoSpanLimit) {
    const S &s = S::forLanguage(QStringLiteral("pl"));
    const QDate today(2026, 12, 16);
    const QDateTime ten(today, QTime(10, 0), QTimeZone("Europe/Warsaw"));
    const struct {
        const char *what;
        QList<ChatMessage> messages;
        QString shape; // newest first
    } cases[] = {
        {"10:00, 10:04:59 and 10:10 give a pair and a single",
         {at("a", ten), at("b", ten.addSecs(299)), at("c", ten.addSecs(600))},
         "c a+b"},
        {"exactly 300 s breaks", {at("a", ten), at("b", ten.addSecs(300))}, "b a"},
        {"a run 4 min apart spans 12 min in one group",
         {at("a", ten), at("b", ten.addSecs(240)), at("c", ten.addSecs(480)), at("d", ten.addSecs(720))},
         "a+b+c+d"},
        {"a reply stands alone and ends the group before it",
         {at("a", ten), at("b", ten.addSecs(60)), at("r", ten.addSecs(120), trader, QStringLiteral("a")),
          at("d", ten.addSecs(180))},
         "d r a+b"},
        {"an empty reply target does not count", {at("a", ten), at("b", ten.addSecs(60), trader, QString())}, "a+b"},
        {"another sender breaks", {at("a", ten), at("b", ten.addSecs(60), member)}, "b a"},
        {"any order in, oldest first within a group", {at("b", ten.addSecs(60)), at("a", ten)}, "a+b"},
        {"nothing in, nothing out", {}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shape(ReplayDisplayList::build(c.messages, fixedClock(today), QLocale(QLocale::Polish), s)), c.shape)
            << c.what;

    // The room page's own rule keeps its span limit on the same run.
    const QList<ChatMessage> run = {at("a", ten), at("b", ten.addSecs(240)), at("c", ten.addSecs(480))};
    EXPECT_EQ(shape(ChatDisplayList::build(run, s, today, fixedClock(today).toLocal)), "c a+b");
}

TEST(ReplayGrouping, DayLabelsInTheLanguagesLocaleWithYesterdayFromTodaysMidnightLessADay) {
    const S &pl = S::forLanguage(QStringLiteral("pl"));
    const S &en = S::forLanguage(QStringLiteral("en"));
    const QTimeZone warsaw("Europe/Warsaw");
    const QDate today(2026, 12, 16);
    const QList<ChatMessage> days = {at("today", QDateTime(today, QTime(9, 0), warsaw)),
                                     at("yesterday", QDateTime(today.addDays(-1), QTime(9, 0), warsaw)),
                                     at("older", QDateTime(today.addDays(-3), QTime(9, 0), warsaw))};
    EXPECT_EQ(shape(ReplayDisplayList::build(days, fixedClock(today), QLocale(QLocale::Polish), pl)),
              "today yesterday [Wczoraj] older [13 gru 2026]")
        << "no label for today; newest first, so a label follows its day (it is drawn above it)";
    EXPECT_EQ(shape(ReplayDisplayList::build(days, fixedClock(today), QLocale(QLocale::English), en)),
              "today yesterday [Yesterday] older [13 Dec 2026]");

    // The day after the clocks go forward, today's midnight less 86,400 s falls on the day before
    // yesterday: that day is "yesterday" here, while the room page's rule keeps the calendar's.
    const QDate afterSpringForward(2026, 3, 30);
    const ReplayDisplayList::Clock clock = fixedClock(afterSpringForward);
    EXPECT_EQ(ReplayDisplayList::formatDaySeparatorText(QDate(2026, 3, 28), clock, QLocale(QLocale::Polish), pl),
              "Wczoraj");
    EXPECT_EQ(ReplayDisplayList::formatDaySeparatorText(QDate(2026, 3, 29), clock, QLocale(QLocale::Polish), pl),
              "29 mar 2026");
    EXPECT_EQ(ChatDisplayList::formatDaySeparator(QDate(2026, 3, 29), afterSpringForward, pl), "Wczoraj");

    // A time without a zone is taken as it stands; an instant goes to the user's zone first.
    const QDateTime lateUtc(QDate(2026, 12, 15), QTime(23, 30), Qt::UTC); // 00:30 in Warsaw
    EXPECT_EQ(shape(ReplayDisplayList::build({at("x", lateUtc)}, fixedClock(today), QLocale(QLocale::Polish), pl)),
              "x");
    const QDateTime lateLocal(QDate(2026, 12, 15), QTime(23, 30));
    EXPECT_EQ(shape(ReplayDisplayList::build({at("x", lateLocal)}, fixedClock(today), QLocale(QLocale::Polish), pl)),
              "x [Wczoraj]");
}

TEST(ReplayGrouping, ThePatternIsTheSameOnEveryPaint) {
    const QImage first = historyReplayPattern(QSize(300, 200));
    const QImage other = historyReplayPattern(QSize(310, 200)); // another size drops the cached image
    const QImage again = historyReplayPattern(QSize(300, 200));
    EXPECT_EQ(first, again);
    EXPECT_EQ(other.size(), QSize(310, 200));
    EXPECT_EQ(first.copy(0, 0, 300, 200), other.copy(0, 0, 300, 200)) << "the grid starts at the same cells";
}

// --- the persona bubble -----------------------------------------------------------------------------

TEST_F(Replays, ThePersonaBubbleShowsTheDevicesTimeAndAFailedPictureTakesNoSpace) {
    runTask(TimezoneService::initialize());
    runTask(TimezoneService::setSelectedTimezone(QStringLiteral("Asia/Tokyo")));
    ChatMessage m = at("p", QDateTime(QDate(2026, 12, 10), QTime(8, 5), Qt::UTC));
    m.isEdited = true;
    EXPECT_EQ(AiPersonaBubble::timeText(m), m.createdAt.toLocalTime().toString("HH:mm") + "  (edytowane)")
        << "the device's time, not the chosen zone's";
    m.isEdited = false;
    const QDateTime local(QDate(2026, 12, 10), QTime(8, 5));
    m.createdAt = local;
    EXPECT_EQ(AiPersonaBubble::timeText(m), "08:05");

    QWidget *host = window("pl");
    AiPersonaBubble plain(m, host);
    m.imageUrl = QStringLiteral("file:///nowhere/chart.png"); // fails at once
    AiPersonaBubble broken(m, host);
    ASSERT_NE(broken.image(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return broken.image()->image()->state() == NetworkImage::State::Failed; }));
    EXPECT_FALSE(broken.image()->isVisibleTo(&broken));
    EXPECT_EQ(broken.heightForWidth(600), plain.heightForWidth(600));
}

// --- the signals tab --------------------------------------------------------------------------------

TEST_F(Replays, TheSignalsTabShowsEachChannelsDelayedRoomAndTheTableAgain) {
    // Served from the same fake: the sign-in and the (empty) signal tables.
    backend.server.setHandler([this](const Request &r) {
        if (r.path() == "/auth/v1/token")
            return FakeHttpServer::jsonValue(
                200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                 {"refresh_token", "refresh-token-of-the-test"},
                                 {"token_type", "bearer"},
                                 {"expires_in", 3600},
                                 {"user", QJsonObject{{"id", "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f"},
                                                      {"email", "ann@example.com"}}}});
        return backend.answer(r);
    });
    StreamController<SignalsService::ActiveRows> active(true);
    SignalsService::setSource([&] { return active.stream(); });
    runTask(SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw"));
    backend.fill(velkoPl, 55);
    const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
    backend.rooms[aiPl] = {
        messageRow(aiPl, 900, old, trader,
                   "Orvanta AI: sentyment na złocie pozytywny. Zmienność spada przed danymi z USA."),
        messageRow(aiPl, 901, old.addSecs(-600), member, "Czy to dotyczy też srebra?"),
    };

    QWidget *host = window("pl");
    auto *screen = new SignalsScreen(host);
    screen->resize(host->size());
    screen->show();
    ASSERT_TRUE(
        waitUntil([&] { return screen->closedLoaded() && screen->findChild<QPushButton *>("signals_channel_velko"); }));
    auto *velko = screen->findChild<QPushButton *>("signals_channel_velko");
    auto *table = screen->findChild<QPushButton *>("signals_channel_table");
    ASSERT_TRUE(table && table->isChecked()) << "\"Sygnały\" is chosen at first";
    EXPECT_EQ(table->text(), "Sygnały");
    EXPECT_FALSE(screen->findChild<QWidget *>("signals_delay_tag")->isVisible());

    QTest::mouseClick(velko, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->deskChatView()->view() == DeskChatView::View::Messages; }));
    EXPECT_TRUE(screen->deskChatView()->isVisible());
    EXPECT_TRUE(velko->isChecked());
    EXPECT_FALSE(table->isChecked());
    EXPECT_TRUE(screen->findChild<QWidget *>("signals_delay_tag")->isVisible());
    EXPECT_EQ(screen->replay()->messages().size(), 50);
    ChatMessageList *list = screen->deskChatView()->messageList();
    pump(100);
    ASSERT_TRUE(waitUntil([&] { return list->rowWidget(0) != nullptr; }));
    auto *bubble = qobject_cast<ChatMessageBubble *>(list->rowWidget(0));
    ASSERT_NE(bubble, nullptr) << "a trader's room in the chat bubble";
    EXPECT_EQ(bubble->message().id, screen->replay()->messages().first().id) << "the newest at the bottom";
    saveScreenshot(host, "signals_replay_velko");

    // Tapping the chosen chip again reads nothing.
    const int reads = backend.reads.value(velkoPl);
    QTest::mouseClick(velko, Qt::LeftButton);
    pump(100);
    EXPECT_EQ(backend.reads.value(velkoPl), reads);
    EXPECT_TRUE(velko->isChecked());

    // Scrolling to the oldest end reads the page before it.
    list->jumpTo(list->maxOffset());
    ASSERT_TRUE(waitUntil([&] { return screen->replay()->messages().size() == 55; }));
    EXPECT_FALSE(screen->replay()->hasMore());

    // The persona's room: every message in its own bubble, the member's too.
    QTest::mouseClick(screen->findChild<QPushButton *>("signals_channel_orvanta"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return screen->deskChatView()->view() == DeskChatView::View::Messages && list->rowWidget(1) != nullptr;
    }));
    EXPECT_NE(qobject_cast<AiPersonaBubble *>(list->rowWidget(0)), nullptr);
    EXPECT_NE(qobject_cast<AiPersonaBubble *>(list->rowWidget(1)), nullptr) << "another sender's message too";
    saveScreenshot(host, "signals_replay_orvanta");

    // A room with nothing older than a day.
    QTest::mouseClick(screen->findChild<QPushButton *>("signals_channel_brast"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->deskChatView()->view() == DeskChatView::View::Empty; }));
    EXPECT_EQ(screen->findChild<QLabel *>("desk_chat_empty_text")->text(), "Brak wiadomości");
    saveScreenshot(host, "signals_replay_empty");

    // The choice survives the Active tab, where the row and the replay are hidden.
    screen->selectTab(SignalsScreen::Active);
    pump(50);
    EXPECT_FALSE(screen->deskChatView()->isVisible());
    EXPECT_FALSE(screen->findChild<QWidget *>("signals_channel_row")->isVisible());
    screen->selectTab(SignalsScreen::History);
    pump(50);
    EXPECT_TRUE(screen->deskChatView()->isVisible());
    EXPECT_EQ(screen->selectedChannel(), QStringLiteral("brast"));

    QTest::mouseClick(table, Qt::LeftButton);
    pump(50);
    EXPECT_FALSE(screen->deskChatView()->isVisible());
    EXPECT_NE(screen->findChild<QWidget *>("signals_empty"), nullptr) << "the (empty) table again";
    SignalsService::resetSource();
}

// --- the history page -------------------------------------------------------------------------------

TEST_F(Replays, TheHistoryPagesSlotsShowReadOnlyGroupedReplaysAndFreeLeavesTheListUntouched) {
    // The replay's clock stands late in the day, so that yesterday's 10:00 is past the 24 h delay
    // whenever the test runs (before 10:00 it would still be held back); it keeps moving.
    const qint64 shift =
        QDateTime(QDate::currentDate(), QTime(23, 59)).toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
    Clock::setForTesting([shift] { return QDateTime::currentMSecsSinceEpoch() + shift; });
    const QDateTime day = QDateTime(QDate::currentDate().addDays(-3), QTime(10, 0));
    backend.rooms[velkoPl] = {
        messageRow(velkoPl, 1, day, trader, "XAUUSD: plan na tydzień — strefa popytu pod ceną."),
        messageRow(velkoPl, 2, day.addSecs(120), trader, "Czekamy na reakcję na 2320."),
        messageRow(velkoPl, 3, day.addSecs(200), trader, "SL pod dołkiem z piątku."),
        messageRow(velkoPl, 4, day.addSecs(3600), member, "Dzięki, wchodzę z połową pozycji."),
        messageRow(velkoPl, 5, day.addDays(1).addSecs(1800), trader, "Pierwszy cel osiągnięty, SL na wejście."),
        messageRow(velkoPl, 6, day.addDays(2), trader, "Zamykamy resztę na +45 pips."),
    };
    backend.rooms[aiPl] = {messageRow(aiPl, 20, day, trader, "Orvanta AI: sentyment na złocie pozytywny."),
                           messageRow(aiPl, 21, day.addSecs(60), trader, "Zmienność spada przed danymi z USA.")};
    backend.failingRooms.insert(brastPl);

    QWidget *host = window("pl");
    auto *screen = new FreeSignalsHistoryScreen(host);
    screen->resize(host->size());
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    const FreeSignalsHistoryScreen::View listView = screen->view();
    auto *views = screen->findChild<QStackedWidget *>("history_views");
    ASSERT_NE(views, nullptr);
    QWidget *listPage = views->currentWidget();
    auto *free = screen->findChild<QPushButton *>("history_slot_free");
    auto *velko = screen->findChild<QPushButton *>("history_slot_velko");
    ASSERT_TRUE(free && velko);
    EXPECT_TRUE(free->isChecked()) << "FREE is chosen while no slot is";

    QTest::mouseClick(velko, Qt::LeftButton);
    HistoryReplayView *view = screen->replayView();
    ASSERT_TRUE(waitUntil([&] { return view->view() == HistoryReplayView::View::Messages; }));
    EXPECT_TRUE(velko->isChecked());
    EXPECT_FALSE(free->isChecked());
    ChatMessageList *list = view->messageList();
    pump(100);
    QStringList labels;
    for (const ChatDisplayItem &item : list->items())
        if (item.kind == ChatDisplayItem::Kind::DayLabel)
            labels.append(item.label);
    EXPECT_EQ(labels.size(), 3) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains("Wczoraj"));
    EXPECT_EQ(std::count_if(list->items().cbegin(), list->items().cend(),
                            [](const ChatDisplayItem &i) { return i.kind == ChatDisplayItem::Kind::Group; }),
              1)
        << "the trader's three messages";
    EXPECT_EQ(screen->findChild<QLabel *>("history_replay_notice")->text(), "Chat odtwarzany z 24h opóźnieniem");
    saveScreenshot(host, "history_replay_velko");

    // No pointer input reaches a bubble: a long press opens no menu.
    QWidget *row = nullptr;
    for (qsizetype i = 0; i < list->items().size() && !row; ++i)
        if (list->items().at(i).kind != ChatDisplayItem::Kind::DayLabel)
            row = list->rowWidget(i);
    ASSERT_NE(row, nullptr);
    auto *bubble = row->findChild<ChatMessageBubble *>();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QPoint centre = bubble->box()->mapTo(list->viewport(), bubble->box()->rect().center());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, centre);
    pump(700);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(host->findChild<TelegramMessageMenu *>(), nullptr);

    // The chosen slot again reads its first page again; so does a pull.
    const int reads = backend.reads.value(velkoPl);
    QTest::mouseClick(velko, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return backend.reads.value(velkoPl) == reads + 1 && !screen->replay()->isLoading(); }));
    view->pullToRefresh()->refresh();
    ASSERT_TRUE(waitUntil([&] { return backend.reads.value(velkoPl) == reads + 2 && !screen->replay()->isLoading(); }));

    // The persona's slot: the bubbles in the persona's form.
    QTest::mouseClick(screen->findChild<QPushButton *>("history_slot_orvanta"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->view() == HistoryReplayView::View::Messages && list->rowWidget(0); }));
    pump(100);
    QStringList badges;
    for (ChatMessageBubble *b : list->findChildren<ChatMessageBubble *>())
        badges += b->badgeTexts();
    EXPECT_TRUE(badges.contains("🤖 AI")) << badges.join(", ").toStdString();
    saveScreenshot(host, "history_replay_orvanta");

    // A failed first page: its text and "Try again".
    QTest::mouseClick(screen->findChild<QPushButton *>("history_slot_brast"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->view() == HistoryReplayView::View::Error; }));
    EXPECT_TRUE(screen->findChild<QLabel *>("history_replay_error_text")->text().contains("the disk is full"));
    saveScreenshot(host, "history_replay_error");
    backend.failingRooms.clear();
    QTest::mouseClick(screen->findChild<QPushButton *>("history_replay_retry"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->view() == HistoryReplayView::View::Empty; }));
    EXPECT_EQ(screen->findChild<QLabel *>("history_replay_empty_text")->text(), "Brak wiadomości w tym trading roomie");

    // FREE, twice: the list as it was left, nothing read again.
    const int signalReads = backend.server.countRequests("/rest/v1/signals");
    QTest::mouseClick(free, Qt::LeftButton);
    QTest::mouseClick(free, Qt::LeftButton);
    pump(100);
    EXPECT_TRUE(free->isChecked());
    EXPECT_FALSE(screen->selectedSlot().has_value());
    EXPECT_EQ(screen->view(), listView) << "the list as it was";
    EXPECT_EQ(views->currentWidget(), listPage);
    EXPECT_TRUE(listPage->isVisible());
    EXPECT_EQ(backend.server.countRequests("/rest/v1/signals"), signalReads);
}
