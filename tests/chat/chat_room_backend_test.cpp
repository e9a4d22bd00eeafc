// The room controller, the profile set-up wizard and the chat's images against the local back
// end: the merge rules, the first load from the cache, refreshes across wide gaps, the send path
// with its refusals and failures, the wizard's saves and errors, the bucket's and the event
// cards' server rules.

#include "chat_live.h"

#include "features/chat/chat_error.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/chat_scroll_view.h"
#include "features/chat/image_upload_service.h"
#include "features/social/profile_setup_wizard.h"
#include "features/social/profiles_repository.h"

#include "core/clock.h"
#include "core/detached.h"
#include "services/cache_service.h"
#include "supabase/storage_bucket.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/form_field.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using chat_testing::ChatLive;
using chat_testing::Member;
using supabase::BackendError;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using SendStatus = ChatRoomController::SendStatus;

namespace {

ChatMessage message(const QString &id, int minute, const QString &body = QStringLiteral("hej")) {
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("room");
    m.senderUserId = QStringLiteral("u");
    m.body = body;
    m.createdAt = QDateTime(QDate(2026, 1, 5), QTime(10, minute), Qt::UTC);
    return m;
}

QStringList ids(const QList<ChatMessage> &messages) {
    QStringList list;
    for (const ChatMessage &m : messages)
        list.append(m.id);
    return list;
}

RealtimeMessage change(const QString &op, std::optional<ChatMessage> newMessage, std::optional<ChatMessage> oldMessage,
                       const QJsonObject &raw = {}) {
    RealtimeMessage e;
    e.raw = raw;
    e.raw.insert("eventType", op);
    e.newMessage = std::move(newMessage);
    e.oldMessage = std::move(oldMessage);
    return e;
}

class FakeScroll final : public ChatScrollView {
public:
    bool isAttached() const override { return true; }
    double offset() const override { return at; }
    void animateTo(double offset, int) override {
        at = offset;
        ++moves;
    }
    double at = 0;
    int moves = 0;
};

QByteArray jpeg() {
    QImage image(64, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

QCoro::Task<> pushPage(Navigator *navigator, QWidget *page) {
    co_await navigator->push(page);
}

class ChatRoomLive : public ChatLive {
protected:
    void SetUp() override {
        ChatLive::SetUp();
        if (IsSkipped())
            return;
        // The loading minimum runs on the app's clock: each reading is a second later.
        Clock::setForTesting([this] { return fakeNow += 1000; });
        window.resize(480, 720);
        window.setLocale(QLocale(QLocale::English));
        navigator = new Navigator(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(navigator);
        page = new QWidget;
        runDetached(pushPage(navigator, page));
        window.show();
        pump(20);
    }
    void TearDown() override {
        Clock::setForTesting(nullptr);
        ChatLive::TearDown();
    }

    // A client whose back end does not answer.
    std::unique_ptr<supabase::SupabaseClient> deadClient() {
        supabase::ClientOptions options;
        options.persistSession = false;
        return runTask(supabase::SupabaseClient::create("http://127.0.0.1:9", env.anonKey, options));
    }

    // `count` messages "<prefix> <i>" a second apart from `from`, in one insert.
    void postMany(const QString &roomId, const QString &userId, const QString &prefix, int count,
                  const QDateTime &from) {
        QJsonArray rows;
        for (int i = 0; i < count; ++i)
            rows.append(QJsonObject{{"chat_id", roomId},
                                    {"user_id", userId},
                                    {"content", QString(prefix + QStringLiteral(" ") + QString::number(i))},
                                    {"created_at", from.addSecs(i).toString(Qt::ISODateWithMs)}});
        runTask(service->from("chat_messages").insert(rows).execute());
    }

    QString snackText() {
        SnackBar *bar = SnackBar::current(page);
        return bar ? bar->text() : QString();
    }

    testing_support::TemporaryPreferences prefs;
    qint64 fakeNow = QDateTime::currentMSecsSinceEpoch();
    QWidget window;
    Navigator *navigator = nullptr;
    QWidget *page = nullptr;
};

} // namespace

// --- merging -------------------------------------------------------------------------------------

TEST_F(ChatRoomLive, MergingKeepsKnownMessagesAndDeletedOnesOut) {
    Member ola = member();
    ChatRoomController room(*ola.client, QStringLiteral("room"), ola.id);
    room.mergeMessages({message("a", 1), message("b", 2)});
    EXPECT_EQ(ids(room.messages()), QStringList({"b", "a"})) << "newest first";

    ChatMessage editedA = message("a", 1, QStringLiteral("hej!"));
    editedA.isEdited = true;
    ChatMessage viewedB = message("b", 2);
    viewedB.viewsCount = 7;
    viewedB.senderDisplayName = QStringLiteral("Ola");
    room.mergeMessages({editedA, viewedB, message("c", 3)});
    EXPECT_EQ(ids(room.messages()), QStringList({"c", "b", "a"}));
    EXPECT_EQ(room.messages().at(2).body, QStringLiteral("hej!")) << "an edited body replaces";
    EXPECT_EQ(room.messages().at(1).viewsCount, 0) << "a view count alone does not";

    // A delete with its message, and one that only names the old row's id.
    room.handleRealtime(change("DELETE", std::nullopt, message("b", 2)));
    room.handleRealtime(change("delete", std::nullopt, std::nullopt, {{"old_record", QJsonObject{{"id", "c"}}}}));
    EXPECT_EQ(ids(room.messages()), QStringList({"a"}));
    EXPECT_TRUE(room.deletedIds().contains("c"));
    room.mergeMessages({message("a", 1), message("b", 2), message("c", 3), message("d", 4)});
    EXPECT_EQ(ids(room.messages()), QStringList({"d", "a"})) << "neither refresh nor stream brings them back";

    // Ids of older pages stay unknown; an insert event makes an id known.
    room.handleRealtime(change("INSERT", message("e", 5), std::nullopt));
    room.handleRealtime(change("UPDATE", message("zz", 9), std::nullopt));
    EXPECT_EQ(ids(room.messages()), QStringList({"e", "d", "a"})) << "an update of an unloaded id is ignored";
    EXPECT_TRUE(room.knownIds().contains("e"));

    // The own message's insert event may come before the send returns: one entry in the end.
    ChatMessage temp = message("temp_1", 6, QStringLiteral("moja"));
    temp.isPending = true;
    room.upsertMessage(temp);
    ChatMessage stored = message("f", 6, QStringLiteral("moja"));
    room.handleRealtime(change("INSERT", stored, std::nullopt));
    EXPECT_EQ(ids(room.messages()).mid(0, 2).size(), 2);
    room.replaceOptimistic("temp_1", stored);
    EXPECT_EQ(ids(room.messages()), QStringList({"f", "e", "d", "a"}));
    EXPECT_FALSE(room.knownIds().contains("temp_1"));

    room.mergeMessages({});
    EXPECT_TRUE(room.messages().isEmpty());
    EXPECT_TRUE(room.knownIds().isEmpty());
    EXPECT_TRUE(room.deletedIds().contains("c")) << "an empty list leaves the deleted ids";
}

TEST_F(ChatRoomLive, TheCacheIsRewrittenInItsOwnTurnForLargeMerges) {
    Member ola = member();
    const QString roomId = unique("cache-room");
    ChatRoomController room(*ola.client, roomId, ola.id);
    QList<ChatMessage> few;
    for (int i = 0; i < 49; ++i)
        few.append(message(QString("m%1").arg(i), i % 60));
    room.mergeMessages(few);
    pump(20);
    EXPECT_FALSE(CacheService::getCachedChatMessages(roomId).has_value()) << "fewer than 50 do not rewrite";
    QList<ChatMessage> many = few;
    many.append(message("m49", 59));
    room.mergeMessages(many);
    EXPECT_FALSE(CacheService::getCachedChatMessages(roomId).has_value()) << "not in the same turn";
    pump(20);
    const auto cached = CacheService::getCachedChatMessages(roomId);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->size(), 50);
    EXPECT_EQ(cached->first().value("id").toString(), QStringLiteral("m0")) << "oldest first";
}

// --- loading -------------------------------------------------------------------------------------

TEST_F(ChatRoomLive, AFailedFirstReadKeepsTheCachedRoom) {
    Member ola = member();
    const QString roomId = room();
    const QString first = post(roomId, ola.id, "z pamięci", QDateTime::currentDateTimeUtc().addSecs(-60));
    ChatRoomController online(*ola.client, roomId, ola.id);
    runTask(online.loadInitial());
    ASSERT_EQ(ids(online.messages()), QStringList({first}));
    ASSERT_TRUE(CacheService::getCachedChatMessages(roomId).has_value());

    auto dead = deadClient();
    ChatRoomController offline(*dead, roomId, ola.id);
    EXPECT_TRUE(offline.isLoading());
    runTask(offline.loadInitial());
    EXPECT_FALSE(offline.isLoading());
    EXPECT_EQ(ids(offline.messages()), QStringList({first}));
    pump(300); // the background read fails
    EXPECT_EQ(ids(offline.messages()), QStringList({first})) << "the shown list stays";
    const auto cached = CacheService::getCachedChatMessages(roomId);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->size(), 1) << "and so does the cache";

    // A copy that does not read is dropped and the room loads from the back end.
    CacheService::cacheChatMessages(roomId, {QJsonObject{{"id", 42}}});
    ChatRoomController again(*ola.client, roomId, ola.id);
    runTask(again.loadInitial());
    EXPECT_EQ(ids(again.messages()), QStringList({first}));
}

TEST_F(ChatRoomLive, ARefreshAcrossAWideGapMissesNothing) {
    Member ola = member();
    const QString roomId = room();
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < 3; ++i)
        post(roomId, ola.id, QString("stara %1").arg(i), base.addSecs(i));
    ChatRoomController room(*ola.client, roomId, ola.id);
    runTask(room.loadInitial());
    ASSERT_EQ(room.messages().size(), 3);
    // 120 messages while the reader was away: more than two pages.
    postMany(roomId, ola.id, QStringLiteral("nowa"), 120, base.addSecs(60));
    runTask(room.refreshMessages());
    EXPECT_EQ(room.messages().size(), 123);
    EXPECT_EQ(room.messages().first().body, QStringLiteral("nowa 119"));
    QSet<QString> bodies;
    for (const ChatMessage &m : room.messages())
        bodies.insert(m.body);
    EXPECT_EQ(bodies.size(), 123);
    EXPECT_TRUE(bodies.contains("nowa 0"));
}

// The refresh reads from the newest message a page of the server's showed, never from what an
// event or a send put on screen: a message whose insert event never made it (its read-back
// failed, or the channel was reconnecting) comes with the next refresh, whatever came after it.
TEST_F(ChatRoomLive, ARefreshStartsFromWhatAServerPageConfirmed) {
    Member ola = member();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        const char *what;
        // After the first load: what reaches the screen but not the server's pages; answers the
        // bodies the room must show after one refresh.
        std::function<QStringList(const QString &roomId, ChatRoomController &room)> meanwhile;
    };
    const Case cases[] = {
        {"an insert event whose read-back failed, then one that arrived",
         [&](const QString &roomId, ChatRoomController &room) {
             post(roomId, ola.id, QStringLiteral("zgubiona"), now.addSecs(-200));
             ChatMessage arrived = message(post(roomId, ola.id, QStringLiteral("doszła"), now.addSecs(-100)), 0,
                                           QStringLiteral("doszła"));
             arrived.chatId = roomId;
             arrived.createdAt = now.addSecs(-100);
             room.handleRealtime(change("INSERT", arrived, std::nullopt));
             return QStringList{"doszła", "zgubiona", "stara"};
         }},
        {"an optimistic copy stamped by a clock an hour ahead",
         [&](const QString &roomId, ChatRoomController &room) {
             ChatMessage copy = message(QStringLiteral("temp_1"), 0, QStringLiteral("w drodze"));
             copy.chatId = roomId;
             copy.createdAt = now.addSecs(3600);
             copy.isPending = true;
             room.upsertMessage(copy);
             post(roomId, ola.id, QStringLiteral("w międzyczasie"), now.addSecs(-50));
             return QStringList{"w drodze", "w międzyczasie", "stara"};
         }},
        {"two messages of one instant at the edge of a page",
         [&](const QString &roomId, ChatRoomController &) {
             // 130 messages a second apart, the 50th and 51st at one instant: the first page of the
             // gap ends between them.
             QJsonArray rows;
             QStringList bodies;
             for (int i = 0; i < 130; ++i) {
                 const QDateTime at = now.addSecs(-1000 + (i <= 49 ? i : i - 1));
                 const QString body = QStringLiteral("n %1").arg(i);
                 rows.append(QJsonObject{{"chat_id", roomId},
                                         {"user_id", ola.id},
                                         {"content", body},
                                         {"created_at", at.toString(Qt::ISODateWithMs)}});
                 bodies.prepend(body);
             }
             runTask(service->from("chat_messages").insert(rows).execute());
             bodies.append(QStringLiteral("stara"));
             return bodies;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString roomId = room();
        post(roomId, ola.id, QStringLiteral("stara"), now.addSecs(-3000));
        ChatRoomController room(*ola.client, roomId, ola.id);
        runTask(room.loadInitial());
        ASSERT_EQ(room.messages().size(), 1);
        const QStringList expected = c.meanwhile(roomId, room);
        runTask(room.refreshMessages());
        QStringList shown;
        for (const ChatMessage &m : room.messages())
            shown.append(m.body);
        QStringList missing;
        for (const QString &body : expected)
            if (!shown.contains(body))
                missing.append(body);
        EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(", ").toStdString();
        EXPECT_EQ(shown.size(), expected.size()) << "each message once";
        EXPECT_EQ(shown.first(), expected.first()) << "newest first";
    }
}

TEST_F(ChatRoomLive, AMessageDeletedElsewhereLeavesTheOpenRoomByItsKey) {
    Member ola = member();
    Member jan = member();
    const QString roomId = room();
    const QString otherRoom = room();
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QString kept = post(roomId, jan.id, QStringLiteral("zostaje"), base);
    const QString doomed = post(roomId, jan.id, QStringLiteral("do usunięcia"), base.addSecs(1));
    const QString elsewhere = post(otherRoom, jan.id, QStringLiteral("gdzie indziej"), base.addSecs(2));
    ChatRoomController room(*ola.client, roomId, ola.id);
    runTask(room.loadInitial());
    ASSERT_EQ(ids(room.messages()), QStringList({doomed, kept}));
    room.attachRealtime();
    // Posts until the channel has joined: one insert shows in the room.
    ASSERT_TRUE(waitUntil(
        [&] {
            post(roomId, jan.id, QStringLiteral("rozgrzewka"), base.addSecs(3));
            return waitUntil([&] { return room.messages().size() > 2; }, 1000);
        },
        20000));
    const qsizetype before = room.messages().size();

    // Deleted by its author on another device: the event carries the key alone.
    runTask(jan.client->from("chat_messages").remove().eq("id", elsewhere).execute());
    runTask(jan.client->from("chat_messages").remove().eq("id", doomed).execute());
    ASSERT_TRUE(waitUntil([&] { return !ids(room.messages()).contains(doomed); }, 10000));
    EXPECT_EQ(room.messages().size(), before - 1) << "a delete in another room removes nothing here";
    EXPECT_TRUE(ids(room.messages()).contains(kept));

    // A refresh does not bring it back.
    runTask(room.refreshMessages());
    EXPECT_FALSE(ids(room.messages()).contains(doomed));
}

TEST_F(ChatRoomLive, OlderPagesAndIncomingMessagesAndTheScroll) {
    Member ola = member();
    const QString roomId = room();
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    postMany(roomId, ola.id, QStringLiteral("m"), 130, base);
    ChatRoomController room(*ola.client, roomId, ola.id);
    FakeScroll scroll;
    room.setScrollView(&scroll);
    runTask(room.loadInitial());
    ASSERT_EQ(room.messages().size(), 100);
    runTask(room.loadOlderMessages());
    EXPECT_EQ(room.messages().size(), 130);
    EXPECT_EQ(room.messages().last().body, QStringLiteral("m 0"));
    EXPECT_EQ(room.knownIds().size(), 100) << "older pages stay unknown";

    scroll.at = 301;
    room.handleRealtime(change("INSERT", message("new1", 1), std::nullopt));
    pump(20);
    EXPECT_EQ(scroll.moves, 0) << "a reader far from the newest is not moved";
    scroll.at = 299;
    room.handleRealtime(change("INSERT", message("new2", 2), std::nullopt));
    pump(20);
    EXPECT_EQ(scroll.moves, 1);
}

// --- sending -------------------------------------------------------------------------------------

TEST_F(ChatRoomLive, ASendIsShownAtOnceAndStoredOnce) {
    Member ola = member(QStringLiteral("Ola"));
    const QString roomId = room();
    ChatRoomController room(*ola.client, roomId, ola.id);
    FakeScroll scroll;
    scroll.at = 900;
    room.setScrollView(&scroll);
    runTask(room.loadInitial());
    room.attachRealtime();
    pump(500);
    bool sawOptimistic = false;
    room.addListener([&] {
        for (const ChatMessage &m : room.messages())
            sawOptimistic |= m.isPending && m.senderDisplayName == QStringLiteral("You");
    });

    EXPECT_EQ(runTask(room.send(QStringLiteral("   "), page)).status, SendStatus::Skipped);
    EXPECT_TRUE(room.messages().isEmpty());
    const auto sent = runTask(room.send(QStringLiteral("  Cześć!  "), page));
    EXPECT_EQ(sent.status, SendStatus::Sent);
    EXPECT_TRUE(sawOptimistic);
    EXPECT_GE(scroll.moves, 1) << "one's own send always scrolls to the newest";
    ASSERT_EQ(room.messages().size(), 1);
    EXPECT_EQ(room.messages().first().body, QStringLiteral("Cześć!"));
    EXPECT_EQ(room.messages().first().senderDisplayName, ola.nickname);
    // The insert event arrives too; still one entry.
    pump(1500);
    EXPECT_EQ(room.messages().size(), 1);
    EXPECT_FALSE(room.messages().first().id.startsWith("temp_"));
}

// A send's key is stored once per sender: the same key again stores nothing and answers the first
// message; another member's send under the same key is that member's own; sends without a key
// are stored each time.
TEST_F(ChatRoomLive, ASendKeyIsStoredOncePerSender) {
    Member ola = member();
    Member jan = member();
    const QString roomId = room();
    ChatRepository olaChat(*ola.client);
    ChatRepository janChat(*jan.client);
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto rowsOf = [&](const Member &m) {
        return serviceRows("chat_messages", "user_id", m.id).size();
    };

    const ChatMessage first = runTask(olaChat.sendMessage(roomId, QStringLiteral("raz"), ola.id, std::nullopt, key));
    const ChatMessage again = runTask(olaChat.sendMessage(roomId, QStringLiteral("raz"), ola.id, std::nullopt, key));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.body, QStringLiteral("raz"));
    EXPECT_EQ(rowsOf(ola), 1);
    const ChatMessage image =
        runTask(olaChat.sendImageMessage(QString(), roomId, QStringLiteral("https://img.test/a.jpg"),
                                         QStringLiteral("image"), std::nullopt, ola.id, key));
    EXPECT_EQ(image.id, first.id) << "the key names the first message, whatever this one carried";
    EXPECT_EQ(rowsOf(ola), 1);

    const ChatMessage jans = runTask(janChat.sendMessage(roomId, QStringLiteral("raz"), jan.id, std::nullopt, key));
    EXPECT_NE(jans.id, first.id);
    EXPECT_EQ(jans.senderUserId, jan.id);
    EXPECT_EQ(rowsOf(jan), 1);
    EXPECT_EQ(rowsOf(ola), 1);

    const auto found = runTask(olaChat.findSent(ola.id, key));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->id, first.id);
    EXPECT_FALSE(runTask(olaChat.findSent(ola.id, QUuid::createUuid().toString(QUuid::WithoutBraces))).has_value());

    runTask(olaChat.sendMessage(roomId, QStringLiteral("bez klucza"), ola.id));
    runTask(olaChat.sendMessage(roomId, QStringLiteral("bez klucza"), ola.id));
    EXPECT_EQ(rowsOf(ola), 3);

    auto dead = deadClient();
    EXPECT_THROW(runTask(ChatRepository(*dead).findSent(ola.id, key)), ChatError) << "no answer is no \"not stored\"";
}

TEST_F(ChatRoomLive, RefusalsBeforeAnythingIsShown) {
    Member ola = member();
    const QString roomId = room();
    ChatRoomController room(*ola.client, roomId, ola.id);
    bool sawAny = false;
    room.addListener([&] { sawAny |= !room.messages().isEmpty(); });

    // A blocked account: the Polish text under the English interface.
    runTask(service->from("admin_user_blocks")
                .insert(QJsonObject{{"blocked_user_id", ola.id}, {"is_active", true}, {"block_reason", "spam"}})
                .execute());
    EXPECT_EQ(runTask(room.send(QStringLiteral("hej"), page)).status, SendStatus::Refused);
    EXPECT_EQ(snackText(), QStringLiteral("Twoje konto zostało zablokowane przez administratora.\n"
                                          "Nie możesz wysyłać wiadomości."));
    EXPECT_EQ(SnackBar::current(page)->background(), SnackBar::errorRed);
    runTask(service->from("admin_user_blocks")
                .update(QJsonObject{{"is_active", false}})
                .eq("blocked_user_id", ola.id)
                .execute());

    // A filtered text: never shown, one moderation event.
    if (!supabase::SupabaseClient::isInitialized()) {
        supabase::ClientOptions options;
        options.persistSession = false;
        runTask(supabase::SupabaseClient::initialize(env.url, env.anonKey, options));
    }
    const QString marker = unique("kurwa");
    EXPECT_EQ(runTask(room.send(QStringLiteral("ty kurwa ") + marker, page)).status, SendStatus::Refused);
    EXPECT_EQ(snackText(), QStringLiteral("Your message violates community rules and was not sent."));
    auto events = [&] {
        int n = 0;
        for (const QJsonObject &row : serviceRows("app_client_logs", "event", "moderation_event"))
            n += row.value("payload").toObject().value("message_text").toString().contains(marker);
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return events() >= 1; }, 5000));
    pump(200);
    EXPECT_EQ(events(), 1);
    EXPECT_FALSE(sawAny);

    // A member without a nickname is offered the wizard.
    Member nameless = member(QString());
    ChatRoomController newcomer(*nameless.client, roomId, nameless.id);
    EXPECT_EQ(runTask(newcomer.send(QStringLiteral("hej"), page)).status, SendStatus::Refused);
    EXPECT_EQ(snackText(), QStringLiteral("Complete your profile to chat"));
    QPushButton *action = nullptr;
    for (QPushButton *b : SnackBar::current(page)->findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Complete"))
            action = b;
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProfileSetupWizard *>(navigator->currentRoute()->page.data()); }));
    EXPECT_TRUE(newcomer.messages().isEmpty());
}

TEST_F(ChatRoomLive, AFailedSendKeepsTheRoomAndAnswersTheCaller) {
    Member ola = member();
    const QString roomId = room();
    const QString kept = post(roomId, ola.id, "było", QDateTime::currentDateTimeUtc().addSecs(-30));
    ChatRoomController room(*ola.client, roomId, ola.id);
    runTask(room.loadInitial());

    // Longer than the server stores: the write fails after the copy was shown.
    const auto result = runTask(room.send(QString(10001, u'x'), page));
    EXPECT_EQ(result.status, SendStatus::Failed);
    EXPECT_TRUE(result.error.startsWith(QStringLiteral("Błąd wysyłania wiadomości: "))) << result.error.toStdString();
    EXPECT_EQ(ids(room.messages()), QStringList({kept})) << "the room stays, without the copy";
    EXPECT_EQ(snackText(), result.error);
    EXPECT_EQ(SnackBar::current(page)->background(), SnackBar::errorRed);
    EXPECT_EQ(runTask(room.send(QStringLiteral("jeszcze raz"), page)).status, SendStatus::Sent);
    EXPECT_EQ(room.messages().size(), 2);
}

TEST_F(ChatRoomLive, TheServersRowRefusalIsWhatTheProfileHintLooksFor) {
    Member ola = member();
    Member jan = member();
    ChatRepository chat(*ola.client);
    try {
        runTask(chat.sendMessage(room(), QStringLiteral("as Jan"), jan.id));
        FAIL() << "a message in another member's name must be refused";
    } catch (const ChatError &e) {
        EXPECT_TRUE(ChatRoomController::mentionsRowSecurity(e.message())) << e.message().toStdString();
    }
    struct Case {
        const char *text;
        bool mentions;
    } cases[] = {{"new row violates row-level security policy", true},
                 {"RLS refused", true},
                 {"Row-Level Security", true},
                 {"rls", true},
                 {"duplicate key value", false},
                 {"row level", false}};
    for (const Case &c : cases)
        EXPECT_EQ(ChatRoomController::mentionsRowSecurity(QString::fromUtf8(c.text)), c.mentions) << c.text;
}

// --- the profile set-up wizard -------------------------------------------------------------------

namespace {

class WizardLive : public ChatRoomLive {
protected:
    ProfileSetupWizard *open(supabase::SupabaseClient &client) {
        auto *wizard = new ProfileSetupWizard(client);
        result.reset();
        auto opening = [](Navigator *n, ProfileSetupWizard *w, std::optional<QVariant> *out) -> QCoro::Task<> {
            *out = co_await n->push(w);
        };
        runDetached(opening(navigator, wizard, &result));
        pump(50);
        return wizard;
    }
    void next(ProfileSetupWizard *wizard, const QString &nickname) {
        wizard->nicknameField()->edit()->setText(nickname);
        QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
        waitUntil([&] { return !wizard->isSaving(); });
        pump(50);
    }
    QString wizardSnack(ProfileSetupWizard *wizard) {
        SnackBar *bar = SnackBar::current(wizard);
        return bar ? bar->text() : QString();
    }

    std::optional<QVariant> result;
};

} // namespace

TEST(ProfileSetupWizardRules, TheNicknameCheck) {
    struct Case {
        const char *text;
        std::optional<QString> message;
    } cases[] = {{"", QString("Nickname jest wymagany")},
                 {"   ", QString("Nickname jest wymagany")},
                 {"a", QString("Nickname musi mieć co najmniej 2 znaki")},
                 {"  a  ", QString("Nickname musi mieć co najmniej 2 znaki")},
                 {"ab", std::nullopt},
                 {"a b", std::nullopt},
                 {"Żółw", std::nullopt}};
    for (const Case &c : cases)
        EXPECT_EQ(ProfileSetupWizard::validateNickname(QString::fromUtf8(c.text)), c.message) << c.text;
}

TEST_F(WizardLive, ANicknameIsSavedAloneAndTheWizardEndsWithTrue) {
    Member ola = member(QString());
    setProfile(ola.id, {{"instruments", QJsonArray{"Forex", "Krypto"}},
                        {"sessions", QJsonArray{"Londyn"}},
                        {"visibility", false},
                        {"country_code", "PL"}});
    ProfileSetupWizard *wizard = open(*ola.client);
    EXPECT_EQ(wizard->stepTitle(), QStringLiteral("Step 1: Nickname"));
    EXPECT_EQ(wizard->stepCounter(), QStringLiteral("1/2"));
    saveScreenshot(&window, QStringLiteral("wizard_step_nickname"));

    next(wizard, QString());
    EXPECT_EQ(wizard->nicknameField()->error(), QStringLiteral("Nickname jest wymagany"));
    EXPECT_EQ(wizard->step(), 0);

    const QString nickname = unique("Ola");
    wizard->nicknameField()->edit()->setText(QStringLiteral("  ") + nickname + QStringLiteral(" "));
    QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
    EXPECT_TRUE(wizard->isSaving());
    EXPECT_FALSE(wizard->nextButton()->isEnabled());
    EXPECT_TRUE(wizard->nextButton()->text().isEmpty()) << "a ring in place of the text";
    ASSERT_TRUE(waitUntil([&] { return wizard->step() == 1; }));
    EXPECT_EQ(wizard->stepTitle(), QStringLiteral("Step 2: Avatar"));
    EXPECT_EQ(wizard->stepCounter(), QStringLiteral("2/2"));
    const QJsonObject row = serviceRows("user_profiles", "user_id", ola.id).first();
    EXPECT_EQ(row.value("nickname").toString(), nickname) << "saved trimmed";
    EXPECT_EQ(row.value("instruments").toArray(), (QJsonArray{"Forex", "Krypto"})) << "the member's choices stay";
    EXPECT_EQ(row.value("sessions").toArray(), QJsonArray{"Londyn"});
    EXPECT_FALSE(row.value("visibility").toBool());

    QTest::mouseClick(wizard->avatarButton(), Qt::LeftButton);
    EXPECT_EQ(wizardSnack(wizard), QStringLiteral("Wybór avatara będzie dostępny wkrótce"));
    saveScreenshot(&window, QStringLiteral("wizard_step_avatar"));
    QTest::mouseClick(wizard->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(true));

    // Opened again, the nickname stands in the field.
    ProfileSetupWizard *again = open(*ola.client);
    EXPECT_TRUE(waitUntil([&] { return again->nicknameField()->text() == nickname; }));
    QTest::mouseClick(again->nextButton(), Qt::LeftButton);
    waitUntil([&] { return again->step() == 1; });
    QTest::mouseClick(again->skipButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QVariant(true));
}

TEST_F(WizardLive, SaveErrorsKeepTheFirstStep) {
    Member taken = member(QStringLiteral("Zajety"));
    Member ola = member(QString());
    ProfileSetupWizard *wizard = open(*ola.client);

    next(wizard, taken.nickname);
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_EQ(wizardSnack(wizard), QStringLiteral("This username is already taken. Choose another one."));
    EXPECT_EQ(SnackBar::current(wizard)->background(), SnackBar::errorRed);
    EXPECT_TRUE(wizard->nextButton()->isEnabled());
    saveScreenshot(&window, QStringLiteral("wizard_duplicate_nickname"));

    // The server's refusal of control characters is the generic one.
    next(wizard, QStringLiteral("ab\u0007cd"));
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_TRUE(wizardSnack(wizard).startsWith(QStringLiteral("Error saving: "))) << wizardSnack(wizard).toStdString();
    EXPECT_NE(wizardSnack(wizard), QStringLiteral("This username is already taken. Choose another one."));

    runTask(ola.client->auth().signOut());
    next(wizard, unique("Ola"));
    EXPECT_EQ(wizard->step(), 0);
    EXPECT_EQ(wizardSnack(wizard), QStringLiteral("Error saving: Exception: Brak autoryzacji"));
    EXPECT_NE(SnackBar::current(wizard)->background(), SnackBar::errorRed);
}

// --- images and event cards on the server --------------------------------------------------------

TEST_F(ChatRoomLive, TheImageBucketKeepsItsRules) {
    Member ola = member();
    Member jan = member();
    ImageUploadService::PickedImage picked{QStringLiteral("wykres.jpg"), jpeg()};
    const auto url = runTask(ImageUploadService::uploadImage(*ola.client, picked, QStringLiteral("chat-room")));
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->contains(QStringLiteral("/storage/v1/object/public/chat-images/") + ola.id + "/chat-room/"));
    EXPECT_TRUE(url->endsWith(QStringLiteral("_wykres.jpg")));

    const supabase::StorageBucket mine = ola.client->storage().from(ImageUploadService::bucket);
    const QString path = QUrl(*url).path().section(QStringLiteral("/chat-images/"), 1);
    struct Case {
        const char *what;
        std::function<void()> upload;
    } refused[] = {
        {"another member's folder",
         [&] {
             runTask(mine.upload(jan.id + "/chat-x/1_a.jpg", jpeg(), "image/jpeg"));
         }},
        {"bytes that are no image",
         [&] {
             runTask(mine.upload(ola.id + "/chat-x/2_a.jpg", "GIF? no", "image/jpeg"));
         }},
        {"a type the bucket refuses",
         [&] {
             runTask(mine.upload(ola.id + "/chat-x/3_a.txt", "hello", "text/plain"));
         }},
        {"replacing a stored image",
         [&] {
             runTask(mine.upload(path, jpeg(), "image/jpeg", false));
         }},
        {"replacing it as an upsert",
         [&] {
             runTask(mine.upload(path, jpeg(), "image/jpeg", true));
         }},
    };
    for (const Case &c : refused)
        EXPECT_THROW(c.upload(), BackendError) << c.what;
    // Nobody signed in: no address.
    runTask(ola.client->auth().signOut());
    EXPECT_FALSE(
        runTask(ImageUploadService::uploadImage(*ola.client, picked, QStringLiteral("chat-room"))).has_value());
}

TEST_F(ChatRoomLive, OnlyAdministratorsPostEventCards) {
    Member ola = member();
    Member admin = member();
    runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", admin.id).execute());
    const QString roomId = room();
    auto event = [&](const Member &m) {
        return QJsonObject{{"chat_id", roomId},
                           {"user_id", m.id},
                           {"content", "Live"},
                           {"message_type", "event"},
                           {"metadata", QJsonObject{{"title", "Live"}, {"meeting_link", "https://meet.orvanta.test"}}}};
    };
    EXPECT_THROW(runTask(ola.client->from("chat_messages").insert(event(ola)).execute()), BackendError);
    EXPECT_NO_THROW(runTask(admin.client->from("chat_messages").insert(event(admin)).execute()));
    // A member's ordinary message still goes.
    EXPECT_NO_THROW(runTask(ChatRepository(*ola.client).sendMessage(roomId, QStringLiteral("hej"), ola.id)));
}
