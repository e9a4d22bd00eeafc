#pragma once

#include "features/auth/account_form.h"
#include "providers/auth_provider.h"
#include "screens/placeholder_screen.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace signup_test {

// A root like the application's: the account state over a navigator whose neighbouring screens
// are stand-ins that carry their route's name.
class ScreenFixture {
public:
    explicit ScreenFixture(const QString &language = QStringLiteral("en"), QSize size = QSize(1000, 900)) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(language));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        navigator = new Navigator(root.get());
        navigator->resize(root->size());
        for (const char *name : {"/", "/login", "/main", "/guard", "/signup"})
            navigator->addRoute(QString::fromLatin1(name),
                                [name](const QVariant &) { return new PlaceholderScreen(QString::fromLatin1(name)); });
        navigator->pushNamed(QStringLiteral("/"));
        root->show();
    }
    ~ScreenFixture() {
        root.reset();
        testing_support::pump(10);
    }

    template <typename Screen> Screen *open(Screen *screen, const QString &name = {}) {
        navigator->push(screen, name);
        testing_support::pump(30);
        return screen;
    }
    QString topName() const {
        const RouteInfo *route = navigator->currentRoute();
        if (!route || !route->page)
            return {};
        if (auto *placeholder = qobject_cast<PlaceholderScreen *>(route->page.data()))
            return placeholder->screenName();
        return route->page->metaObject()->className();
    }
    QString shot(const QString &name) { return testing_support::saveScreenshot(root.get(), name); }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QLineEdit *edit(const QString &field) const { return find<QLineEdit>(field + QStringLiteral("_edit")); }
    std::optional<QString> fieldError(const QString &field) const { return find<FormField>(field)->error(); }
    std::optional<QString> box(const QString &name) const { return find<account_form::MessageBox>(name)->message(); }
    void type(const QString &field, const QString &text) {
        QLineEdit *e = edit(field);
        e->setFocus();
        e->setText(text);
    }

    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace signup_test
