// The message bubble, the grouped tile and their parts offscreen, without a back end: pending
// reactions, the swipe to reply, the press-and-hold, what the sender line shows.

#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_parts.h"
#include "features/chat/chat_room_card.h"
#include "features/chat/chat_room_page.h"
#include "features/chat/event_chat_card.h"
#include "features/chat/grouped_message_tile.h"
#include "features/chat/social_constants.h"
#include "features/chat/watermarked_image.h"
#include "widgets/image_zoom_dialog.h"
#include "widgets/network_image.h"

#include "desktop/shell/shell_views.h"
#include "navigation/app_routes.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include "ui/orvanta_theme.h"

#include "chat_env.h"
#include "fake_http_server.h"
#include "chat_samples.h"
#include "test_support.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using chat_parts::ReactionChips;
using chat_parts::SwipeToReplyFrame;
using chat_testing::answer;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QString owner = QStringLiteral("7e1c0000-0000-4000-8000-00000000d003");
const QString trader = QStringLiteral("b7a50000-0000-4000-8000-00000000d004");

ChatMessage message(const QString &id, const QString &sender, const QString &body = QStringLiteral("Cześć!")) {
    return chat_testing::sampleMessage(id, sender, QStringLiteral("anna trades"), body);
}

class ChatMessageWidgetsTest : public ::testing::Test {
protected:
    chat_testing::ChatRolesScope roles{{QString(), false, {owner, trader}, owner}};
};

} // namespace

TEST_F(ChatMessageWidgetsTest, PendingReactionsLetGoAsThePartSays) {
    ReactionChips::Options options;
    options.messageId = QStringLiteral("m1");
    options.interactive = true;
    options.currentUserId = QStringLiteral("me");
    ReactionChips chips(nullptr, options);
    chips.setLive({ReactionCount{QStringLiteral("👍"), 2, {QStringLiteral("x"), QStringLiteral("y")}}});

    // Success: the tap shows at once and holds until 500 ms have passed.
    chips.setToggler([](QString) { return answer(true); });
    chips.toggle(QStringLiteral("👍"));
    EXPECT_TRUE(chips.isReacted(QStringLiteral("👍")));
    pump(100);
    EXPECT_TRUE(chips.pending().isPending(QStringLiteral("👍")));
    EXPECT_TRUE(waitUntil([&] { return !chips.pending().isPending(QStringLiteral("👍")); }, 3000));
    EXPECT_FALSE(chips.isReacted(QStringLiteral("👍"))); // the live data rules again
    EXPECT_EQ(chips.count(QStringLiteral("👍")), 2);

    // Failure: back to the live data at once.
    chips.setToggler([](QString) { return answer(false); });
    chips.toggle(QStringLiteral("👍"));
    pump(10);
    EXPECT_FALSE(chips.pending().isPending(QStringLiteral("👍")));

    // Live data that agrees drops the entry before the 500 ms.
    chips.setToggler([](QString) { return answer(true); });
    chips.toggle(QStringLiteral("🔥"));
    chips.setLive({ReactionCount{QStringLiteral("🔥"), 1, {QStringLiteral("me")}}});
    pump(20);
    EXPECT_FALSE(chips.pending().isPending(QStringLiteral("🔥")));
    EXPECT_TRUE(chips.isReacted(QStringLiteral("🔥")));
}

TEST_F(ChatMessageWidgetsTest, BroadcastRoomsShowTheThreeDefaultChips) {
    ReactionChips::Options options;
    options.messageId = QStringLiteral("m1");
    options.broadcastRoom = true;
    ReactionChips broadcast(nullptr, options);
    EXPECT_EQ(broadcast.emojis(), ReactionChips::broadcastDefaults());
    broadcast.setLive({ReactionCount{QStringLiteral("🚀"), 3, {}}, ReactionCount{QStringLiteral("👍"), 1, {}}});
    EXPECT_EQ(broadcast.emojis(), (QStringList{"❤️", "🚀", "📈", "👍"}));
    // Signed out: nobody's chip is highlighted.
    EXPECT_FALSE(broadcast.isReacted(QStringLiteral("🚀")));

    options.broadcastRoom = false;
    ReactionChips other(nullptr, options);
    EXPECT_TRUE(other.emojis().isEmpty());
    EXPECT_TRUE(other.isHidden());
    // The tile's chips take no taps.
    other.toggle(QStringLiteral("👍"));
    EXPECT_FALSE(other.pending().isPending(QStringLiteral("👍")));
}

TEST_F(ChatMessageWidgetsTest, SwipeRepliesBeyondFiftyPixelsOnly) {
    struct Case {
        const char *name;
        QList<qreal> drags;
        bool withReply;
        qreal offset;
        bool replies;
    };
    const QList<Case> cases{
        {"50 px snaps back", {30, 20}, true, 50, false},
        {"51 px replies", {30, 21}, true, 51, true},
        {"clamped at 72", {100}, true, 72, true},
        {"a drag to the left at rest does nothing", {-30}, true, 0, false},
        {"left after right pulls back", {60, -20}, true, 40, false},
        {"no reply action: no swipe", {60}, false, 0, false},
    };
    for (const Case &c : cases) {
        int replies = 0;
        std::function<void()> onReply;
        if (c.withReply)
            onReply = [&] {
                ++replies;
            };
        SwipeToReplyFrame frame(new QLabel(QStringLiteral("hej")), false, onReply);
        frame.resize(300, 60);
        for (qreal d : c.drags)
            frame.dragBy(d);
        EXPECT_EQ(frame.dragOffset(), c.offset) << c.name;
        frame.endDrag();
        if (c.replies) {
            EXPECT_TRUE(waitUntil([&] { return replies == 1; }, 3000)) << c.name;
            EXPECT_TRUE(waitUntil([&] { return frame.dragOffset() == 0; }, 3000)) << c.name;
        } else {
            pump(500);
            EXPECT_EQ(replies, 0) << c.name;
            EXPECT_EQ(frame.dragOffset(), 0) << c.name;
        }
    }
}

TEST_F(ChatMessageWidgetsTest, AHeldPrimaryButtonIsTheLongPress) {
    int held = 0;
    ChatMessageBubble::Options options;
    options.onLongPress = [&](const ChatMessage &) {
        ++held;
    };
    ChatMessageBubble bubble(message("m1", QStringLiteral("u1")), options);
    bubble.resize(400, bubble.heightForWidth(400));
    bubble.show();
    QWidget *frame = bubble.swipeFrame();
    const QPoint at(20, frame->height() / 2);
    QTest::mousePress(frame, Qt::RightButton, {}, at);
    pump(SwipeToReplyFrame::longPressMs + 200);
    QTest::mouseRelease(frame, Qt::RightButton, {}, at);
    EXPECT_EQ(held, 0);
    QTest::mousePress(frame, Qt::LeftButton, {}, at);
    EXPECT_TRUE(waitUntil([&] { return held == 1; }, 3000));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, at);
    // A quick click is no long press.
    QTest::mouseClick(frame, Qt::LeftButton, {}, at);
    pump(SwipeToReplyFrame::longPressMs + 200);
    EXPECT_EQ(held, 1);
}

TEST_F(ChatMessageWidgetsTest, ARightClickOrTheMenuKeyOpensTheOptions) {
    int opened = 0;
    ChatMessageBubble::Options options;
    options.onLongPress = [&](const ChatMessage &) {
        ++opened;
    };
    ChatMessageBubble bubble(message("m1", QStringLiteral("u1")), options);
    bubble.resize(400, bubble.heightForWidth(400));
    bubble.show();
    QWidget *frame = bubble.swipeFrame();
    EXPECT_EQ(frame->focusPolicy(), Qt::TabFocus) << "reachable by Tab";
    const QPoint at(20, frame->height() / 2);
    const struct {
        const char *name;
        std::function<void()> act;
    } cases[] = {
        {"right click",
         [&] {
             QContextMenuEvent event(QContextMenuEvent::Mouse, at, frame->mapToGlobal(at));
             QApplication::sendEvent(frame, &event);
         }},
        {"menu key",
         [&] {
             QTest::keyClick(frame, Qt::Key_Menu);
         }},
        {"Shift+F10",
         [&] {
             QTest::keyClick(frame, Qt::Key_F10, Qt::ShiftModifier);
         }},
    };
    for (const auto &c : cases) {
        const int before = opened;
        c.act();
        EXPECT_EQ(opened, before + 1) << c.name;
    }
    QTest::keyClick(frame, Qt::Key_F10);
    QTest::keyClick(frame, Qt::Key_A);
    EXPECT_EQ(opened, 3) << "other keys open nothing";
}

TEST_F(ChatMessageWidgetsTest, AZoomedPictureHasACloseButtonAndKeepsTheResultsRoomsMark) {
    QTemporaryDir cache;
    NetworkImage::setCacheFolderForTesting(cache.path());
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    testing_support::FakeHttpServer site;
    site.setHandler([png](const testing_support::FakeHttpServer::Request &) {
        testing_support::FakeHttpServer::Reply reply;
        reply.body = png;
        reply.contentType = "image/png";
        return reply;
    });
    const QString address = site.url().toString() + QStringLiteral("/results/wynik.png");
    const struct {
        QString room;
        bool marked;
    } cases[] = {{SocialConstants::resultsRoom, true}, {QStringLiteral("group-room"), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room.toStdString());
        QWidget window;
        window.resize(700, 600);
        auto *column = new QVBoxLayout(&window);
        ChatMessage m = message("img", QStringLiteral("u1"), QString());
        m.imageUrl = address;
        ChatMessageBubble::Options options;
        options.chatId = c.room;
        auto *bubble = new ChatMessageBubble(m, options, &window);
        column->addWidget(bubble);
        window.show();
        auto *image = bubble->findChild<WatermarkedImage *>("messageImage");
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(waitUntil([&] { return image->image()->state() == NetworkImage::State::Loaded; }, 5000));
        QTest::mouseClick(image->image(), Qt::LeftButton, {}, image->image()->rect().center());
        ImageZoomDialog *zoom = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<ImageZoomDialog *>(w); d && d->isVisible())
                    zoom = d;
            return zoom != nullptr;
        }));
        EXPECT_EQ(zoom->hasWatermark(), c.marked);
        QPushButton *close = zoom->closeButton();
        ASSERT_NE(close, nullptr);
        EXPECT_TRUE(close->isVisible());
        EXPECT_EQ(close->geometry().top(), 40);
        EXPECT_EQ(zoom->width() - close->geometry().right() - 1, 20);
        if (c.marked)
            saveScreenshot(zoom, "chat_image_zoom_results_room");
        const QPointer<ImageZoomDialog> shown(zoom);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !shown || !shown->isVisible(); }));
        pump(20);
    }
    NetworkImage::setCacheFolderForTesting({});
}

TEST_F(ChatMessageWidgetsTest, SenderLineBadgesAndQuote) {
    ChatMessage fromOwner = message("m1", owner);
    fromOwner.senderLevel = 24;
    fromOwner.senderStreak = 30;
    fromOwner.isEdited = true;
    ChatMessageBubble ownerBubble(fromOwner, {});
    EXPECT_EQ(ownerBubble.badgeTexts(), (QStringList{"⭐ 24", "🔥 30", "✔ CEO"}));
    EXPECT_TRUE(ownerBubble.findChild<QLabel *>("editedMark"));

    ChatMessage fromTrader = message("m2", trader);
    fromTrader.senderLevel = 0;
    ChatMessageBubble traderBubble(fromTrader, {});
    EXPECT_EQ(traderBubble.badgeTexts(), (QStringList{"✔ Trader"}));

    ChatMessageBubble::Options persona;
    persona.isAiPersona = true;
    ChatMessage ai = message("m3", trader);
    ai.senderLevel = 5;
    ai.senderCountryCode = QStringLiteral("PL");
    ChatMessageBubble aiBubble(ai, persona);
    EXPECT_EQ(aiBubble.badgeTexts(), (QStringList{"🤖 AI"}));
    EXPECT_EQ(aiBubble.findChild<QLabel *>("senderName")->text(), QStringLiteral("Orvanta AI"));
    EXPECT_FALSE(aiBubble.findChild<QLabel *>("senderFlag"));

    ChatMessageBubble::Options middle;
    middle.isFirstInGroup = false;
    middle.isLastInGroup = false;
    ChatMessageBubble middleBubble(message("m4", owner), middle);
    EXPECT_FALSE(middleBubble.findChild<QWidget *>("senderLine"));

    ChatMessage reply = message("m5", QStringLiteral("u1"));
    reply.replyToMessageId = QStringLiteral("m1");
    reply.replyToBody = QStringLiteral("  ");
    EXPECT_FALSE(ChatMessageBubble(reply, {}).findChild<QWidget *>("replyQuote"));
    reply.replyToBody = QStringLiteral("quoted");
    EXPECT_TRUE(ChatMessageBubble(reply, {}).findChild<QWidget *>("replyQuote"));
    ChatMessageBubble::Options hidden;
    hidden.hideReplyQuote = true;
    EXPECT_FALSE(ChatMessageBubble(reply, hidden).findChild<QWidget *>("replyQuote"));
}

TEST_F(ChatMessageWidgetsTest, TheSendersNameIsWholeWhereTheRoomHasSpaceForIt) {
    QWidget room;
    room.resize(850, 300);
    auto *column = new QVBoxLayout(&room);
    ChatMessage short_ = chat_testing::sampleMessage("m1", QStringLiteral("u1"), QStringLiteral("Brastow_Trading_Desk"),
                                                     QStringLiteral("ok"));
    short_.senderLevel = 12;
    short_.senderStreak = 4;
    auto *bubble = new ChatMessageBubble(short_, {}, &room);
    column->addWidget(bubble);
    column->addStretch();
    room.show();
    pump(50);
    auto *name = bubble->findChild<QLabel *>("senderName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("Brastow_Trading_Desk"));
    saveScreenshot(&room, "chat_bubble_whole_name");
}

TEST_F(ChatMessageWidgetsTest, EventMessagesAreTheirCardOnly) {
    ChatMessage event = message("e1", owner, QStringLiteral("Live"));
    event.messageType = QStringLiteral("event");
    EXPECT_FALSE(ChatMessageBubble(event, {}).findChild<EventChatCard *>());
    event.metadata = QJsonObject{{"title", "Weekly review"}};
    ChatMessageBubble card(event, {});
    EXPECT_TRUE(card.findChild<EventChatCard *>());
    EXPECT_FALSE(card.swipeFrame());
    EXPECT_FALSE(card.findChild<ReactionChips *>());
}

TEST_F(ChatMessageWidgetsTest, GroupedTileHeaderOnFirstBlockAndReplyToNewest) {
    QList<ChatMessage> run{message("g1", trader), message("g2", trader, "druga"), message("g3", trader, "trzecia")};
    run[0].senderLevel = 24;
    run[0].senderStreak = 30;
    QString repliedTo;
    GroupedMessageTile::Options options;
    options.chatId = SocialConstants::broadcastRoomPl;
    options.onSwipeReply = [&](const QString &id) {
        repliedTo = id;
    };
    GroupedMessageTile tile(run, options);
    tile.resize(420, tile.heightForWidth(420));
    ASSERT_EQ(tile.blocks().size(), 3);
    EXPECT_TRUE(tile.blocks().at(0)->findChild<QWidget *>("senderLine"));
    EXPECT_FALSE(tile.blocks().at(1)->findChild<QWidget *>("senderLine"));
    EXPECT_FALSE(tile.blocks().at(2)->findChild<QWidget *>("senderLine"));
    EXPECT_EQ(tile.badgeTexts(), (QStringList{"⭐ 24", "🔥 30", "✔ Trader"}));
    // The broadcast room's defaults under every block, read-only.
    for (ReactionChips *chips : tile.findChildren<ReactionChips *>())
        EXPECT_EQ(chips->emojis(), ReactionChips::broadcastDefaults());
    EXPECT_FALSE(tile.findChild<QLabel *>("senderFlag")); // no flags in broadcast rooms
    tile.swipeFrame()->dragBy(60);
    tile.swipeFrame()->endDrag();
    EXPECT_TRUE(waitUntil([&] { return !repliedTo.isEmpty(); }, 3000));
    EXPECT_EQ(repliedTo, QStringLiteral("g3"));
}

TEST_F(ChatMessageWidgetsTest, BubblesAndTileInBothLanguages) {
    for (const auto language : {QLocale::Polish, QLocale::English}) {
        QWidget root;
        root.setLocale(QLocale(language));
        root.setObjectName(QStringLiteral("testWindow"));
        root.setAttribute(Qt::WA_StyledBackground, true);
        root.setStyleSheet(
            QStringLiteral("#testWindow { background: %1; }").arg(OrvantaTheme::rgba(OrvantaTheme::chatRoomTop)));
        auto *column = new QVBoxLayout(&root);
        ChatMessage first =
            message("b1", owner, QStringLiteral("Plan na dziś: https://orvanta.test/plan i www.x.test."));
        first.senderLevel = 12;
        first.senderStreak = 8;
        first.senderCountryCode = QStringLiteral("PL");
        ChatMessage mine = message("b2", QStringLiteral("me"), QStringLiteral("Dzięki!"));
        mine.senderDisplayName.reset();
        mine.replyToMessageId = QStringLiteral("b1");
        mine.replyToBody = first.body;
        mine.isEdited = true;
        ChatMessageBubble::Options own;
        own.isMe = true;
        own.onReply = [] {
        };
        column->addWidget(new ChatMessageBubble(first, {}, &root));
        column->addWidget(new ChatMessageBubble(mine, own, &root));
        GroupedMessageTile::Options tileOptions;
        tileOptions.chatId = SocialConstants::freeRoomPl;
        column->addWidget(
            new GroupedMessageTile({message("t1", trader), message("t2", trader, "i jeszcze jedno")}, tileOptions));
        root.resize(460, root.sizeHint().height());
        root.show();
        pump(50);
        const QString name = language == QLocale::Polish ? "chat_bubbles_pl" : "chat_bubbles_en";
        EXPECT_FALSE(saveScreenshot(&root, name).isEmpty());
        EXPECT_EQ(root.findChildren<ChatMessageBubble *>().size(), 2);
    }
}

TEST(ChatRoomRouteTest, TheSocialViewOpensTheRoomsOfTheLanguage) {
    // The page talks to the process-wide client; one on a closed loopback port answers nothing.
    supabase::ClientOptions options;
    options.persistSession = false;
    if (!supabase::SupabaseClient::isInitialized())
        testing_support::runTask(supabase::SupabaseClient::initialize("http://127.0.0.1:9", "anon-key", options));
    testing_support::TemporaryPreferences prefs;
    QWidget root;
    root.setLocale(QLocale(QLocale::English));
    root.resize(700, 700);
    auto *column = new QVBoxLayout(&root);
    auto *navigator = new Navigator(&root);
    navigator->setRoutes(appRoutes());
    column->addWidget(navigator);
    QWidget *social = shell_views::build(shell_views::Kind::Social, {});
    testing_support::runTask([](Navigator *n, QWidget *page) -> QCoro::Task<> {
        n->push(page);
        co_return;
    }(navigator, social));
    root.show();
    pump(20);
    auto *card = social->findChild<ChatRoomCard *>("chatRoomCard_" + SocialConstants::broadcastRoomEn);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->room().name, QStringLiteral("📢 Broadcast channel"));
    // Signed out, the broadcast room opens without the terms.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    pump(20);
    auto *page = qobject_cast<ChatRoomPage *>(navigator->currentRoute()->page.data());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->chatId(), SocialConstants::broadcastRoomEn);
    EXPECT_EQ(page->chatName(), QStringLiteral("📢 Broadcast channel"));
    navigator->pop();
    pump(20);
    supabase::SupabaseClient::dispose();
}
