// The message menu and the actions behind it, offscreen: which entries show for whom, where the
// menu goes, how it closes, what each action's outcome tells in both variants, and the dialogs'
// flows over a back end that answers as each case needs.

#include "features/chat/chat_message_actions.h"
#include "features/chat/chat_message_bubble.h"
#include "features/chat/social_constants.h"
#include "features/chat/telegram_message_menu.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "toolkit/blurred_window_overlay.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"

#include "chat_samples.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using Actions = ChatMessageActions;
using Kind = ChatMessageActions::Outcome::Kind;
using chat_testing::answer;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

ChatMessage message(const QString &id, const QString &sender, const QString &body = QStringLiteral("Cześć!")) {
    return chat_testing::sampleMessage(id, sender, QStringLiteral("piotr_fx"), body);
}

QCoro::Task<bool> failure(QString text) {
    throw std::runtime_error(text.toStdString());
    co_return false;
}

QCoro::Task<QJsonObject> reply(QJsonObject object) {
    co_return object;
}

// A back end that records each call and answers what the case sets.
struct FakeBackend {
    QStringList calls;
    std::optional<bool> result = true; // none: the call throws "boom"
    QJsonObject procedureAnswer{{"success", true}};

    QCoro::Task<bool> respond() { return result ? answer(*result) : failure(QStringLiteral("boom")); }
    Actions::Backend backend() {
        Actions::Backend b;
        b.editMessage = [this](QString id, QString text) {
            calls.append("edit " + id + " " + text);
            return respond();
        };
        b.deleteMessage = [this](QString id) {
            calls.append("delete " + id);
            return respond();
        };
        b.reportMessage = [this](QString id, QString body, QString sender, QString reason) {
            calls.append(QStringList{"report", id, body, sender, reason}.join(' '));
            return respond();
        };
        b.blockUser = [this](QString id) {
            calls.append("block " + id);
            return respond();
        };
        b.callProcedure = [this](QString name, QJsonObject args) {
            calls.append(name + " " + QJsonDocument(args).toJson(QJsonDocument::Compact));
            return reply(procedureAnswer);
        };
        b.toggleReaction = [this](QString id, QString emoji) {
            calls.append("react " + id + " " + emoji);
        };
        return b;
    }
};

class MessageMenu : public ::testing::Test {
protected:
    void SetUp() override {
        window.setLocale(QLocale(QLocale::English));
        window.setObjectName(QStringLiteral("testWindow"));
        window.setAttribute(Qt::WA_StyledBackground, true);
        window.setStyleSheet(
            QStringLiteral("#testWindow { background: %1; }").arg(OrvantaTheme::rgba(OrvantaTheme::chatRoomTop)));
        auto *column = new QVBoxLayout(&window);
        for (const char *line : {"Cześć wszystkim!", "Ktoś dziś gra EURUSD?", "Widzę ładne odbicie od 1.0850 na H1."}) {
            auto *label = new QLabel(QString::fromUtf8(line), &window);
            label->setStyleSheet(QStringLiteral("color: white; font-size: 16px; background: %1; padding: 10px;"
                                                " border-radius: 12px;")
                                     .arg(OrvantaTheme::rgba(OrvantaTheme::chatOtherBubble)));
            column->addWidget(label);
        }
        column->addStretch();
        window.resize(520, 760);
        window.show();
        pump(30);
    }
    void TearDown() override { Actions::setBackendForTesting(std::nullopt); }

    TelegramMessageMenu *open(bool isAdmin, bool isMe, bool everything = true, bool adminActions = true) {
        const auto record = [this](const char *name) {
            return std::function<void()>([this, name] { called.append(QString::fromLatin1(name)); });
        };
        TelegramMessageMenuExtras extras;
        if (everything) {
            extras.onReply = record("reply");
            extras.onReport = record("report");
            extras.onBlock = record("block");
        }
        if (adminActions) {
            extras.onAdminDelete = record("adminDelete");
            extras.onAdminBlock = record("adminBlock");
        }
        return showTelegramMessageMenu(
            &window, isAdmin, isMe, message("m1", "u2"), everything ? record("copy") : nullptr,
            everything ? record("delete") : nullptr, everything ? record("edit") : nullptr,
            [this](const QString &emoji) { called.append("reaction " + emoji); }, window.mapToGlobal(QPoint(0, 300)),
            extras);
    }

    QString snackText() {
        SnackBar *bar = SnackBar::current(&window);
        return bar ? bar->text() : QString();
    }
    template <typename W = QWidget> W *dialogPart(const QString &name) {
        QWidget *barrier = currentBarrierDialog(&window);
        return barrier ? barrier->findChild<W *>(name) : nullptr;
    }
    bool click(const QString &dialog, const QString &button) {
        if (!waitUntil([&] { return dialogPart(dialog) != nullptr; }, 3000))
            return false;
        auto *target = dialogPart(dialog)->findChild<QPushButton *>(button);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton);
        return true;
    }

    QWidget window;
    QStringList called;
};

} // namespace

namespace {

// Waits out the opening animation: the panel shows, and takes clicks, once it has run.
bool opened(TelegramMessageMenu *menu) {
    return waitUntil([&] { return menu && menu->panel()->isVisible(); }, 3000);
}

} // namespace

TEST_F(MessageMenu, EntriesFollowOwnershipAndTheAdministratorFlag) {
    struct Case {
        const char *name;
        bool isMe, isAdmin, everything, adminActions;
        QStringList entries;
    };
    const QList<Case> cases{
        {"own message", true, false, true, true, {"menu_reply", "menu_copy", "menu_edit", "menu_delete"}},
        {"administrator's own message",
         true,
         true,
         true,
         true,
         {"menu_reply", "menu_copy", "menu_edit", "menu_delete"}},
        {"another's message", false, false, true, true, {"menu_reply", "menu_copy", "menu_report", "menu_block"}},
        {"another's, to an administrator",
         false,
         true,
         true,
         true,
         {"menu_reply", "menu_copy", "menu_report", "menu_block", "separator", "menu_admin_delete",
          "menu_admin_block"}},
        {"administrator without its actions",
         false,
         true,
         true,
         false,
         {"menu_reply", "menu_copy", "menu_report", "menu_block", "separator"}},
        {"the separator alone", false, true, false, false, {"separator"}},
        {"nothing given", false, false, false, false, {}},
    };
    for (const Case &c : cases) {
        TelegramMessageMenu *menu = open(c.isAdmin, c.isMe, c.everything, c.adminActions);
        EXPECT_EQ(menu->entryNames(), c.entries) << c.name;
        EXPECT_EQ(menu->findChildren<QPushButton *>("menu_reaction").size(), 7) << c.name;
        menu->close();
        pump(10);
    }
}

TEST_F(MessageMenu, PlacementHugsTheMessagesSideAndStaysOnScreen) {
    const QSize area(1000, 800);
    // 0.7 of the width, at most half the height.
    EXPECT_EQ(telegramMenuGeometry(area, 400, false), QRect(16, 340, 700, 400)) << "beside the press";
    EXPECT_EQ(telegramMenuGeometry(area, 400, true).left(), 1000 - 700 - 16) << "own messages on the right";
    EXPECT_EQ(telegramMenuGeometry(area, 20, false).top(), 100) << "near the top";
    EXPECT_EQ(telegramMenuGeometry(area, 20, false, 30).top(), 130) << "below the safe area";
    EXPECT_EQ(telegramMenuGeometry(area, 780, false).top(), 800 - 400 - 50) << "near the bottom";
    EXPECT_EQ(telegramMenuGeometry(area, 780, false, 0, 20).top(), 800 - 400 - 20 - 50);
}

TEST_F(MessageMenu, OnAWideWindowTheMenuStaysWithinItsMessagesRow) {
    window.resize(1400, 800);
    pump(10);
    const QRect row(window.mapToGlobal(QPoint(600, 300)), QSize(700, 60));
    for (const bool isMe : {false, true}) {
        Actions::Request request;
        request.message = message("m1", isMe ? "me" : "troll");
        request.isMe = isMe;
        request.position = row.topLeft();
        request.row = row;
        FakeBackend fake;
        QPointer<TelegramMessageMenu> menu = Actions::openMenu(&window, request, fake.backend());
        ASSERT_TRUE(menu);
        const QRect panel = menu->findChild<QFrame *>("menuPanel")->geometry();
        EXPECT_EQ(panel.width(), 490) << isMe;
        EXPECT_EQ(panel.left(), isMe ? 600 + 700 - 490 - 16 : 600 + 16) << isMe;
        EXPECT_EQ(panel.top(), 240) << isMe;
        // Once the opening animation has run (a loaded machine may take longer than its time).
        EXPECT_TRUE(waitUntil(
            [&] {
                return QApplication::focusWidget() == menu->findChildren<QPushButton *>("menu_reaction").value(0);
            },
            3000))
            << "the keyboard starts on the first reaction";
        menu->close();
        pump(10);
    }
}

TEST_F(MessageMenu, AReactionClosesTheMenuJustAfterAndATapOutsideCallsNothing) {
    QPointer<TelegramMessageMenu> menu = open(false, false);
    ASSERT_TRUE(waitUntil([&] { return menu->panel()->isVisible(); }, 3000)) << "once the opening animation has run";
    // Its content's height, at 0.7 of the width, from 60 px above the press.
    EXPECT_GT(menu->panel()->height(), 150);
    EXPECT_EQ(menu->panel()->geometry().topLeft(), QPoint(16, 240));
    EXPECT_EQ(menu->panel()->width(), qRound(window.width() * 0.7));
    saveScreenshot(&window, "chat_message_menu_en");
    QPushButton *heart = nullptr;
    for (QPushButton *b : menu->findChildren<QPushButton *>("menu_reaction"))
        if (b->property("emoji").toString() == QStringLiteral("❤️"))
            heart = b;
    ASSERT_NE(heart, nullptr);
    QTest::mouseClick(heart, Qt::LeftButton);
    EXPECT_EQ(called, QStringList{"reaction ❤️"}) << "at once";
    EXPECT_TRUE(menu) << "still shown for its bounce";
    EXPECT_EQ(menu->selectedEmoji(), QStringLiteral("❤️"));
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }, 2000));

    called.clear();
    menu = open(false, false);
    ASSERT_TRUE(opened(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }, 2000));
    pump(TelegramMessageMenu::actionDelayMs + 50);
    EXPECT_TRUE(called.isEmpty());
}

TEST_F(MessageMenu, AnActionThatOpensADialogRunsAfterTheMenuHasGone) {
    QPointer<TelegramMessageMenu> menu = open(true, false);
    ASSERT_TRUE(opened(menu));
    bool menuGoneWhenCalled = false;
    QPointer<QWidget> dialog;
    TelegramMessageMenuExtras extras;
    extras.onAdminDelete = [&] {
        menuGoneWhenCalled = menu.isNull();
        auto *content = new QLabel(QStringLiteral("dialog"));
        dialog = content;
        runDetached([](QWidget *host, QWidget *c) -> QCoro::Task<> {
            co_await showBarrierDialog(host, c);
        }(&window, content));
    };
    menu->close();
    pump(10);
    menu = showTelegramMessageMenu(&window, true, false, message("m1", "u2"), {}, {}, {}, {}, QPoint(), extras);
    ASSERT_TRUE(opened(menu));
    QTest::mouseClick(menu->findChild<QPushButton *>("menu_admin_delete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog.isNull(); }, 2000));
    EXPECT_TRUE(menuGoneWhenCalled);
    pump(200);
    EXPECT_TRUE(dialog && dialog->isVisible()) << "the dialog stays";
    closeBarrierDialog(dialog);
}

TEST_F(MessageMenu, TheBackdropIsTheWindowBlurredAndDimmedByTheFade) {
    BlurredWindowOverlay overlay(&window);
    overlay.show();
    overlay.setFade(0);
    const QImage clear = overlay.grab().toImage();
    overlay.setFade(1);
    const QImage full = overlay.grab().toImage();
    // Fade 0 is the window itself; fade 1 is dimmed to about half.
    const QPoint inside(window.width() / 2, 30);
    const QColor before = clear.pixelColor(inside);
    const QColor after = full.pixelColor(inside);
    EXPECT_LT(after.lightness(), before.lightness());
    // The blur spreads a sharp edge: a one-pixel line is much fainter afterwards.
    QImage line(100, 100, QImage::Format_ARGB32_Premultiplied);
    line.fill(Qt::black);
    for (int y = 0; y < 100; ++y)
        line.setPixelColor(50, y, Qt::white);
    const QImage soft = BlurredWindowOverlay::blurred(line, 8);
    EXPECT_LT(soft.pixelColor(50, 50).lightness(), 80);
    EXPECT_GT(soft.pixelColor(54, 50).lightness(), 0);
    EXPECT_EQ(BlurredWindowOverlay::blurred(line, 0), line) << "no blur at fade 0";
}

TEST_F(MessageMenu, OutcomesOfBothVariants) {
    const S &s = S::of(&window);
    struct Case {
        Actions::Variant variant;
        Actions::Action action;
        Kind kind;
        QString text; // empty: nothing shown
        QColor colour;
    };
    using V = Actions::Variant;
    using A = Actions::Action;
    const QColor green = OrvantaTheme::secondary, red = OrvantaTheme::error;
    QList<Case> cases;
    for (V v : {V::Bubble, V::Grouped}) {
        cases += {{v, A::Edit, Kind::Done, "Message updated", green},
                  {v, A::Edit, Kind::Refused, "Edit error", red},
                  {v, A::Delete, Kind::Done, "Message deleted", green},
                  {v, A::Delete, Kind::Refused, "Delete error", red},
                  {v, A::Report, Kind::Done, "Report sent", green},
                  {v, A::Report, Kind::Refused, "Report error", red},
                  {v, A::Report, Kind::Thrown, "Error: boom", red},
                  {v, A::Block, Kind::Done, "User blocked", green},
                  {v, A::Block, Kind::Refused, "Block error", red},
                  {v, A::AdminDelete, Kind::Done, "Message archived and deleted", green},
                  {v, A::AdminDelete, Kind::Refused, "Error: boom", red},
                  {v, A::AdminDelete, Kind::Thrown, "Error: boom", red},
                  {v, A::AdminBlock, Kind::Done, "User blocked, 3 messages deleted", OrvantaTheme::orange},
                  {v, A::AdminBlock, Kind::Refused, "Error: boom", red},
                  {v, A::AdminBlock, Kind::Thrown, "Error: boom", red}};
    }
    // Where they differ: a bubble's thrown edit, delete and block say why, a group's read as failures.
    cases += {{V::Bubble, A::Edit, Kind::Thrown, "Error: boom", red},
              {V::Bubble, A::Delete, Kind::Thrown, "Error: boom", red},
              {V::Bubble, A::Block, Kind::Thrown, "Error: boom", red},
              {V::Grouped, A::Edit, Kind::Thrown, "Edit error", red},
              {V::Grouped, A::Delete, Kind::Thrown, "Delete error", red},
              {V::Grouped, A::Block, Kind::Thrown, "Block error", red}};
    for (const Case &c : cases) {
        Actions::Outcome outcome;
        outcome.kind = c.kind;
        outcome.error = c.kind == Kind::Done ? QString() : QStringLiteral("boom");
        outcome.deletedMessages = 3;
        const auto snack = Actions::outcomeSnack(c.variant, c.action, outcome, s);
        const std::string where =
            std::to_string(int(c.variant)) + "/" + std::to_string(int(c.action)) + "/" + std::to_string(int(c.kind));
        ASSERT_TRUE(snack.has_value()) << where;
        EXPECT_EQ(snack->text, c.text) << where;
        EXPECT_EQ(snack->background, c.colour) << where;
    }
}

TEST_F(MessageMenu, ProcedureAnswers) {
    struct Case {
        const char *json;
        Kind kind;
        QString error;
        int deleted;
    };
    const QList<Case> cases{
        {R"({"success": true, "deleted_messages": 4, "archived_messages": 4})", Kind::Done, {}, 4},
        {R"({"success": true})", Kind::Done, {}, 0},
        {R"({"success": true, "deleted_messages": 2.0})", Kind::Done, {}, 2},
        {R"({"success": false, "error": "only administrators may block members"})", Kind::Refused,
         "only administrators may block members", 0},
        {R"({"success": "true"})", Kind::Refused, "success: false", 0},
        {R"({})", Kind::Refused, "success: false", 0},
    };
    for (const Case &c : cases) {
        const auto outcome = Actions::procedureOutcome(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(outcome.kind, c.kind) << c.json;
        EXPECT_EQ(outcome.error, c.error) << c.json;
        EXPECT_EQ(outcome.deletedMessages, c.deleted) << c.json;
    }
}

TEST_F(MessageMenu, AnEditOfNothingNewSendsNothing) {
    EXPECT_EQ(Actions::editedText("  nowa treść \n", "stara"), std::optional<QString>("nowa treść"));
    EXPECT_EQ(Actions::editedText("stara", "stara"), std::nullopt);
    EXPECT_EQ(Actions::editedText("  stara  ", "stara"), std::nullopt);
    EXPECT_EQ(Actions::editedText(" \n ", "stara"), std::nullopt);
    EXPECT_EQ(Actions::editedText("", ""), std::nullopt) << "an image's empty body saved empty";

    FakeBackend fake;
    for (const QString &typed : {QStringLiteral("Cześć!"), QStringLiteral("   ")}) {
        runDetached(Actions::edit(&window, Actions::Variant::Bubble, message("m1", "me"), fake.backend()));
        ASSERT_TRUE(waitUntil([&] { return dialogPart<QPlainTextEdit>("chatEditField") != nullptr; }, 3000));
        EXPECT_EQ(dialogPart<QPlainTextEdit>("chatEditField")->toPlainText(), "Cześć!");
        dialogPart<QPlainTextEdit>("chatEditField")->setPlainText(typed);
        ASSERT_TRUE(click("chatEditDialog", "dialogConfirm"));
        pump(100);
    }
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(MessageMenu, AnEditPassesTheWordFilterAsASendDoes) {
    FakeBackend fake;
    const struct {
        QString typed;
        bool filtered;
    } cases[] = {{QStringLiteral("Go to HELL"), true}, {QStringLiteral("Cześć wszystkim"), false}};
    for (const auto &c : cases) {
        runDetached(Actions::edit(&window, Actions::Variant::Bubble, message("m1", "me"), fake.backend()));
        ASSERT_TRUE(waitUntil([&] { return dialogPart<QPlainTextEdit>("chatEditField") != nullptr; }, 3000));
        dialogPart<QPlainTextEdit>("chatEditField")->setPlainText(c.typed);
        ASSERT_TRUE(click("chatEditDialog", "dialogConfirm"));
        if (c.filtered) {
            ASSERT_TRUE(waitUntil(
                [&] { return snackText() == "Your message violates community rules and was not sent."; }, 3000));
            EXPECT_TRUE(fake.calls.isEmpty()) << "the filtered text never reaches the back end";
        } else {
            ASSERT_TRUE(waitUntil([&] { return !fake.calls.isEmpty(); }, 3000));
            EXPECT_EQ(fake.calls.takeFirst(), "edit m1 " + c.typed);
        }
        pump(100);
    }
}

TEST_F(MessageMenu, DialogFlowsCallTheBackEndAndTellTheOutcome) {
    FakeBackend fake;
    const ChatMessage own = message("m1", "me", "stara treść");
    const ChatMessage theirs = message("m2", "troll", "spam!");
    const QPointer<QWidget> host(&window);
    using V = Actions::Variant;

    // Edit: the trimmed new text.
    runDetached(Actions::edit(host, V::Grouped, own, fake.backend()));
    ASSERT_TRUE(waitUntil([&] { return dialogPart<QPlainTextEdit>("chatEditField") != nullptr; }, 3000));
    saveScreenshot(currentBarrierDialog(&window), "chat_edit_dialog_en");
    dialogPart<QPlainTextEdit>("chatEditField")->setPlainText(" nowa treść ");
    ASSERT_TRUE(click("chatEditDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Message updated"; }, 3000));
    EXPECT_EQ(fake.calls.takeFirst(), "edit m1 nowa treść");

    // Cancel and a tap outside do nothing.
    runDetached(Actions::remove(host, V::Bubble, own, fake.backend()));
    ASSERT_TRUE(click("chatDeleteDialog", "dialogCancel"));
    runDetached(Actions::block(host, V::Bubble, theirs, fake.backend()));
    ASSERT_TRUE(waitUntil([&] { return dialogPart("chatBlockDialog") != nullptr; }, 3000));
    QTest::mouseClick(currentBarrierDialog(&window), Qt::LeftButton, {}, QPoint(2, 2));
    pump(100);
    EXPECT_TRUE(fake.calls.isEmpty());

    // Report: the chosen reason with the message's text and sender; a failure that threw says why.
    fake.result = std::nullopt;
    runDetached(Actions::report(host, V::Grouped, theirs, fake.backend()));
    ASSERT_TRUE(waitUntil([&] { return dialogPart("chatReportDialog") != nullptr; }, 3000));
    saveScreenshot(currentBarrierDialog(&window), "chat_report_dialog_en");
    ASSERT_TRUE(click("chatReportDialog", "reason_spam"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Error: boom"; }, 3000));
    EXPECT_EQ(fake.calls.takeFirst(), "report m2 spam! troll spam");

    // Block that answers false.
    fake.result = false;
    runDetached(Actions::block(host, V::Bubble, theirs, fake.backend()));
    ASSERT_TRUE(click("chatBlockDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Block error"; }, 3000));
    EXPECT_EQ(fake.calls.takeFirst(), "block troll");

    // The administrator's procedures with their parameters; a refusal shows its reason.
    fake.procedureAnswer = {{"success", true}, {"deleted_messages", 4}};
    runDetached(Actions::adminBlock(host, V::Grouped, theirs, fake.backend()));
    ASSERT_TRUE(waitUntil([&] { return dialogPart("chatAdminBlockDialog") != nullptr; }, 3000));
    saveScreenshot(currentBarrierDialog(&window), "chat_admin_block_dialog_en");
    ASSERT_TRUE(click("chatAdminBlockDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "User blocked, 4 messages deleted"; }, 3000));
    EXPECT_EQ(fake.calls.takeFirst(),
              R"(block_user_and_archive_messages {"p_block_reason":"Blokada przez administratora )"
              R"(z chatu","p_report_id":null,"p_user_id":"troll"})");
    fake.procedureAnswer = {{"success", false}, {"error", "only administrators may delete messages"}};
    runDetached(Actions::adminDelete(host, V::Bubble, theirs, fake.backend()));
    ASSERT_TRUE(click("chatAdminDeleteDialog", "dialogConfirm"));
    ASSERT_TRUE(waitUntil([&] { return snackText() == "Error: only administrators may delete messages"; }, 3000));
    EXPECT_EQ(fake.calls.takeFirst(), R"(delete_message_and_archive {"p_message_id":"m2","p_report_id":null})");
    EXPECT_EQ(SnackBar::current(&window)->background(), SnackBar::errorRed);
}

TEST_F(MessageMenu, TheBubblesOptionsGoThroughItsChipsAndItsHost) {
    FakeBackend fake;
    Actions::setBackendForTesting(fake.backend());
    ChatMessageBubble::Options options;
    options.isMe = false;
    options.actionsHost = &window;
    ChatMessageBubble theirs(message("m2", "troll", QString()), options, &window);
    theirs.resize(400, theirs.heightForWidth(400));
    theirs.show();
    QPointer<TelegramMessageMenu> menu = theirs.showMessageOptions();
    // No reply from a host that gives none, no copy for an empty body.
    EXPECT_EQ(menu->entryNames(), (QStringList{"menu_report", "menu_block"}));
    menu->close();

    int replies = 0;
    options.isMe = true;
    options.onReply = [&] {
        ++replies;
    };
    ChatMessageBubble own(message("m1", "me"), options, &window);
    own.resize(400, own.heightForWidth(400));
    own.show();
    menu = own.showMessageOptions();
    EXPECT_EQ(menu->entryNames(), (QStringList{"menu_reply", "menu_copy", "menu_edit", "menu_delete"}));
    ASSERT_TRUE(opened(menu));
    QTest::mouseClick(menu->findChild<QPushButton *>("menu_copy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Cześć!");
    EXPECT_EQ(snackText(), "Copied to clipboard");
    EXPECT_EQ(SnackBar::current(&window)->background(), OrvantaTheme::chatCopyNote);
    EXPECT_TRUE(waitUntil([&] { return menu.isNull(); }, 2000));

    // A group's reaction goes to the back end's toggle.
    Actions::Request request;
    request.variant = Actions::Variant::Grouped;
    request.message = message("m3", "troll");
    menu = Actions::openMenu(&window, request, fake.backend());
    QTest::mouseClick(menu->findChildren<QPushButton *>("menu_reaction").first(), Qt::LeftButton);
    EXPECT_EQ(fake.calls, QStringList{"react m3 👍"});
    EXPECT_EQ(replies, 0);
}
