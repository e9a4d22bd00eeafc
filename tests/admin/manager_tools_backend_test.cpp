// The manager's tools against the local back end: under the code "BRASTOW" a manager reads the
// code's owner, its referrals and their accounts, assigns a member (the code in any case) and
// records a Vantage ID, through the user search end to end; a member gets none of it. Assigning a
// member who is already referred fails with the back end's reason. The panel's counts, and the
// partner broker's bonus that everyone reads and no client writes.
#include "features/admin/manager_panel_screen.h"
#include "features/admin/manager_user_search_screen.h"
#include "navigation/app_routes.h"
#include "screens/broker_highlight_screen.h"

#include "core/detached.h"
#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include "live_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";

class ManagerToolsBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        if (!SupabaseClient::isInitialized()) {
            static QTemporaryDir sessions;
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
    }
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    struct Account {
        QString email, id;
    };
    // An account made by the service with exactly this address (capitals and all).
    Account account(QString email = {}) {
        if (email.isEmpty())
            email = freshEmail();
        QNetworkAccessManager network;
        supabase::HttpRequest request;
        request.method = "POST";
        request.url = QUrl(env.url + QStringLiteral("/auth/v1/admin/users"));
        request.setHeader("apikey", env.serviceKey.toUtf8());
        request.setHeader("Authorization", "Bearer " + env.serviceKey.toUtf8());
        request.setHeader("Content-Type", "application/json");
        request.body = QJsonDocument(QJsonObject{{"email", email}, {"password", kPassword}, {"email_confirm", true}})
                           .toJson(QJsonDocument::Compact);
        const auto response = runTask(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));
        EXPECT_TRUE(response.status == 200 || response.status == 201) << response.body.toStdString();
        const QString id = QJsonDocument::fromJson(response.body).object().value("id").toString();
        const auto row = runTask(service->from("users_auth").select("id, email").eq("id", id).single().execute());
        return {row.row()->value("email").toString(), id};
    }
    Account manager() {
        const Account who = account();
        runTask(service->from("staff_emails").insert(QJsonObject{{"list", "manager"}, {"email", who.email}}).execute());
        return who;
    }
    // The owner of "BRASTOW", made once for the whole back end.
    QString brastowOwner() {
        const auto found =
            runTask(service->from("referral_codes").select("user_id").eq("code", "BRASTOW").maybeSingle().execute());
        if (found.row())
            return found.row()->value("user_id").toString();
        const Account owner = account();
        runTask(
            service->from("referral_codes").insert(QJsonObject{{"code", "BRASTOW"}, {"user_id", owner.id}}).execute());
        return owner.id;
    }
    void refer(const QString &referrer, const Account &member, const QString &code) {
        runTask(service->from("referrals")
                    .insert(QJsonObject{{"referrer_id", referrer}, {"referred_id", member.id}, {"referral_code", code}})
                    .execute());
    }
    std::unique_ptr<SupabaseClient> clientOf(const Account &who) {
        auto client = makeClient(dir.filePath(who.id + ".json"));
        runTask(client->auth().signInWithPassword(who.email, kPassword));
        return client;
    }
    void signInAs(const Account &who) {
        if (SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
        runTask(SupabaseClient::instance().auth().signInWithPassword(who.email, kPassword));
    }
    Navigator *openRoot() {
        root = std::make_unique<QWidget>();
        root->resize(1000, 900);
        root->setLocale(QLocale("pl"));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        return navigator;
    }
    template <typename Screen> Screen *open() {
        Navigator *navigator = openRoot();
        auto *screen = new Screen;
        runDetached(ignore(navigator->push(screen)));
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *visible(const QString &name) const {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QWidget *card(const QString &id, bool found) const {
        for (QWidget *c : root->findChildren<QWidget *>("managerUserCard"))
            if (c->isVisible() && c->property("userId").toString() == id && c->property("found").toBool() == found)
                return c;
        return nullptr;
    }
    void pressIn(QWidget *inside, const char *name) {
        ASSERT_TRUE(inside) << name;
        auto *b = inside->findChild<QAbstractButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(b) << name;
        b->click();
    }
    void confirmAssignment(QWidget *found) {
        pressIn(found, "managerAssign");
        ASSERT_TRUE(waitUntil([&] { return visible("managerConfirmDialog"); }, 15000));
        pressIn(visible("managerConfirmDialog"), "managerDialogConfirm");
    }
    QString referralCodeOf(const Account &member) {
        const auto r = runTask(
            service->from("referrals").select("referral_code").eq("referred_id", member.id).maybeSingle().execute());
        return r.row() ? r.row()->value("referral_code").toString() : QString();
    }

    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
};

} // namespace

TEST_F(ManagerToolsBackend, ManagersReadAndAssignUnderTheCodeAndMembersAreRefused) {
    const QString owner = brastowOwner();
    const Account staff = manager();
    const Account member = account();
    const Account referred = account();
    refer(owner, referred, "BRASTOW");

    // The manager: the code's owner by a look-up in any case, its referrals, their accounts.
    auto asManager = clientOf(staff);
    const auto code =
        runTask(asManager->from("referral_codes").select("user_id").ilike("code", "brastow").maybeSingle().execute());
    ASSERT_TRUE(code.row());
    EXPECT_EQ(code.row()->value("user_id").toString(), owner);
    const auto ids =
        runTask(asManager->from("referrals").select("referred_id").ilike("referral_code", "brastow").execute());
    QStringList listed;
    for (const QJsonObject &r : ids.rows())
        listed.append(r.value("referred_id").toString());
    EXPECT_TRUE(listed.contains(referred.id));
    const auto rows =
        runTask(asManager->from("manager_user_directory").select("id, email").inList("id", listed).execute());
    EXPECT_EQ(rows.rows().size(), listed.size());

    // The member: no owner, no referrals, no write, no broker number.
    auto asMember = clientOf(member);
    const auto memberCode =
        runTask(asMember->from("referral_codes").select("user_id").ilike("code", "brastow").maybeSingle().execute());
    EXPECT_FALSE(memberCode.row());
    const auto memberIds =
        runTask(asMember->from("referrals").select("referred_id").ilike("referral_code", "brastow").execute());
    EXPECT_TRUE(memberIds.rows().isEmpty());
    const auto memberAccounts = runTask(asMember->from("users_auth").select("id").eq("id", referred.id).execute());
    EXPECT_TRUE(memberAccounts.rows().isEmpty());
    EXPECT_TRUE(
        runTask(asMember->from("manager_user_directory").select("id").eq("id", referred.id).execute()).rows().isEmpty());
    const Account target = account();
    const QJsonObject referral{{"referrer_id", owner}, {"referred_id", target.id}, {"referral_code", "brastow"}};
    EXPECT_THROW(runTask(asMember->from("referrals").insert(referral).execute()), supabase::BackendError);
    const QJsonObject number{{"p_target_user_id", target.id}, {"p_vantage_user_id", "123"}};
    const auto refused = runTask(asMember->rpc("affiliate_set_vantage_id", number).execute());
    EXPECT_EQ(refused.data.toObject().value("success"), QJsonValue(false));
    EXPECT_TRUE(referralCodeOf(target).isEmpty());

    // A manager only under "BRASTOW" and only with its owner as the referrer.
    const Account other = account();
    const QString otherCode = QStringLiteral("QA") + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
    runTask(service->from("referral_codes").insert(QJsonObject{{"code", otherCode}, {"user_id", other.id}}).execute());
    const QJsonObject underOther{{"referrer_id", other.id}, {"referred_id", target.id}, {"referral_code", otherCode}};
    EXPECT_THROW(runTask(asManager->from("referrals").insert(underOther).execute()), supabase::BackendError);
    const QJsonObject wrongReferrer{
        {"referrer_id", other.id}, {"referred_id", target.id}, {"referral_code", "brastow"}};
    EXPECT_THROW(runTask(asManager->from("referrals").insert(wrongReferrer).execute()), supabase::BackendError);
    EXPECT_TRUE(referralCodeOf(target).isEmpty());

    // The insert names the code in lower case; the stored row and the account carry it upper-case.
    runTask(asManager->from("referrals").insert(referral).execute());
    EXPECT_EQ(referralCodeOf(target), "BRASTOW");
    const auto marked = runTask(service->from("users_auth")
                                    .select("referred_by_code, referred_by_user_id")
                                    .eq("id", target.id)
                                    .single()
                                    .execute());
    EXPECT_EQ(marked.row()->value("referred_by_code").toString(), "BRASTOW");
    EXPECT_EQ(marked.row()->value("referred_by_user_id").toString(), owner);
    const auto numbered = runTask(asManager->rpc("affiliate_set_vantage_id", number).execute());
    EXPECT_EQ(numbered.data.toObject().value("success"), QJsonValue(true));
}

TEST_F(ManagerToolsBackend, TheSearchFindsAssignsAndNumbersAMemberWhoSignedUpWithCapitals) {
    const QString owner = brastowOwner();
    const Account staff = manager();
    const Account listedMember = account();
    refer(owner, listedMember, "BRASTOW");
    const QString typed = QStringLiteral("Ala.Kot.") + QUuid::createUuid().toString(QUuid::Id128).left(8) +
                          QStringLiteral("@Example.TEST");
    const Account capitals = account(typed);
    // The account row keeps the address lower-cased, which is what the lookup's equality relies on.
    EXPECT_EQ(capitals.email, typed.toLower());

    signInAs(staff);
    auto *screen = open<ManagerUserSearchScreen>();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && card(listedMember.id, false); }, 15000))
        << screen->errorMessage().value_or("").toStdString();

    pressIn(visible("managerModeSwitch"), "managerModeEmail");
    auto *field = visible<QLineEdit>("managerEmailField");
    field->setText(QStringLiteral("  ") + typed + QStringLiteral(" "));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && card(capitals.id, true); }, 15000))
        << screen->errorMessage().value_or("").toStdString();
    confirmAssignment(card(capitals.id, true));
    ASSERT_TRUE(waitUntil([&] { return screen->successMessage() && !screen->isProcessing(); }, 15000))
        << screen->errorMessage().value_or("").toStdString();
    EXPECT_EQ(referralCodeOf(capitals), "BRASTOW");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->referralUsers().size() > 1; }, 15000));
    ASSERT_TRUE(waitUntil(
        [&] { return card(capitals.id, true) && card(capitals.id, true)->findChild<QLabel *>("managerAssigned"); },
        15000));
    EXPECT_EQ(card(capitals.id, true)->findChild<QLabel *>("managerAssigned")->text(), "Już przypisany do Brastow");

    // The Vantage ID shows in the found card and in the list's card of the same account.
    pressIn(visible("managerModeSwitch"), "managerModeReferral");
    ASSERT_TRUE(waitUntil([&] { return card(capitals.id, false); }, 15000));
    pressIn(card(capitals.id, true), "managerUserId");
    ASSERT_TRUE(waitUntil([&] { return visible("managerVantageDialog"); }, 15000));
    QTest::keyClicks(visible("managerVantageDialog")->findChild<QLineEdit *>("managerVantageField"), "5566778");
    pressIn(visible("managerVantageDialog"), "managerDialogSave");
    ASSERT_TRUE(waitUntil([&] { return screen->successMessage() == QString("✅ Vantage ID: 5566778"); }, 15000))
        << screen->errorMessage().value_or("").toStdString();
    EXPECT_EQ(card(capitals.id, true)->findChild<QLabel *>("managerUserVantage")->text(), "ID: 5566778");
    EXPECT_EQ(card(capitals.id, false)->findChild<QLabel *>("managerUserVantage")->text(), "ID: 5566778");
    const auto stored =
        runTask(service->from("users_auth").select("vantage_user_id").eq("id", capitals.id).single().execute());
    EXPECT_EQ(stored.row()->value("vantage_user_id").toString(), "5566778");
    saveScreenshot(root.get(), "manager_search_backend");

    // A member referred under another code: the back end refuses with its reason.
    const Account other = account();
    const QString otherCode = QStringLiteral("QA") + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
    runTask(service->from("referral_codes").insert(QJsonObject{{"code", otherCode}, {"user_id", other.id}}).execute());
    const Account elsewhere = account();
    refer(other.id, elsewhere, otherCode);
    pressIn(visible("managerModeSwitch"), "managerModeEmail");
    field = visible<QLineEdit>("managerEmailField");
    field->setText(elsewhere.email);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && card(elsewhere.id, true); }, 15000));
    confirmAssignment(card(elsewhere.id, true));
    ASSERT_TRUE(waitUntil([&] { return screen->errorMessage() && !screen->isProcessing(); }, 15000));
    // The server's own words for the refusal, after the screen's.
    EXPECT_TRUE(screen->errorMessage()->startsWith("Błąd przypisywania: ")) << screen->errorMessage()->toStdString();
    EXPECT_TRUE(screen->errorMessage()->endsWith(QStringLiteral("Ten użytkownik jest już polecony kodem \"") +
                                                 otherCode + u'"'))
        << screen->errorMessage()->toStdString();
    EXPECT_EQ(referralCodeOf(elsewhere), otherCode);
}

TEST_F(ManagerToolsBackend, ThePanelCountsForAManagerAndTheBrokerBonusIsReadOnlyForClients) {
    const Account staff = manager();
    signInAs(staff);
    auto *panel = open<ManagerPanelScreen>();
    ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }, 15000));
    EXPECT_GT(panel->counts().free + panel->counts().premium, 0);
    EXPECT_EQ(visible<QLabel>("manager_stat_total")->text(), QString::number(panel->total()));

    // The bonus of the seeded row, through the route.
    const auto seeded = runTask(service->from("broker_highlight")
                                    .select("bonus_text")
                                    .order("updated_at", supabase::Order::Desc)
                                    .limit(1)
                                    .maybeSingle()
                                    .execute());
    ASSERT_TRUE(seeded.row());
    const QString seededText = seeded.row()->value("bonus_text").toString();
    runTask(SupabaseClient::instance().auth().signOut());
    const auto openBroker = [&] {
        Navigator *navigator = openRoot();
        navigator->setRoutes(appRoutes());
        runDetached(ignore(navigator->pushNamed("/broker-highlight")));
        BrokerHighlightScreen *screen = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] { return (screen = root->findChild<BrokerHighlightScreen *>()) && !screen->isLoading(); }, 15000));
        return screen ? visible<QLabel>("brokerBonusText")->text() : QString();
    };
    EXPECT_EQ(openBroker(), QStringLiteral("Bonus: ") + seededText.trimmed()) << "signed out";

    // The row updated last wins, whenever it was created; no client writes.
    const QJsonArray rows{QJsonObject{{"bonus_text", "newest by update"},
                                      {"created_at", "2020-01-01T00:00:00Z"},
                                      {"updated_at", "2090-01-01T00:00:00Z"}},
                          QJsonObject{{"bonus_text", "newest by creation"},
                                      {"created_at", "2089-01-01T00:00:00Z"},
                                      {"updated_at", "2080-01-01T00:00:00Z"}}};
    runTask(service->from("broker_highlight").insert(rows).execute());
    EXPECT_EQ(openBroker(), "Bonus: newest by update");
    auto asMember = clientOf(account());
    const QJsonObject forged{{"bonus_text", "forged"}, {"updated_at", "2095-01-01T00:00:00Z"}};
    EXPECT_THROW(runTask(asMember->from("broker_highlight").insert(forged).execute()), supabase::BackendError);
    const auto anonymous = makeClient(dir.filePath("anon.json"));
    EXPECT_THROW(runTask(anonymous->from("broker_highlight").insert(forged).execute()), supabase::BackendError);
    const QJsonObject edit{{"bonus_text", "forged"}};
    EXPECT_THROW(
        runTask(asMember->from("broker_highlight").update(edit).gte("updated_at", "2080-01-01T00:00:00Z").execute()),
        supabase::BackendError);
    EXPECT_EQ(openBroker(), "Bonus: newest by update");
    runTask(service->from("broker_highlight").remove().gte("updated_at", "2080-01-01T00:00:00Z").execute());
}
