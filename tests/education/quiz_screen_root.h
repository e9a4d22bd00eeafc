#pragma once

// A root like the application's for the quiz screens: the account and zone providers over the
// app-wide navigator, with the main screen's arrival steps and the live signals kept quiet.

#include "navigation/push_navigation.h"
#include "providers/auth_provider.h"
#include "providers/timezone_provider.h"
#include "screens/main_navigation_screen.h"
#include "services/signals_service.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace quiz_testing {

class ScreenRoot {
public:
    ScreenRoot() {
        SignalsService::setSource([this] { return _signalRows.stream(); });
        MainNavigationScreen::arrivalSteps() = {};
    }
    ~ScreenRoot() {
        close();
        SignalsService::resetSource();
        MainNavigationScreen::resetArrivalSteps();
    }

    // A fresh window in `language` with the hub's place taken by a label.
    void open(const QLocale &language) {
        close();
        window = std::make_unique<QWidget>();
        window->resize(1180, 820);
        window->setLocale(language);
        auto *scope = new ProviderScope(window.get());
        scope->provideValue<AuthProvider>(&auth);
        scope->provide<TimezoneProvider>([] { return std::make_unique<TimezoneProvider>(); });
        navigator = new Navigator(window.get());
        navigator->resize(window->size());
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("hub"); });
        navigator->pushNamed("/");
        PushNavigation::navigatorKey().attach(navigator);
        window->show();
    }
    void close() {
        window.reset();
        navigator = nullptr;
        testing_support::pump(10);
    }

    // A dialog of that name that is showing, else none.
    static QDialog *visibleDialog(const QString &name) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == name && d->isVisible())
                return d;
        return nullptr;
    }

    // The window with a dialog drawn over it, as the member sees both.
    void screenshotWithDialog(QDialog *dialog, const QString &name) {
        testing_support::pump(50);
        QPixmap shot = window->grab();
        QPainter p(&shot);
        p.drawPixmap(0, 0, dialog->grab());
        p.end();
        shot.save(testing_support::saveScreenshot(window.get(), name));
    }

    AuthProvider auth;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;

private:
    StreamController<SignalsService::ActiveRows> _signalRows{true};
};

} // namespace quiz_testing
