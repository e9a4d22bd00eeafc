// The chat room page against the local back end: who may open which room, the server's posting
// rules per room kind next to the client's, and the page's list (groups, day labels, blocked
// members, scrolling), the room's information and search, rendered offscreen in both languages.

#include "chat_env.h"
#include "chat_page_live.h"

#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/chat_message_parts.h"
#include "features/chat/chat_notifications_modal.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/chat_room_info.h"
#include "features/chat/chat_room_page.h"
#include "features/chat/chat_search_sheet.h"
#include "features/chat/grouped_message_tile.h"
#include "features/chat/image_upload_service.h"
#include "features/chat/room_reactions_feed.h"
#include "features/chat/social_constants.h"
#include "features/social/blocked_users_provider.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "screens/placeholder_screen.h"
#include "screens/profile_screen.h"
#include "supabase/backend_error.h"
#include "supabase/file_session_storage.h"
#include "supabase/storage_bucket.h"
#include "toolkit/change_notifier.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using chat_testing::Member;
using chat_testing::pushPage;
using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

QByteArray png() {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x16, 0x3A, 0x5F));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

class ChatPageLive : public chat_testing::ChatPageWindow {
protected:
    // The page may be gone by the time it says it opened (sent elsewhere).
    QPointer<ChatRoomPage> open(SupabaseClient &client, const QString &roomId,
                                const QString &name = QStringLiteral("Room")) {
        QPointer<ChatRoomPage> page = new ChatRoomPage(client, roomId, name);
        opened = false;
        QObject::connect(page, &ChatRoomPage::opened, page, [this] { opened = true; });
        runDetached(pushPage(navigator, page));
        EXPECT_TRUE(waitUntil([this] { return opened; }, 15000));
        return page;
    }
    bool loaded(QPointer<ChatRoomPage> page) {
        return waitUntil([page] { return page && page->controller() && !page->controller()->isLoading(); }, 15000);
    }

    bool opened = false;
};

} // namespace

TEST_F(ChatPageLive, OpeningCheckMatrix) {
    // Not signed in: the broadcast room reads, with the login bar below.
    auto anon = makeClient();
    QPointer<ChatRoomPage> broadcast = open(*anon, SocialConstants::broadcastRoomEn);
    ASSERT_TRUE(loaded(broadcast));
    EXPECT_EQ(navigator->currentRoute()->page, broadcast.data());
    EXPECT_TRUE(broadcast->showsLoginBar());
    EXPECT_TRUE(broadcast->controller()->currentUserId().isEmpty());
    EXPECT_TRUE(broadcast->refreshTimer() && broadcast->refreshTimer()->isActive());
    navigator->pop();
    pump(20);

    // Not signed in, another room: the page goes and the gate comes.
    QPointer<ChatRoomPage> free = open(*anon, SocialConstants::freeRoomEn);
    EXPECT_TRUE(waitUntil([&] { return !free || !navigator->routeOf(free); }));
    ASSERT_TRUE(navigator->currentRoute());
    auto *gate = qobject_cast<PlaceholderScreen *>(navigator->currentRoute()->page.data());
    ASSERT_TRUE(gate);
    EXPECT_EQ(gate->screenName(), QStringLiteral("ProfileGateScreen"));
    navigator->pop();
    pump(20);

    // Signed in with a nickname: the room opens with the composer's (still empty) strip.
    Member member = this->member();
    const QString room = this->room();
    post(room, member.id, "hello", QDateTime::currentDateTimeUtc());
    QPointer<ChatRoomPage> mine = open(*member.client, room);
    ASSERT_TRUE(loaded(mine));
    EXPECT_EQ(mine->controller()->currentUserId(), member.id);
    EXPECT_FALSE(mine->showsLoginBar());
    EXPECT_EQ(mine->view(), ChatRoomPage::View::Messages);
    navigator->pop();
    pump(20);

    // Signed in without a nickname: the page goes, the snack bar says why, the profile opens.
    Member nameless = this->member(QString());
    QPointer<ChatRoomPage> refused = open(*nameless.client, room);
    EXPECT_TRUE(waitUntil([&] { return !refused || !navigator->routeOf(refused); }));
    EXPECT_EQ(snackText(), QStringLiteral("Set nickname to use chat"));
    ASSERT_TRUE(navigator->currentRoute());
    EXPECT_TRUE(qobject_cast<ProfileScreen *>(navigator->currentRoute()->page.data()));
}

TEST_F(ChatPageLive, ServerPostingRulesAgreeWithTheClient) {
    Member member = this->member();
    Member broadcaster = this->member();
    Member admin = this->member();
    runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", admin.id).execute());
    runTask(service->from("chat_broadcasters").insert(QJsonObject{{"user_id", broadcaster.id}}).execute());
    auto anon = makeClient();

    struct Kind {
        const char *type;
        QString fixedId; // the app's room of this kind, for the client's rule
    };
    const QList<Kind> kinds{{"announcements", SocialConstants::broadcastRoomEn},
                            {"public", SocialConstants::freeRoomEn},
                            {"group", SocialConstants::premiumRoomEn},
                            {"results", SocialConstants::resultsRoom},
                            {"trading_room", {}}};
    struct Caller {
        const char *name;
        SupabaseClient *client;
        QString id;
    };
    const QList<Caller> callers{{"anon", anon.get(), {}},
                                {"member", member.client.get(), member.id},
                                {"broadcaster", broadcaster.client.get(), broadcaster.id},
                                {"administrator", admin.client.get(), admin.id}};
    const auto accepted = [](SupabaseClient &client, const QJsonObject &row) {
        try {
            runTask(client.from("chat_messages").insert(row).execute());
            return true;
        } catch (const BackendError &) {
            return false;
        }
    };
    for (const Kind &kind : kinds) {
        const QString room = this->room(QString::fromLatin1(kind.type));
        for (const Caller &caller : callers) {
            const QString as = caller.id.isEmpty() ? member.id : caller.id;
            const bool text = accepted(*caller.client, {{"chat_id", room}, {"user_id", as}, {"content", "hej"}});
            const bool image = accepted(*caller.client, {{"chat_id", room},
                                                         {"user_id", as},
                                                         {"content", ""},
                                                         {"message_type", "image"},
                                                         {"image_url", "https://x.test/a.png"}});
            const bool event = accepted(*caller.client, {{"chat_id", room},
                                                         {"user_id", as},
                                                         {"content", "Live"},
                                                         {"message_type", "event"},
                                                         {"metadata", QJsonObject{{"title", "Live"}}}});
            const QString type = QString::fromLatin1(kind.type);
            const bool signedIn = !caller.id.isEmpty();
            const bool isAdmin = caller.client == admin.client.get();
            const bool isBroadcaster = caller.client == broadcaster.client.get();
            bool expectText = signedIn;
            if (type == "announcements")
                expectText = isBroadcaster;
            else if (type == "results")
                expectText = false;
            else if (type == "trading_room")
                expectText = isAdmin;
            const bool expectImage = type == "results" ? signedIn : expectText;
            const bool expectEvent = expectText && (isAdmin || isBroadcaster);
            const std::string where = std::string(kind.type) + " / " + caller.name;
            EXPECT_EQ(text, expectText) << where;
            EXPECT_EQ(image, expectImage) << where;
            EXPECT_EQ(event, expectEvent) << where;
            // Where the app has a room of this kind, its composer rule says the same (the results
            // room takes photos only).
            // The client's rule reads the roles the server tells this caller.
            if (!kind.fixedId.isEmpty()) {
                runTask(SocialConstants::loadRoles(*caller.client));
                const SocialConstants::Poster poster{caller.id, signedIn};
                EXPECT_EQ(SocialConstants::canPost(kind.fixedId, poster), type == "results" ? image : text) << where;
            }
        }
    }
    // Nobody but the service writes or reads the role lists.
    for (const char *list : {"chat_broadcasters", "chat_traders"}) {
        EXPECT_THROW(runTask(member.client->from(list).insert(QJsonObject{{"user_id", member.id}}).execute()),
                     BackendError)
            << list;
        bool readable = false;
        try {
            readable = !runTask(member.client->from(list).select().execute()).rows().isEmpty();
        } catch (const BackendError &) {
            readable = false;
        }
        EXPECT_FALSE(readable) << list;
    }
    SocialConstants::setRoles({});
}

// The badges come from the server's trader list, for guests and members alike; the caller's own
// roles are his alone.
TEST_F(ChatPageLive, BadgesAndRolesComeFromTheServersLists) {
    Member member = this->member();
    Member trader = this->member();
    Member owner = this->member();
    runTask(service->from("chat_traders").insert(QJsonObject{{"user_id", trader.id}}).execute());
    runTask(service->from("chat_traders").remove().eq("is_owner", true).execute());
    runTask(service->from("chat_traders").insert(QJsonObject{{"user_id", owner.id}, {"is_owner", true}}).execute());
    auto anon = makeClient();
    for (SupabaseClient *client : {anon.get(), member.client.get()}) {
        runTask(SocialConstants::loadRoles(*client));
        EXPECT_TRUE(SocialConstants::isTrader(trader.id));
        EXPECT_FALSE(SocialConstants::isOwner(trader.id));
        EXPECT_TRUE(SocialConstants::isTrader(owner.id) && SocialConstants::isOwner(owner.id));
        EXPECT_FALSE(SocialConstants::isTrader(member.id));
    }
    const QJsonObject mine = runTask(owner.client->rpc("my_chat_roles", QJsonObject()).execute()).data.toObject();
    EXPECT_EQ(mine, (QJsonObject{{"broadcaster", false}, {"trader", true}, {"owner", true}}));
    const QJsonObject guest = runTask(anon->rpc("my_chat_roles", QJsonObject()).execute()).data.toObject();
    EXPECT_EQ(guest, (QJsonObject{{"broadcaster", false}, {"trader", false}, {"owner", false}}));
    runTask(service->from("chat_traders").remove().inList("user_id", QStringList{trader.id, owner.id}).execute());
    SocialConstants::setRoles({});
}

TEST_F(ChatPageLive, RoomListGroupsLabelsBlocksAndScrolls) {
    Member me = appMember("me");
    Member anna = this->member("anna");
    Member troll = this->member("troll");
    setProfile(anna.id, {{"nickname", anna.nickname}, {"country_code", "PL"}});
    const QString room = this->room();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString older = post(room, anna.id, "Trzy dni temu: plan na tydzień.", now.addDays(-3));
    post(room, anna.id, "Wczoraj: złoto wybiło opór.", now.addDays(-1));
    post(room, anna.id, "Dziś pierwsza wiadomość", now.addSecs(-600));
    post(room, anna.id, "i druga, zaraz po niej https://orvanta.test/plan", now.addSecs(-560));
    const QString quoted = post(room, me.id, "Moja odpowiedź", now.addSecs(-300), {{"reply_to_message_id", older}});
    const QString trolled = post(room, troll.id, "Spam!", now.addSecs(-200));
    const supabase::StorageBucket bucket = service->storage().from(ImageUploadService::bucket);
    const QString path = anna.id + "/chat-test/1_chart.png";
    runTask(bucket.upload(path, png(), "image/png"));
    post(room, anna.id, "Wykres", now.addSecs(-100),
         {{"message_type", "mixed"}, {"image_url", bucket.publicUrl(path).toString()}});
    runTask(service->from("chat_message_reactions")
                .insert(QJsonObject{{"message_id", quoted}, {"user_id", anna.id}, {"emoji", "🔥"}})
                .execute());

    QPointer<ChatRoomPage> page = open(SupabaseClient::instance(), room, QStringLiteral("💬 Dyskusja FREE"));
    ASSERT_TRUE(loaded(page));
    pump(200);
    ChatMessageList *list = page->messageList();
    // Newest first: the image, the troll, my reply, the group of two, yesterday's label and message,
    // the older label and message.
    const QList<ChatDisplayItem> &items = list->items();
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items.at(3).kind, ChatDisplayItem::Kind::Group);
    EXPECT_EQ(items.at(5).label, QStringLiteral("Yesterday"));
    EXPECT_EQ(items.at(7).kind, ChatDisplayItem::Kind::DayLabel);
    EXPECT_NE(items.at(7).label, QStringLiteral("Yesterday"));
    ASSERT_TRUE(waitUntil([&] { return list->rowWidget(0) && list->rowWidget(2); }));
    EXPECT_TRUE(qobject_cast<ChatMessageBubble *>(list->rowWidget(1)));
    // One change of the controller derives the rows once; the room's own live changes (views,
    // reactions) may land in the same turns, each with its one derivation.
    const int builds = page->displayListBuilds();
    QSignalSpy changes(page->controller(), &ChangeNotifier::changed);
    const ChatMessage newest = page->controller()->messages().front();
    page->controller()->upsertMessage(newest);
    pump(10);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(page->displayListBuilds(), builds + int(changes.count()));

    // Blocking the troll turns his message into the placeholder without reopening.
    ASSERT_TRUE(runTask(blocked.blockUser(troll.id)));
    EXPECT_TRUE(waitUntil([&] {
        QWidget *row = list->rowWidget(1);
        return row && row->objectName() == QStringLiteral("blockedPlaceholder");
    }));
    EXPECT_TRUE(waitUntil([&] { return list->rowWidget(3) != nullptr; }));
    // The live reactions of a shown bubble, and its picture.
    EXPECT_TRUE(waitUntil([&] {
        auto *reply = qobject_cast<ChatMessageBubble *>(list->rowWidget(2));
        return reply && reply->reactions()->count(QStringLiteral("🔥")) == 1;
    }));
    EXPECT_EQ(RoomReactionsFeed::openCount(), 1) << "the shown bubbles share the room's one reactions feed";
    pump(500);
    saveScreenshot(&window, "chat_room_messages_en");

    // Scroll thresholds: the button from 201 px, the older load within 100 px of the top.
    window.resize(520, 420);
    pump(100);
    ASSERT_GT(list->maxOffset(), 201);
    list->jumpTo(200);
    pump(10);
    EXPECT_FALSE(page->showsScrollToBottom());
    list->jumpTo(201);
    pump(10);
    EXPECT_TRUE(page->showsScrollToBottom());
    EXPECT_TRUE(page->findChild<QPushButton *>("scrollToBottom")->isVisible());
    saveScreenshot(&window, "chat_room_scrolled_en");
    list->jumpTo(200);
    pump(10);
    EXPECT_FALSE(page->showsScrollToBottom());

    // A reply quote's target inside the list: the jump moves there; an unknown one says so.
    page->scrollToMessageById(older);
    EXPECT_TRUE(waitUntil([&] { return list->offset() > 200; }));
    page->scrollToMessageById("00000000-0000-4000-8000-000000000000");
    SnackBar *bar = SnackBar::current(page);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text(), QStringLiteral("Message not loaded yet"));

    // The swipe marker, then Polish.
    list->jumpTo(0);
    pump(50);
    if (auto *bubble = qobject_cast<ChatMessageBubble *>(list->rowWidget(2))) {
        bubble->swipeFrame()->dragBy(45);
        pump(20);
        saveScreenshot(&window, "chat_room_swipe_en");
        bubble->swipeFrame()->cancelDrag();
    }
    window.resize(520, 760);
    window.setLocale(QLocale(QLocale::Polish));
    page->messageList()->setItems(ChatDisplayList::build(page->controller()->messages(), S::of(page)));
    page->messageList()->rebuildRows();
    pump(300);
    saveScreenshot(&window, "chat_room_messages_pl");
}

TEST_F(ChatPageLive, ABlockedMembersQuotesAndSearchHitsAreHiddenAndTheListKeepsNoEmptySpace) {
    Member me = appMember("me");
    Member anna = this->member("anna");
    Member troll = this->member("troll");
    const QString room = this->room();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString longText =
        QStringLiteral("Spam, spam i jeszcze raz spam: kupujcie mój kurs, zarobicie krocie. ").repeated(4);
    QString quotedId;
    for (int i = 0; i < 6; ++i) {
        const QString id =
            post(room, troll.id, QStringLiteral("%1 %2").arg(i).arg(longText), now.addSecs(-4000 + i * 300));
        if (i == 3) // not the message right above the reply, whose quote the list leaves out
            quotedId = id;
    }
    post(room, anna.id, QStringLiteral("Nie wierzcie mu"), now.addSecs(-600), {{"reply_to_message_id", quotedId}});
    post(room, anna.id, QStringLiteral("Złoto dziś spokojne"), now.addSecs(-300));

    window.resize(520, 420);
    QPointer<ChatRoomPage> page = open(SupabaseClient::instance(), room, QStringLiteral("dyskusja FREE"));
    ASSERT_TRUE(loaded(page));
    pump(200);
    ChatMessageList *list = page->messageList();
    const auto annasReply = [&]() -> ChatMessageBubble * {
        for (qsizetype i = 0; i < list->items().size(); ++i)
            if (auto *b = qobject_cast<ChatMessageBubble *>(list->rowWidget(i)))
                if (b->message().replyToMessageId.value_or(QString()) == quotedId)
                    return b;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return annasReply() != nullptr; }));
    ASSERT_TRUE(annasReply()->findChild<QWidget *>("quoteSender")) << "the quote shows its sender while not blocked";

    // Scrolled up to the oldest message, then the troll is blocked: his rows shrink to the placeholder,
    // which stays in view.
    for (int i = 0; i < 5; ++i) {
        list->jumpTo(list->maxOffset());
        pump(50);
    }
    ASSERT_GT(list->offset(), 0);
    ASSERT_TRUE(runTask(blocked.blockUser(troll.id)));
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget *>("blockedPlaceholder") != nullptr; }));
    pump(100);
    // The oldest row stands at the top edge, with nothing empty above it.
    QWidget *oldest = list->rowWidget(list->items().size() - 1);
    ASSERT_TRUE(oldest);
    EXPECT_LE(oldest->geometry().top(), ChatMessageList::padding + 1);
    EXPECT_LE(list->offset(), list->maxOffset());

    // Another member's quote of his message names neither him nor his text.
    list->jumpTo(0);
    pump(100);
    ChatMessageBubble *reply = annasReply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->findChild<QWidget *>("quoteSender"));
    EXPECT_FALSE(reply->findChild<QWidget *>("quoteBody"));
    auto *hidden = reply->findChild<QLabel *>("quoteBlocked");
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->text(), S::of(page).chatBlockedMessage());
    for (QLabel *label : reply->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains("Spam") || label->text().contains(troll.nickname))
            << label->text().toStdString();
    saveScreenshot(&window, "chat_room_blocked_quote_en");

    // The room's search leaves his messages out.
    auto *name = page->findChild<QWidget *>("chatRoomName");
    ASSERT_TRUE(name);
    QTest::mouseClick(name->parentWidget(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatRoomInfo *>() != nullptr; }));
    QTest::mouseClick(window.findChild<ChatRoomInfo *>()->findChild<QWidget *>("chatInfoOption_search"),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatSearchSheet *>() != nullptr; }));
    ChatSearchSheet *sheet = window.findChild<ChatSearchSheet *>();
    sheet->field()->setText(QStringLiteral("spam"));
    EXPECT_EQ(sheet->results().size(), 0);
    sheet->field()->setText(QStringLiteral("złoto"));
    ASSERT_EQ(sheet->results().size(), 1);
    EXPECT_EQ(sheet->results().at(0).senderUserId, anna.id);

    window.setLocale(QLocale(QLocale::Polish));
    QTest::keyClick(sheet, Qt::Key_Escape);
    pump(400);
    page->messageList()->setItems(ChatDisplayList::build(page->controller()->messages(), S::of(page)));
    page->messageList()->rebuildRows();
    pump(300);
    saveScreenshot(&window, "chat_room_blocked_quote_pl");
}

TEST_F(ChatPageLive, EmptyRoomSkeletonAndBroadcastInBothLanguages) {
    for (const auto language : {QLocale::English, QLocale::Polish}) {
        window.setLocale(QLocale(language));
        const QString suffix = language == QLocale::Polish ? "_pl" : "_en";
        Member member = this->member();
        const QString empty = this->room();
        QPointer<ChatRoomPage> page = open(*member.client, empty, QStringLiteral("📈 Group analysis"));
        ASSERT_TRUE(loaded(page));
        EXPECT_EQ(page->view(), ChatRoomPage::View::Empty);
        EXPECT_TRUE(page->findChild<QLabel *>("emptyTitle")->isVisible());
        saveScreenshot(&window, "chat_room_empty" + suffix);
        navigator->pop();
        pump(20);

        // A second opening finds the cached copy: the skeleton shows while the first load runs.
        post(empty, member.id, "cached", QDateTime::currentDateTimeUtc());
        QPointer<ChatRoomPage> first = open(*member.client, empty);
        ASSERT_TRUE(loaded(first));
        navigator->pop();
        pump(20);
        auto *again = new ChatRoomPage(*member.client, empty, QStringLiteral("📈 Group analysis"));
        runDetached(pushPage(navigator, again));
        EXPECT_TRUE(waitUntil([&] { return again->view() == ChatRoomPage::View::Skeleton; }, 5000));
        saveScreenshot(&window, "chat_room_skeleton" + suffix);
        EXPECT_TRUE(loaded(again));
        navigator->pop();
        pump(20);

        // The broadcast room as a reader who is not signed in sees it, with the event card.
        const QString broadcastRoom =
            language == QLocale::Polish ? SocialConstants::broadcastRoomPl : SocialConstants::broadcastRoomEn;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        post(broadcastRoom, member.id, "Nowa lekcja o zarządzaniu ryzykiem jest już dostępna.", now.addSecs(-120));
        post(broadcastRoom, member.id, "Live", now.addSecs(-60),
             {{"message_type", "event"},
              {"metadata", QJsonObject{{"title", "Weekly market review"},
                                       {"event_type", "webinar"},
                                       {"scheduled_at", now.addSecs(600).toString(Qt::ISODate)},
                                       {"meeting_link", "https://meet.orvanta.test/weekly"}}}});
        auto anon = makeClient();
        QPointer<ChatRoomPage> broadcast = open(*anon, broadcastRoom, QStringLiteral("📢 Broadcast"));
        ASSERT_TRUE(loaded(broadcast));
        pump(300);
        saveScreenshot(&window, "chat_room_broadcast" + suffix);
        navigator->pop();
        pump(20);
    }
}

TEST_F(ChatPageLive, RoomInfoSearchJumpsIntoAGroupAndMuteOpensTheSwitches) {
    appMember("me");
    Member anna = this->member("anna");
    const QString room = this->room();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString early = post(room, anna.id, "Rano: złoto na wsparciu", now.addDays(-2));
    post(room, anna.id, "Wieczorem sprawdzę dane", now.addDays(-2).addSecs(3600));
    // Three of one sender within a minute: one group; the middle one is what we look for.
    post(room, anna.id, "Pierwsza myśl", now.addSecs(-200));
    const QString inGroup = post(room, anna.id, "ZŁOTO wybiło opór", now.addSecs(-170));
    post(room, anna.id, "Trzecia myśl", now.addSecs(-140));
    // Two others taking turns below it, so that the group sits away from the newest message.
    const QString fillers[] = {this->member("x").id, this->member("y").id};
    for (int i = 0; i < 12; ++i)
        post(room, fillers[i % 2], QStringLiteral("Wypełniacz %1").arg(i), now.addSecs(-100 + i));

    QPointer<ChatRoomPage> page = open(SupabaseClient::instance(), room, QStringLiteral("dyskusja FREE"));
    ASSERT_TRUE(loaded(page));
    pump(200);
    ChatMessageList *list = page->messageList();
    const qsizetype groupIndex = ChatDisplayList::indexOfMessage(list->items(), inGroup);
    ASSERT_GE(groupIndex, 0);
    ASSERT_EQ(list->items().at(groupIndex).kind, ChatDisplayItem::Kind::Group);

    // A tap on the room's name opens its information.
    auto *name = page->findChild<QWidget *>("chatRoomName");
    ASSERT_TRUE(name);
    QTest::mouseClick(name->parentWidget(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatRoomInfo *>() != nullptr; }));
    pump(30);
    saveScreenshot(&window, "chat_room_info_live_en");
    QTest::mouseClick(window.findChild<ChatRoomInfo *>()->findChild<QWidget *>("chatInfoOption_search"),
                      Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatSearchSheet *>() != nullptr; }));
    ChatSearchSheet *sheet = window.findChild<ChatSearchSheet *>();
    sheet->field()->setText(QStringLiteral("złoto"));
    ASSERT_EQ(sheet->results().size(), 2);
    EXPECT_EQ(sheet->results().at(0).id, inGroup);
    EXPECT_EQ(sheet->results().at(1).id, early);
    pump(50);
    saveScreenshot(&window, "chat_room_search_live_en");

    // Picking the grouped one scrolls to its group and says nothing about it not being loaded.
    list->jumpTo(0);
    SnackBar::hideCurrent(page);
    QTest::mouseClick(sheet->resultRows().at(0), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatSearchSheet *>() == nullptr; }));
    const double target = std::min(list->offsetOf(groupIndex), list->maxOffset());
    ASSERT_GT(target, 0);
    EXPECT_TRUE(waitUntil([&] { return std::abs(list->offset() - target) < 2; }));
    EXPECT_EQ(snackText(), QString());

    // "Mute notifications" opens the chat notification switches.
    QTest::mouseClick(name->parentWidget(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window.findChild<ChatRoomInfo *>() != nullptr; }));
    QTest::mouseClick(window.findChild<ChatRoomInfo *>()->findChild<QWidget *>("chatInfoOption_mute"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        auto *modal = window.findChild<ChatNotificationsModal *>();
        return modal && modal->isVisible() && !modal->isLoading();
    }));
    pump(30);
    saveScreenshot(&window, "chat_room_mute_live_en");
}
