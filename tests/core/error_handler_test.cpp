#include "core/detached.h"
#include "engine/engine.h"
#include "navigation/push_navigation.h"
#include "services/error_handler.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include "test_support.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::LogCapture;

namespace {

class ErrorHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { ErrorHandler::resetForTesting(); }
    void TearDown() override { ErrorHandler::resetForTesting(); }
};

QCoro::Task<> failingWork() {
    co_await QCoro::Task<>([]() -> QCoro::Task<> { co_return; }());
    throw std::runtime_error("socket closed");
}

} // namespace

TEST_F(ErrorHandlerTest, UncaughtAsyncErrorIsLoggedWithTheCurrentScreen) {
    ErrorHandler::initialize();
    ErrorHandler::initialize(); // a second call installs nothing more
    ErrorHandler::currentScreen = QStringLiteral("LoginScreen");
    LogCapture log;
    runDetached(failingWork());
    testing_support::pump(20);
    // Without a back-end client the logger prints an excerpt of what it would have written.
    EXPECT_EQ(log.lines(), (QStringList{"⚠️ [ERROR_LOGGER] Supabase not initialized, skipping DB log",
                                        "   Error: LoginScreen - socket closed..."}));
}

TEST_F(ErrorHandlerTest, ErrorBeforeAnyScreenIsTaggedUnknownAndLongTextsAreCut) {
    ErrorHandler::initialize();
    LogCapture log;
    ErrorHandler::reportToolkitError(QString(250, u'x'));
    testing_support::pump(20);
    EXPECT_TRUE(log.contains("   Error: Unknown - " + QString(100, u'x') + "..."));
    EXPECT_FALSE(log.contains(QString(101, u'x') + "..."));
}

TEST_F(ErrorHandlerTest, ErrorScreenShowsItsTextsAndRestartEndsTheProcessWithZero) {
    std::optional<int> exitCode;
    ErrorHandler::setExitHandler([&](int code) { exitCode = code; });
    std::unique_ptr<QWidget> screen(ErrorHandler::buildErrorWidget());
    screen->resize(800, 600);
    EXPECT_EQ(screen->findChild<QLabel *>("error_title")->text(), "Something went wrong");
    EXPECT_EQ(screen->findChild<QLabel *>("error_text")->text(),
              "We're working to fix this issue. Please restart the app.");
    testing_support::saveScreenshot(screen.get(), "error_screen");
    QTest::mouseClick(screen->findChild<QPushButton *>("error_restart"), Qt::LeftButton);
    EXPECT_EQ(exitCode, 0);
    ErrorHandler::setExitHandler({});
}

TEST_F(ErrorHandlerTest, APageThatFailsToBuildIsReplacedAndTheRestKeepsWorking) {
    ErrorHandler::initialize();
    Navigator nav;
    nav.setErrorBuilder([](const QString &, const QString &error) {
        ErrorHandler::reportToolkitError(error);
        return ErrorHandler::buildErrorWidget();
    });
    nav.addRoute("/ok", [](const QVariant &) { return new QLabel("fine"); });
    nav.addRoute("/bad", [](const QVariant &) -> QWidget * { throw std::runtime_error("null profile"); });
    nav.pushNamed("/ok");
    LogCapture log;
    nav.pushNamed("/bad");
    testing_support::pump(20);
    EXPECT_NE(nav.currentRoute()->page->findChild<QLabel *>("error_title"), nullptr);
    EXPECT_TRUE(log.contains("null profile"));
    EXPECT_TRUE(nav.pop());
    EXPECT_EQ(qobject_cast<QLabel *>(nav.currentRoute()->page.data())->text(), "fine");
}

// A dialog or a screen that fails to build in an event handler (the host reports it under its own
// category) shows the error screen over the window instead of a click that did nothing: once,
// however many failures follow, and the window goes on working once it is closed.
TEST_F(ErrorHandlerTest, AnEventHandlerFailureShowsTheErrorScreenOverTheWindow) {
    ErrorHandler::initialize();
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *nav = new Navigator(&window);
    layout->addWidget(nav);
    nav->push(new QLabel("fine"));
    window.show();
    PushNavigation::navigatorKey().attach(nav);
    const struct Detach {
        ~Detach() { PushNavigation::navigatorKey().attach(nullptr); }
    } detach;

    // Any other critical message is only reported.
    LogCapture log;
    qCritical("a critical message of another kind");
    testing_support::pump(20);
    EXPECT_EQ(currentBarrierDialog(&window), nullptr);
    EXPECT_TRUE(log.contains("a critical message of another kind"));

    const QLoggingCategory handlerFailures(ORVANTA_EVENT_HANDLER_CATEGORY);
    qCCritical(handlerFailures, "An event handler failed: %s", "the dialog failed to build");
    qCCritical(handlerFailures, "An event handler failed: %s", "and the next one too");
    ASSERT_TRUE(testing_support::waitUntil([&] { return currentBarrierDialog(&window) != nullptr; }));
    testing_support::pump(20);
    const QList<QWidget *> shown = window.findChildren<QWidget *>("error_dialog");
    ASSERT_EQ(shown.size(), 1);
    auto *title = shown.first()->findChild<QLabel *>("error_title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), "Something went wrong");
    EXPECT_TRUE(log.contains("the dialog failed to build"));
    EXPECT_TRUE(log.contains("and the next one too"));
    testing_support::saveScreenshot(&window, "error_dialog");

    closeBarrierDialog(shown.first());
    ASSERT_TRUE(testing_support::waitUntil([] { return !ErrorHandler::isErrorDialogShowing(); }));
    EXPECT_EQ(currentBarrierDialog(&window), nullptr);
    EXPECT_EQ(qobject_cast<QLabel *>(nav->currentRoute()->page.data())->text(), "fine");
}
