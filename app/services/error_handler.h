#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

// The process-wide hooks for errors nothing else caught: they print them and hand them to the
// back-end error log, tagged with the screen the user is on.
class ErrorHandler final {
public:
    static inline const QString toolkitErrorLabel = QStringLiteral("Toolkit Error");
    static inline const QString platformErrorLabel = QStringLiteral("Platform Error");

    // Installs the hooks; only the first call has an effect.
    static void initialize();
    static bool isInitialized();

    // The screen the user is on; screens set it to their own class name when they start.
    static std::optional<QString> currentScreen;

    // What the toolkit reports while building, laying out or painting (a page whose build threw,
    // a critical Qt message).
    static void reportToolkitError(const QString &error, const QString &stackTrace = {});
    // Uncaught asynchronous errors of the event loop.
    static void reportPlatformError(std::exception_ptr error);

    // The error screen that stands in for a component that failed to build (English only).
    static QWidget *buildErrorWidget();
    // The error screen in a dialog over the window of `context` (the app's navigator when none), for
    // a dialog or screen that failed to build outside any page's place; one at a time, and shown
    // after the failing event, not inside it. Escape or a click beside it closes it.
    static void showErrorDialog(QWidget *context = nullptr);
    static bool isErrorDialogShowing();

    // What the error screen's "Restart App" does (ends the process with code 0); for tests.
    static void setExitHandler(std::function<void(int)> exit);
    static void resetForTesting();

private:
    static void logError(const QString &label, const QString &error, const QString &stackTrace);
};
