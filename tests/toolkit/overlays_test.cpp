#include "toolkit/overlays.h"

#include "toolkit/blurred_window_overlay.h"
#include "toolkit/key_activation.h"

#include "test_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using testing_support::pump;

namespace {
struct Window {
    QWidget root;
    QWidget *screen;
    Window() : screen(new QWidget(&root)) {
        root.resize(800, 600);
        screen->setGeometry(root.rect());
        root.show();
    }
};
} // namespace

TEST(SnackBar, ShowsAtTheBottomReplacesTheCurrentOneAndHidesAfterItsDuration) {
    Window w;
    QPointer<SnackBar> first = SnackBar::show(w.screen, "Saved", {.durationMs = 100});
    SnackBar *error = SnackBar::showError(w.screen, "❌ Could not save", 150);
    pump();
    EXPECT_EQ(SnackBar::current(w.screen), error);
    EXPECT_TRUE(!first || !first->isVisible()) << "the replaced bar is hidden or already gone";
    EXPECT_EQ(error->text(), "❌ Could not save");
    EXPECT_EQ(error->background(), SnackBar::errorRed);
    EXPECT_GT(error->geometry().top(), 500);
    EXPECT_LE(error->geometry().bottom(), 600);
    testing_support::saveScreenshot(&w.root, "snack_bar_error");
    EXPECT_TRUE(testing_support::waitUntil([&] { return SnackBar::current(w.screen) == nullptr; }, 2000));
}

TEST(SnackBar, QueuedBarsWaitTheirTurnAndAReplacingBarLetsThemWait) {
    Window w;
    const SnackBarOptions queued{.durationMs = 60000, .queued = true};
    SnackBar *first = SnackBar::show(w.screen, "Report closed", queued);
    ASSERT_TRUE(first);
    EXPECT_EQ(SnackBar::show(w.screen, "User blocked", queued), nullptr) << "waits for the first";
    EXPECT_EQ(SnackBar::show(w.screen, "Third", queued), nullptr);
    EXPECT_EQ(SnackBar::queuedTexts(w.screen), QStringList({"User blocked", "Third"}));

    // A bar that replaces the one showing does not jump the queue's order; the queue goes on after it.
    SnackBar *urgent = SnackBar::show(w.screen, "Urgent", {.durationMs = 60000});
    pump();
    EXPECT_EQ(SnackBar::current(w.screen), urgent);
    EXPECT_EQ(SnackBar::queuedTexts(w.screen).size(), 2);

    urgent->dismiss();
    ASSERT_TRUE(SnackBar::current(w.screen));
    EXPECT_EQ(SnackBar::current(w.screen)->text(), "User blocked");
    SnackBar::hideCurrent(w.screen);
    ASSERT_TRUE(SnackBar::current(w.screen));
    EXPECT_EQ(SnackBar::current(w.screen)->text(), "Third");
    EXPECT_TRUE(SnackBar::queuedTexts(w.screen).isEmpty());
    // Its own time running out ends the last one too.
    SnackBar::current(w.screen)->dismiss();
    EXPECT_EQ(SnackBar::current(w.screen), nullptr);

    SnackBar *shortOne = SnackBar::show(w.screen, "Short", {.durationMs = 50, .queued = true});
    EXPECT_EQ(SnackBar::show(w.screen, "After it", {.durationMs = 60000, .queued = true}), nullptr);
    ASSERT_TRUE(shortOne);
    EXPECT_TRUE(testing_support::waitUntil(
        [&] { return SnackBar::current(w.screen) && SnackBar::current(w.screen)->text() == "After it"; }, 3000));
}

// A bar over the bottom of a screen (the sandbox's tab bar) never swallows a click meant for what
// lies under it; a bar with an action still takes the press on its button.
TEST(SnackBar, ClicksPassThroughABarWithoutAnAction) {
    Window w;
    auto *tab = new QPushButton(QStringLiteral("Trade"), w.screen);
    tab->setGeometry(0, 540, 800, 60);
    tab->show();
    int pressed = 0;
    QObject::connect(tab, &QPushButton::clicked, [&] { ++pressed; });
    SnackBar *bar = SnackBar::show(w.screen, "Saved", {.durationMs = 5000});
    pump();
    ASSERT_TRUE(bar->geometry().intersects(tab->geometry()));
    const QPoint middle = bar->geometry().center();
    QWidget *under = w.root.childAt(middle);
    ASSERT_TRUE(under);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&w.root, middle));
    EXPECT_EQ(under, tab);
    EXPECT_EQ(pressed, 1);

    int acted = 0;
    SnackBar *undo = SnackBar::show(w.screen, "Deleted", {.durationMs = 5000, .actionLabel = "Undo", .onAction = [&] {
                                                             ++acted;
                                                         }});
    pump();
    QPushButton *action = undo->findChild<QPushButton *>();
    ASSERT_TRUE(action);
    const QPoint onAction = action->mapTo(&w.root, action->rect().center());
    EXPECT_EQ(w.root.childAt(onAction), action);
}

TEST(SnackBar, TextIsShownAsPlainText) {
    Window w;
    SnackBar *bar = SnackBar::show(w.screen, "<b>not bold</b>");
    EXPECT_EQ(bar->findChild<QLabel *>()->textFormat(), Qt::PlainText);
}

TEST(BottomSheet, CompletesWithTheValueGivenFromInsideOrNothingOnATapOutside) {
    Window w;
    QVariant result = "unset";
    bool done = false;
    auto *content = new QWidget;
    content->setMinimumHeight(200);
    auto *button = new QPushButton("Pick", content);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button] { closeBottomSheet(button, QStringLiteral("picked")); });
    auto waiter = [&](QWidget *c) -> QCoro::Task<> {
        result = co_await showModalBottomSheet(w.screen, c);
        done = true;
    };
    auto task = waiter(content);
    pump();
    EXPECT_GE(content->geometry().top(), 300) << "the sheet rises from the bottom";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_EQ(result.toString(), "picked");

    done = false;
    auto *other = new QWidget;
    other->setMinimumHeight(100);
    auto second = waiter(other);
    pump();
    auto *scrim = w.root.findChild<QWidget *>("orvanta_bottom_sheet");
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(400, 50));
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }));
    EXPECT_FALSE(result.isValid());
    // A window that goes away with its sheet open ends the wait without a value.
    auto root = std::make_unique<QWidget>();
    root->resize(400, 300);
    root->show();
    auto orphaned = showModalBottomSheet(root.get(), new QLabel("gone"));
    pump();
    root.reset();
    EXPECT_FALSE(testing_support::runTask(std::move(orphaned), std::chrono::seconds(2)).isValid());
}

TEST(Dialogs, ShowDialogCompletesWithTheResultWithoutBlocking) {
    Window w;
    auto *dialog = new QDialog(&w.root);
    int code = -1;
    auto waiter = [&]() -> QCoro::Task<> {
        code = co_await showDialog(dialog);
    };
    auto task = waiter();
    EXPECT_EQ(code, -1) << "showing a dialog must not block";
    EXPECT_TRUE(dialog->isVisible());
    dialog->done(QDialog::Accepted);
    EXPECT_TRUE(testing_support::waitUntil([&] { return code == QDialog::Accepted; }));
}

TEST(FocusClearer, TapOutsideATextFieldClearsItsFocus) {
    Window w;
    auto *layout = new QVBoxLayout(w.screen);
    auto *field = new QLineEdit(w.screen);
    auto *other = new QLineEdit(w.screen);
    auto *plain = new QLabel("tap here", w.screen);
    layout->addWidget(field);
    layout->addWidget(other);
    layout->addWidget(plain);
    installFocusClearer(&w.root);
    pump();
    w.root.activateWindow();
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_TRUE(other->hasFocus()) << "a tap on another field moves the focus there";
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_FALSE(other->hasFocus());
}

TEST(BarrierDialog, CentresWithinItsLimitsAndAnswersItsValueOrNothing) {
    auto root = std::make_unique<QWidget>();
    root->resize(1000, 600);
    root->show();
    // Taller than the limit: it gets the limit's height.
    auto *content = new QLabel(QStringLiteral("line\n").repeated(200));
    auto *button = new QPushButton("Yes", content);
    QObject::connect(button, &QPushButton::clicked, button, [button] { closeBarrierDialog(button, true); });
    BarrierDialogOptions options;
    options.maxWidth = 420;
    options.maxHeightFraction = 0.85;
    auto answered = showBarrierDialog(root.get(), content, options);
    pump();
    EXPECT_EQ(content->geometry(), QRect((1000 - 420) / 2, (600 - 510) / 2, 420, 510));
    ASSERT_NE(currentBarrierDialog(root.get()), nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(currentBarrierDialog(root.get()), nullptr) << "after the click";
    EXPECT_EQ(testing_support::runTask(std::move(answered), std::chrono::seconds(2)), QVariant(true));
    EXPECT_EQ(currentBarrierDialog(root.get()), nullptr);

    // Escape and a window that goes away both end the wait without a value.
    auto escaped = showBarrierDialog(root.get(), new QLabel("esc"));
    QTest::keyClick(currentBarrierDialog(root.get()), Qt::Key_Escape);
    EXPECT_EQ(currentBarrierDialog(root.get()), nullptr) << "after escape";
    EXPECT_FALSE(testing_support::runTask(std::move(escaped), std::chrono::seconds(2)).isValid());
    auto orphaned = showBarrierDialog(root.get(), new QLabel("gone"));
    root.reset();
    EXPECT_FALSE(testing_support::runTask(std::move(orphaned), std::chrono::seconds(2)).isValid());
}

TEST(BarrierDialog, ABarrierThatIsNotDismissibleIgnoresClicksOutside) {
    Window w;
    BarrierDialogOptions options;
    options.dismissible = false;
    auto *content = new QLabel("stay");
    auto task = showBarrierDialog(w.screen, content, options);
    QWidget *barrier = currentBarrierDialog(w.screen);
    ASSERT_NE(barrier, nullptr);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(3, 3));
    pump();
    EXPECT_EQ(currentBarrierDialog(w.screen), barrier);
    closeBarrierDialog(content, QStringLiteral("done"));
    EXPECT_EQ(testing_support::runTask(std::move(task)).toString(), "done");
}

// A form shown in a dialog or a sheet gets the keyboard at its first field that takes typing (not a
// hidden, disabled or read-only one), so that the first keys typed are not lost; Escape still closes it.
TEST(BarrierDialog, AFormTakesTheFocusAtItsFirstField) {
    Window w;
    const auto form = [] {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->addWidget(new QPushButton("Pomoc", content));
        auto *hidden = new QLineEdit(content);
        hidden->setObjectName("hidden");
        hidden->hide();
        auto *readOnly = new QLineEdit(content);
        readOnly->setReadOnly(true);
        auto *disabled = new QLineEdit(content);
        disabled->setEnabled(false);
        auto *first = new QLineEdit(content);
        first->setObjectName("first");
        column->addWidget(readOnly);
        column->addWidget(disabled);
        column->addWidget(first);
        column->addWidget(new QLineEdit(content));
        return content;
    };
    QWidget *content = form();
    auto task = showBarrierDialog(w.screen, content);
    pump();
    EXPECT_EQ(w.root.focusWidget(), content->findChild<QLineEdit *>("first"));
    QTest::keyClicks(w.root.focusWidget(), "EURUSD");
    EXPECT_EQ(content->findChild<QLineEdit *>("first")->text(), "EURUSD");
    QTest::keyClick(w.root.focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(testing_support::runTask(std::move(task), std::chrono::seconds(2)).isValid()) << "Escape closes it";

    QWidget *sheet = form();
    auto sheetTask = showModalBottomSheet(w.screen, sheet);
    pump();
    EXPECT_EQ(w.root.focusWidget(), sheet->findChild<QLineEdit *>("first"));
    closeBottomSheet(sheet);
    testing_support::runTask(std::move(sheetTask), std::chrono::seconds(2));

    // Without a field the dialog itself keeps the focus.
    auto *plain = new QLabel("Sure?");
    auto asked = showBarrierDialog(w.screen, plain);
    pump();
    EXPECT_EQ(qobject_cast<QLineEdit *>(w.root.focusWidget()), nullptr);
    closeBarrierDialog(plain);
    testing_support::runTask(std::move(asked), std::chrono::seconds(2));
}

// While a dialog, a sheet or a pop-up layer is open, what lies behind it gets no key, no press and
// no focus: Tab goes round inside it, a key aimed behind it lands in it, Escape closes it.
TEST(ModalLayers, OwnTheKeyboardAndThePointerOfTheirWindow) {
    struct Behind final : QPushButton {
        using QPushButton::QPushButton;
        int keys = 0;
        void keyPressEvent(QKeyEvent *event) override {
            ++keys;
            QPushButton::keyPressEvent(event);
        }
    };
    const auto twoButtons = [](QWidget *content) {
        auto *column = new QVBoxLayout(content);
        for (const char *name : {"first", "second"}) {
            auto *button = new QPushButton(QString::fromLatin1(name), content);
            button->setObjectName(QString::fromLatin1(name));
            column->addWidget(button);
        }
        content->setMinimumSize(200, 120);
    };
    enum Kind { Dialog, Sheet, Blurred };
    for (const Kind kind : {Dialog, Sheet, Blurred}) {
        SCOPED_TRACE(kind);
        Window w;
        auto *column = new QVBoxLayout(w.screen);
        auto *sidebar = new Behind("Profil", w.screen);
        int sidebarClicks = 0;
        QObject::connect(sidebar, &QPushButton::clicked, sidebar, [&] { ++sidebarClicks; });
        column->addWidget(sidebar);
        column->addWidget(new QPushButton("Czat", w.screen));
        pump();
        sidebar->setFocus();
        ASSERT_EQ(w.root.focusWidget(), sidebar);

        bool closed = false;
        QPointer<QWidget> layer;
        QCoro::Task<QVariant> task = [] -> QCoro::Task<QVariant> {
            co_return QVariant();
        }();
        auto *content = new QWidget;
        twoButtons(content);
        if (kind == Dialog) {
            task = showBarrierDialog(w.screen, content);
            layer = currentBarrierDialog(w.screen);
        } else if (kind == Sheet) {
            task = showModalBottomSheet(w.screen, content);
            layer = w.root.findChild<QWidget *>("orvanta_bottom_sheet");
        } else {
            auto *overlay = new BlurredWindowOverlay(w.screen);
            QObject::connect(overlay, &BlurredWindowOverlay::dismissRequested, overlay, [&closed, overlay] {
                closed = true;
                overlay->deleteLater();
            });
            content->setParent(overlay);
            content->setGeometry(100, 100, 200, 120);
            overlay->show();
            content->findChild<QWidget *>("first")->setFocus();
            layer = overlay;
        }
        ASSERT_NE(layer, nullptr);
        pump();
        ASSERT_TRUE(layer->isAncestorOf(w.root.focusWidget())) << "the focus moves into the layer";

        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(w.root.focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(layer->isAncestorOf(w.root.focusWidget())) << "Tab " << i;
        }
        QTest::keyClick(w.root.focusWidget(), Qt::Key_Backtab);
        EXPECT_TRUE(layer->isAncestorOf(w.root.focusWidget()));

        // Something behind takes the focus anyway: its keys and presses go nowhere, and the focus
        // comes back.
        sidebar->setFocus();
        QTest::keyClick(sidebar, Qt::Key_Down);
        QTest::keyClick(sidebar, Qt::Key_Return);
        QTest::keyClick(sidebar, Qt::Key_Space);
        QTest::mouseClick(sidebar, Qt::LeftButton);
        pump();
        EXPECT_EQ(sidebar->keys, 0);
        EXPECT_EQ(sidebarClicks, 0);
        EXPECT_TRUE(layer->isAncestorOf(w.root.focusWidget()));

        // Escape closes it, even aimed behind it.
        QTest::keyClick(sidebar, Qt::Key_Escape);
        if (kind == Blurred) {
            EXPECT_TRUE(closed);
        } else {
            EXPECT_FALSE(testing_support::runTask(std::move(task), std::chrono::seconds(2)).isValid());
        }
        pump();
        // Closed, the screen behind has its keys again.
        sidebar->setFocus();
        QTest::keyClick(sidebar, Qt::Key_Space);
        EXPECT_EQ(sidebarClicks, 1);
    }

    // A layer on its way out (still fading, still shown) gives the window back at once.
    Window w;
    auto *behind = new QPushButton("Czat", w.screen);
    behind->show();
    int clicks = 0;
    QObject::connect(behind, &QPushButton::clicked, behind, [&] { ++clicks; });
    auto *fading = new BlurredWindowOverlay(w.screen);
    fading->show();
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    releaseWindowInput(fading);
    QTest::mouseClick(behind, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

// Enter presses the focused button once, as Space does; a check box keeps Space alone and a dialog's
// default button answers Enter by itself, once.
TEST(EnterPressesButtons, OnlyPlainButtonsAndEachOnce) {
    installEnterPressesButtons(qApp);
    installEnterPressesButtons(qApp); // installing twice changes nothing
    Window w;
    auto *column = new QVBoxLayout(w.screen);
    auto *plain = new QPushButton("Zarejestruj się", w.screen);
    auto *box = new QCheckBox("Zgoda", w.screen);
    column->addWidget(plain);
    column->addWidget(box);
    plain->show();
    box->show();
    int clicks = 0;
    QObject::connect(plain, &QPushButton::clicked, plain, [&] { ++clicks; });
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    QTest::keyClick(plain, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(plain, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicks, 2);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_FALSE(box->isChecked());

    QDialog dialog(&w.root);
    auto *ok = new QPushButton("OK", &dialog);
    int accepted = 0;
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] { ++accepted; });
    ok->setDefault(true);
    dialog.show();
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
}
