#include "fake_http_server.h"

#include "screens/account_guard_screen.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <QJsonDocument>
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

// The back end signs the member in, then takes every later request and never answers: the check
// runs out of its bound and the member goes on to /main at once; the report of the time-out, sent
// to the same back end, does not hold the screen.
TEST(AccountGuardScreen, AHangingBackEndSendsTheMemberOnWithinTheBound) {
    using testing_support::FakeHttpServer;
    FakeHttpServer server([](const FakeHttpServer::Request &r) {
        if (r.path() == "/auth/v1/token") {
            const QJsonObject session{
                {"access_token", "access-token-of-the-guard-test"},
                {"refresh_token", "refresh-token-of-the-guard-test"},
                {"token_type", "bearer"},
                {"expires_in", 3600},
                {"user", QJsonObject{{"id", "user-1"}, {"email", "ann@example.com"}}},
            };
            return FakeHttpServer::json(200, QJsonDocument(session).toJson(QJsonDocument::Compact));
        }
        FakeHttpServer::Reply reply;
        reply.never = true;
        return reply;
    });
    supabase::ClientOptions options;
    options.persistSession = false;
    testing_support::runTask(supabase::SupabaseClient::initialize(server.url().toString(), "key-of-the-test", options));
    testing_support::runTask(supabase::SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw-1"));
    const int savedBound = AccountGuardScreen::checkTimeoutMs;
    AccountGuardScreen::checkTimeoutMs = 300;
    {
        Navigator nav;
        nav.addRoute("/main", [](const QVariant &) { return new QLabel("main"); });
        nav.addRoute("/login", [](const QVariant &) { return new QLabel("login"); });
        nav.pushNamed("/login");
        nav.push(new AccountGuardScreen, "/guard");
        // Well under the transport's own 30 s transfer bound, which would free a waiting report.
        EXPECT_TRUE(testing_support::waitUntil([&] { return nav.currentRoute()->name == "/main"; }, 8000));
        EXPECT_GE(server.countRequests("/rest/v1/users_auth"), 1);
    }
    AccountGuardScreen::checkTimeoutMs = savedBound;
    supabase::SupabaseClient::dispose();
}
