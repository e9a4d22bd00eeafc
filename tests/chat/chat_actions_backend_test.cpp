// The composer and the message actions on a chat room page against the local back end: writing,
// replying, photos with and without a caption, the menu over the room, own edits and deletes,
// reports and blocks of another member, and the administrators' procedures, which a member's
// client cannot use even when it believes the member is one.

#include "chat_page_live.h"

#include "features/chat/chat_composer.h"
#include "features/chat/chat_message_actions.h"
#include "features/chat/chat_message_bubble.h"
#include "features/chat/chat_message_list.h"
#include "features/chat/chat_room_controller.h"
#include "features/chat/chat_room_page.h"
#include "features/chat/image_upload_service.h"
#include "features/chat/social_constants.h"
#include "features/chat/telegram_message_menu.h"
#include "features/social/blocked_users_provider.h"

#include "core/detached.h"
#include "providers/auth_provider.h"
#include "screens/placeholder_screen.h"
#include "supabase/file_session_storage.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using chat_testing::pushPage;
using chat_testing::Member;
using supabase::SupabaseClient;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Actions = ChatMessageActions;

namespace {

QCoro::Task<bool> accepted(QWidget *) {
    co_return true;
}

QCoro::Task<bool> declined(QWidget *) {
    co_return false;
}

QCoro::Task<std::optional<QString>> noAddress(ImageUploadService::PickedImage, QString) {
    co_return std::nullopt;
}

class ChatActionsLive : public chat_testing::ChatPageWindow {
protected:
    void SetUp() override {
        ChatPageWindow::SetUp();
        if (IsSkipped())
            return;
        scope->provideValue<AuthProvider>(&auth);
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(QColor(0x16, 0x3A, 0x5F));
        image.save(dir.filePath("result.png"));
    }
    void TearDown() override {
        ImageUploadService::setPickerForTesting({});
        ChatPageWindow::TearDown();
    }

    // The app's own client signed in as a new member with a nickname and the terms accepted.
    Member appMember(const QString &prefix, bool isAdmin = false) {
        Member m = ChatPageWindow::appMember(prefix);
        if (isAdmin)
            runTask(service->from("users_auth").update({{"is_admin", true}}).eq("id", m.id).execute());
        runTask(SupabaseClient::instance().rpc("set_chat_terms_accepted").execute());
        auth::UserProfile profile;
        profile.email = m.email;
        profile.isAdmin = isAdmin;
        auth.userProfile = profile;
        auth.notifyListeners();
        return m;
    }

    QPointer<ChatRoomPage> open(const QString &roomId) {
        QPointer<ChatRoomPage> page = new ChatRoomPage(SupabaseClient::instance(), roomId, QStringLiteral("Room"));
        runDetached(pushPage(navigator, page));
        EXPECT_TRUE(
            waitUntil([page] { return page && page->controller() && !page->controller()->isLoading(); }, 15000));
        pump(50);
        return page;
    }

    // The newest message of the room that is on the server (no temporary copy).
    std::optional<ChatMessage> newest(ChatRoomPage *page, const QString &userId) {
        for (const ChatMessage &m : page->controller()->messages())
            if (m.senderUserId == userId && !m.id.startsWith("temp_"))
                return m;
        return std::nullopt;
    }

    bool click(const QString &dialog, const QString &button) {
        const auto part = [&]() -> QWidget * {
            QWidget *barrier = currentBarrierDialog(&window);
            return barrier ? barrier->findChild<QWidget *>(dialog) : nullptr;
        };
        if (!waitUntil([&] { return part() != nullptr; }, 5000))
            return false;
        auto *target = part()->findChild<QPushButton *>(button);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    }
    void type(ChatComposer *composer, const QString &text) {
        composer->field()->setFocus();
        composer->field()->setPlainText(text);
    }

    AuthProvider auth;
};

} // namespace

TEST_F(ChatActionsLive, TheComposerFollowsTheRoomAndTheAccount) {
    const Member me = appMember("writer");
    struct Case {
        QString room;
        bool accountProfile;
        ChatComposer::Mode mode;
    };
    const QList<Case> cases{{room("group"), true, ChatComposer::Mode::Full},
                            {SocialConstants::resultsRoom, true, ChatComposer::Mode::PhotoOnly},
                            {SocialConstants::broadcastRoomEn, true, ChatComposer::Mode::Hidden},
                            {SocialConstants::freeRoomEn, false, ChatComposer::Mode::Hidden}};
    for (const Case &c : cases) {
        QPointer<ChatRoomPage> page = open(c.room);
        ASSERT_TRUE(page && page->composer()) << c.room.toStdString();
        if (!c.accountProfile) {
            const auto profile = auth.userProfile;
            auth.userProfile.reset();
            auth.notifyListeners();
            EXPECT_EQ(page->composer()->mode(), c.mode);
            // The account profile arrives: the free room opens to the member at once.
            auth.userProfile = profile;
            auth.notifyListeners();
            EXPECT_EQ(page->composer()->mode(), ChatComposer::Mode::Full);
        } else {
            EXPECT_EQ(page->composer()->mode(), c.mode) << c.room.toStdString();
        }
        if (c.mode == ChatComposer::Mode::PhotoOnly) {
            EXPECT_TRUE(page->composer()->addPhotoButton()->isVisible());
            EXPECT_EQ(page->composer()->addPhotoButton()->text(), "Add photo");
            saveScreenshot(&window, "chat_composer_results_en");
        }
        navigator->pop();
        pump(50);
    }
}

// The broadcast room's composer follows the server's broadcaster list: hidden without the role,
// the full composer once the service lists the account, and hidden again when it is taken off.
TEST_F(ChatActionsLive, TheBroadcastRoomsComposerFollowsTheServersBroadcasterList) {
    const Member me = appMember("caster");
    QPointer<ChatRoomPage> page = open(SocialConstants::broadcastRoomEn);
    ASSERT_TRUE(page && page->composer());
    EXPECT_EQ(page->composer()->mode(), ChatComposer::Mode::Hidden);
    saveScreenshot(&window, "chat_broadcast_room_without_role_en");
    navigator->pop();
    pump(50);

    runTask(service->from("chat_broadcasters").insert(QJsonObject{{"user_id", me.id}}).execute());
    page = open(SocialConstants::broadcastRoomEn);
    ASSERT_TRUE(page && page->composer());
    EXPECT_EQ(page->composer()->mode(), ChatComposer::Mode::Full);
    saveScreenshot(&window, "chat_broadcast_room_with_role_en");
    navigator->pop();
    pump(50);

    runTask(service->from("chat_broadcasters").remove().eq("user_id", me.id).execute());
    page = open(SocialConstants::broadcastRoomEn);
    ASSERT_TRUE(page && page->composer());
    EXPECT_EQ(page->composer()->mode(), ChatComposer::Mode::Hidden);
    navigator->pop();
    pump(50);
}

TEST_F(ChatActionsLive, WritingReplyingAndPhotos) {
    const Member me = appMember("writer");
    const Member other = member("other");
    const QString roomId = room("group");
    const QString theirs = post(roomId, other.id, "Ktoś gra EURUSD?", QDateTime::currentDateTimeUtc().addSecs(-60));
    QPointer<ChatRoomPage> page = open(roomId);
    ASSERT_TRUE(page && page->composer());
    ChatComposer *composer = page->composer();
    EXPECT_EQ(composer->mode(), ChatComposer::Mode::Full);

    // Blanks and line breaks give no send button; Enter makes a line break, not a send.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral(" \n\n \t")}) {
        type(composer, blank);
        EXPECT_FALSE(composer->sendButton()->isVisible()) << blank.toStdString();
    }
    type(composer, "Pierwsza linia");
    composer->field()->moveCursor(QTextCursor::End);
    QTest::keyClick(composer->field(), Qt::Key_Return);
    QTest::keyClicks(composer->field(), "druga");
    EXPECT_EQ(composer->field()->toPlainText(), "Pierwsza linia\ndruga");
    EXPECT_TRUE(composer->sendButton()->isVisible());

    // A reply: the preview names the sender; sending consumes it.
    composer->setReplyingTo(theirs);
    ASSERT_TRUE(waitUntil([&] { return composer->replyPreview()->isVisible(); }));
    EXPECT_EQ(composer->replyPreview()->findChild<QLabel *>("replyName")->text(), other.nickname);
    saveScreenshot(&window, "chat_composer_reply_en");
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return composer->field()->toPlainText().isEmpty(); }));
    EXPECT_FALSE(composer->replyPreview()->isVisible()) << "gone before the send is answered";
    ASSERT_TRUE(waitUntil([&] { return newest(page, me.id).has_value(); }, 10000));
    EXPECT_EQ(newest(page, me.id)->body, "Pierwsza linia\ndruga");
    EXPECT_EQ(newest(page, me.id)->replyToMessageId, theirs);

    // Ctrl+Enter sends from the keyboard (the send button says so); a blank field sends nothing.
    EXPECT_EQ(composer->sendButton()->toolTip(), "Send (Ctrl+Enter; Enter adds a new line)");
    type(composer, "  ");
    QTest::keyClick(composer->field(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(composer->field()->toPlainText(), "  ") << "nothing to send";
    type(composer, "Z klawiatury");
    QTest::keyClick(composer->field(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return composer->field()->toPlainText().isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return newest(page, me.id) && newest(page, me.id)->body == "Z klawiatury"; }, 10000));

    // A refused text (the word filter) comes back to the field with its reply.
    composer->setReplyingTo(theirs);
    type(composer, "we can hack it");
    runTask(composer->sendMessage());
    EXPECT_EQ(composer->field()->toPlainText(), "we can hack it");
    EXPECT_EQ(composer->replyingToMessageId(), theirs);

    // Declined terms send nothing and keep the text.
    composer->setTermsCheck(declined);
    type(composer, "bez regulaminu");
    runTask(composer->sendMessage());
    EXPECT_EQ(composer->field()->toPlainText(), "bez regulaminu");
    composer->setTermsCheck(accepted);
    composer->setReplyingTo(std::nullopt);

    // The picker cancelled: the progress closes, nothing is sent.
    ImageUploadService::setPickerForTesting([](QWidget *) { return QString(); });
    const qsizetype before = page->controller()->messages().size();
    runTask(composer->pickAndSendImage());
    pump(20);
    EXPECT_EQ(currentBarrierDialog(&window), nullptr);
    EXPECT_EQ(page->controller()->messages().size(), before);

    // An upload that fails keeps the text.
    const QString path = dir.filePath("result.png");
    ImageUploadService::setPickerForTesting([path](QWidget *) { return path; });
    composer->setUploader(noAddress);
    type(composer, "Mój wynik");
    runTask(composer->pickAndSendImage());
    EXPECT_EQ(snackText(), "Error uploading photo");
    EXPECT_EQ(composer->field()->toPlainText(), "Mój wynik");
    pump(20);
    EXPECT_EQ(currentBarrierDialog(&window), nullptr);

    // A photo takes the text as its caption and the reply with it.
    composer->setUploader([](ImageUploadService::PickedImage file, QString folder) {
        return ImageUploadService::uploadImage(std::move(file), std::move(folder));
    });
    composer->setReplyingTo(theirs);
    runTask(composer->pickAndSendImage());
    EXPECT_TRUE(composer->field()->toPlainText().isEmpty());
    EXPECT_FALSE(composer->replyingToMessageId().has_value());
    ASSERT_TRUE(waitUntil([&] { return newest(page, me.id) && newest(page, me.id)->hasImage(); }, 10000));
    const ChatMessage photo = *newest(page, me.id);
    EXPECT_EQ(photo.body, "Mój wynik");
    EXPECT_EQ(photo.messageType, "mixed");
    EXPECT_EQ(photo.replyToMessageId, theirs);
    EXPECT_TRUE(photo.imageUrl->contains("/chat-images/" + me.id + "/chat-" + roomId + "/"))
        << photo.imageUrl->toStdString();
}

TEST_F(ChatActionsLive, TheResultsRoomTakesPhotosWithoutACaption) {
    const Member me = appMember("results");
    QPointer<ChatRoomPage> page = open(SocialConstants::resultsRoom);
    ASSERT_TRUE(page && page->composer());
    const QString path = dir.filePath("result.png");
    ImageUploadService::setPickerForTesting([path](QWidget *) { return path; });
    page->composer()->field()->setPlainText("ignored"); // no field shows here
    runTask(page->composer()->pickAndSendImage());
    ASSERT_TRUE(waitUntil([&] { return newest(page, me.id) && newest(page, me.id)->hasImage(); }, 10000));
    EXPECT_TRUE(newest(page, me.id)->body.isEmpty());
    EXPECT_EQ(newest(page, me.id)->messageType, "image");
}

TEST_F(ChatActionsLive, AMembersOwnMessagesAndAnotherMembersReportAndBlock) {
    const Member me = appMember("member");
    const Member troll = member("troll");
    const QString roomId = room("group");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString mine = post(roomId, me.id, "moja wiadomość", now.addSecs(-900));
    const QString spam = post(roomId, troll.id, "Zarabiaj 5000 zł dziennie!", now.addSecs(-600));
    QPointer<ChatRoomPage> page = open(roomId);
    ASSERT_TRUE(page);
    const auto find = [&](const QString &id) {
        for (const ChatMessage &m : page->controller()->messages())
            if (m.id == id)
                return m;
        return ChatMessage{};
    };

    // The long press on another's bubble: the blurred menu with its seven reactions.
    ChatMessageBubble *bubble = nullptr;
    for (qsizetype i = 0; i < page->messageList()->items().size() && !bubble; ++i)
        if (auto *b = qobject_cast<ChatMessageBubble *>(page->messageList()->rowWidget(i)))
            if (b->message().id == spam)
                bubble = b;
    ASSERT_NE(bubble, nullptr);
    QPointer<TelegramMessageMenu> menu = bubble->showMessageOptions();
    EXPECT_EQ(menu->findChildren<QPushButton *>("menu_reaction").size(), 7);
    EXPECT_EQ(menu->entryNames(), (QStringList{"menu_reply", "menu_copy", "menu_report", "menu_block"}));
    pump(TelegramMessageMenu::animationMs + 100);
    saveScreenshot(&window, "chat_room_menu_en");
    QTest::mouseClick(menu->findChildren<QPushButton *>("menu_reaction").at(3), Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto rows =
                runTask(troll.client->from("chat_message_reactions").select().eq("message_id", spam).execute()).rows();
            return rows.size() == 1 && rows.first().value("emoji").toString() == "🔥";
        },
        10000));

    const Actions::Backend live = Actions::Backend::live(page);
    using V = Actions::Variant;
    runDetached(Actions::edit(page.data(), V::Bubble, find(mine), live));
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(&window) != nullptr; }, 5000));
    currentBarrierDialog(&window)->findChild<QPlainTextEdit *>("chatEditField")->setPlainText("poprawiona");
    ASSERT_TRUE(click("chatEditDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Message updated"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return find(mine).body == "poprawiona"; }, 15000));

    // Another member's message cannot be edited or deleted from this client: the answer says so.
    runDetached(Actions::remove(page.data(), V::Grouped, find(spam), live));
    ASSERT_TRUE(click("chatDeleteDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Delete error"; }, 10000));

    runDetached(Actions::report(page.data(), V::Grouped, find(spam), live));
    ASSERT_TRUE(click("chatReportDialog", "reason_harassment"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Report sent"; }, 10000));
    const auto reports = runTask(service->from("content_reports").select().eq("message_id", spam).execute()).rows();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().value("reason").toString(), "harassment");
    EXPECT_EQ(reports.first().value("reported_by").toString(), me.id);

    runDetached(Actions::block(page.data(), V::Bubble, find(spam), live));
    ASSERT_TRUE(click("chatBlockDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "User blocked"; }, 10000));
    EXPECT_TRUE(blocked.isUserBlocked(troll.id));
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QWidget *>("blockedPlaceholder") != nullptr; }));

    runDetached(Actions::remove(page.data(), V::Bubble, find(mine), live));
    ASSERT_TRUE(click("chatDeleteDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Message deleted"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return find(mine).id.isEmpty(); }, 15000));

    // A client that believes the member is an administrator gets the entries, but not the right.
    auth.userProfile->isAdmin = true;
    menu = page->showGroupedMessageMenu(find(spam), false, QPoint());
    EXPECT_TRUE(menu->entryNames().contains("menu_admin_delete"));
    menu->close();
    runDetached(Actions::adminDelete(page.data(), V::Grouped, find(spam), live));
    ASSERT_TRUE(click("chatAdminDeleteDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Error: only administrators may delete messages"; }, 10000));
    runDetached(Actions::adminBlock(page.data(), V::Bubble, find(spam), live));
    ASSERT_TRUE(click("chatAdminBlockDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Error: only administrators may block members"; }, 10000));
    EXPECT_FALSE(find(spam).id.isEmpty()) << "still there";
}

TEST_F(ChatActionsLive, AnAdministratorDeletesAMessageAndBlocksItsSender) {
    const Member admin = appMember("admin", true);
    const Member troll = member("troll");
    const QString roomId = room("group");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString first = post(roomId, troll.id, "pierwszy spam", now.addSecs(-900));
    post(roomId, troll.id, "drugi spam", now.addSecs(-600));
    post(roomId, troll.id, "trzeci spam", now.addSecs(-300));
    const QString own = post(roomId, admin.id, "ogłoszenie", now.addSecs(-100));
    QPointer<ChatRoomPage> page = open(roomId);
    ASSERT_TRUE(page);
    const auto find = [&](const QString &id) {
        for (const ChatMessage &m : page->controller()->messages())
            if (m.id == id)
                return m;
        return ChatMessage{};
    };
    // The administrator's own message has no administrator entries.
    QPointer<TelegramMessageMenu> menu = page->showGroupedMessageMenu(find(own), true, QPoint());
    EXPECT_EQ(menu->entryNames(), (QStringList{"menu_reply", "menu_copy", "menu_edit", "menu_delete"}));
    menu->close();
    menu = page->showGroupedMessageMenu(find(first), false, QPoint());
    EXPECT_EQ(menu->entryNames().mid(4), (QStringList{"separator", "menu_admin_delete", "menu_admin_block"}));
    pump(TelegramMessageMenu::animationMs + 50);
    saveScreenshot(&window, "chat_room_menu_admin_en");
    QTest::mouseClick(menu->findChild<QPushButton *>("menu_admin_delete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(&window) != nullptr; }, 5000));
    saveScreenshot(&window, "chat_admin_delete_dialog_en");
    ASSERT_TRUE(click("chatAdminDeleteDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Message archived and deleted"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return find(first).id.isEmpty(); }, 15000));

    std::optional<ChatMessage> theirs;
    for (const ChatMessage &m : page->controller()->messages())
        if (m.senderUserId == troll.id)
            theirs = m;
    ASSERT_TRUE(theirs);
    runDetached(Actions::adminBlock(page.data(), Actions::Variant::Bubble, *theirs, Actions::Backend::live(page)));
    ASSERT_TRUE(click("chatAdminBlockDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "User blocked, 2 messages deleted"; }, 10000));
    const auto left = runTask(service->from("chat_messages").select("id").eq("user_id", troll.id).execute()).rows();
    EXPECT_TRUE(left.isEmpty());
}
