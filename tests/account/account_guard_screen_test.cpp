#include "screens/account_guard_screen.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <QLabel>

#include <gtest/gtest.h>

TEST(AccountGuardScreen, DeletedLineShowsTheLocalTimeOrTheFallback) {
    const QDateTime when = QDateTime::fromString("2025-03-04T05:06:07.250Z", Qt::ISODateWithMs);
    EXPECT_EQ(AccountGuardScreen::deletedLineFor(QJsonValue("2025-03-04T05:06:07.250Z")),
              "Usunięte " + when.toLocalTime().toString("yyyy-MM-dd HH:mm:ss"));
    for (const QJsonValue &none : {QJsonValue(), QJsonValue("not a time"), QJsonValue(42)})
        EXPECT_EQ(AccountGuardScreen::deletedLineFor(none), "Konto oznaczone jako usunięte.");
}

TEST(AccountGuardScreen, WithoutASignedInUserTheStackIsClearedForLogin) {
    Navigator nav;
    nav.addRoute("/login", [](const QVariant &) { return new QLabel("login"); });
    nav.addRoute("/main", [](const QVariant &) { return new QLabel("main"); });
    nav.pushNamed("/main");
    nav.push(new AccountGuardScreen, "/guard");
    EXPECT_TRUE(testing_support::waitUntil([&] { return nav.currentRoute()->name == "/login"; }));
    EXPECT_EQ(nav.depth(), 1);
}

TEST(AccountGuardScreen, NoticeInBothLanguages) {
    for (const char *language : {"pl", "en"}) {
        QWidget window;
        window.setLocale(QLocale(language));
        window.resize(900, 700);
        auto *guard = new AccountGuardScreen(&window);
        guard->resize(900, 700);
        guard->showDeletedNotice(QJsonObject{{"status", "DELETED"}, {"deleted_at", QJsonValue()}});
        EXPECT_TRUE(guard->isShowingNotice());
        EXPECT_EQ(guard->deletedLine(), "Konto oznaczone jako usunięte.") << "Polish in both languages";
        const QString title = guard->findChild<QLabel *>("guard_title")->text();
        EXPECT_EQ(title, QString(language) == "pl" ? "Twoje konto zostało usunięte" : "Your account has been deleted");
        testing_support::saveScreenshot(&window, QStringLiteral("account_guard_notice_") + language);
    }
}
