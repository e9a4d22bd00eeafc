#include "services/error_handler.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "engine/engine.h"
#include "navigation/push_navigation.h"
#include "services/error_logger.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

#include <unistd.h>

std::optional<QString> ErrorHandler::currentScreen;

namespace {

bool g_initialized = false;
bool g_errorDialogShowing = false;
QtMessageHandler g_previousMessageHandler = nullptr;

std::function<void(int)> &exitHandler() {
    static std::function<void(int)> handler = [](int code) {
        ::_exit(code);
    };
    return handler;
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    if (type == QtCriticalMsg || type == QtFatalMsg)
        ErrorHandler::reportToolkitError(message);
    // A dialog or a screen that failed to build in an event handler: the member sees the error
    // screen instead of a click that did nothing.
    if (type == QtCriticalMsg && context.category && std::strcmp(context.category, ORVANTA_EVENT_HANDLER_CATEGORY) == 0)
        ErrorHandler::showErrorDialog();
}

QCoro::Task<> showErrorOver(QPointer<QWidget> context) {
    if (context) {
        QWidget *content = ErrorHandler::buildErrorWidget();
        content->setObjectName(QStringLiteral("error_dialog"));
        content->setMinimumSize(480, 380);
        BarrierDialogOptions options;
        options.maxWidth = 560;
        try {
            co_await showBarrierDialog(context, content, options);
        } catch (...) {
            // Nothing more to show: the failure is reported already.
        }
    }
    g_errorDialogShowing = false;
}

QWidget *buildErrorPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("error_screen"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#error_screen { background: @screenBackground; }")));
    page->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    auto *icon = new QLabel(page);
    icon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), 64, OrvantaTheme::tertiary));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *title = new QLabel(QStringLiteral("Something went wrong"), page);
    title->setObjectName(QStringLiteral("error_title"));
    title->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @tertiary; font-size: 24px; font-weight: bold;")));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(8);
    auto *text = new QLabel(QStringLiteral("We're working to fix this issue. Please restart the app."), page);
    text->setObjectName(QStringLiteral("error_text"));
    text->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @textPrimary/0.7; font-size: 16px;")));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addSpacing(24);
    auto *restart = new QPushButton(QStringLiteral("Restart App"), page);
    restart->setObjectName(QStringLiteral("error_restart"));
    restart->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { background: @tertiary; padding: 12px 24px; } QPushButton:hover { background: @amber; }")));
    QObject::connect(restart, &QPushButton::clicked, [] { exitHandler()(0); });
    layout->addWidget(restart, 0, Qt::AlignHCenter);
    layout->addStretch();
    for (QLabel *label : page->findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    return page;
}

} // namespace

void ErrorHandler::initialize() {
    if (g_initialized)
        return;
    g_previousMessageHandler = qInstallMessageHandler(&onQtMessage);
    setUncaughtErrorHandler(&ErrorHandler::reportPlatformError);
    g_initialized = true;
}

bool ErrorHandler::isInitialized() {
    return g_initialized;
}

void ErrorHandler::reportToolkitError(const QString &error, const QString &stackTrace) {
    Log::print(QStringLiteral("══╡ EXCEPTION CAUGHT BY THE UI TOOLKIT ╞══\n") + error);
    logError(toolkitErrorLabel, error, stackTrace);
}

void ErrorHandler::reportPlatformError(std::exception_ptr error) {
    logError(platformErrorLabel, streamErrorMessage(error), QString());
}

void ErrorHandler::logError(const QString &label, const QString &error, const QString &stackTrace) {
    const QString errorType = label.toLower().replace(u' ', u'_');
    const QString screen = currentScreen.value_or(QStringLiteral("Unknown"));
    runDetached(ErrorLogger::logError(error, errorType, screen,
                                      stackTrace.isEmpty() ? std::nullopt : std::optional<QString>(stackTrace)));
}

QWidget *ErrorHandler::buildErrorWidget() {
    // A whole component of its own, with its own navigator, so that it works wherever it lands.
    auto *navigator = new Navigator;
    navigator->setObjectName(QStringLiteral("error_component"));
    navigator->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    navigator->push(buildErrorPage());
    return navigator;
}

void ErrorHandler::showErrorDialog(QWidget *context) {
    if (g_errorDialogShowing || !qApp)
        return;
    g_errorDialogShowing = true;
    QPointer<QWidget> over = context ? context : static_cast<QWidget *>(PushNavigation::navigatorKey().currentState());
    if (!over)
        over = QApplication::activeWindow();
    // After the failing event has unwound, on the UI thread.
    QTimer::singleShot(0, qApp, [over] { runDetached(showErrorOver(over)); });
}

bool ErrorHandler::isErrorDialogShowing() {
    return g_errorDialogShowing;
}

void ErrorHandler::setExitHandler(std::function<void(int)> exit) {
    exitHandler() = exit ? std::move(exit) : [](int code) {
        ::_exit(code);
    };
}

void ErrorHandler::resetForTesting() {
    if (g_initialized)
        qInstallMessageHandler(g_previousMessageHandler);
    setUncaughtErrorHandler({});
    g_initialized = false;
    g_previousMessageHandler = nullptr;
    currentScreen.reset();
}
