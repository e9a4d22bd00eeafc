// The affiliate panel and the referral-code manager over a scripted back end on 127.0.0.1: the
// panel's views (no code, the code with its contacts, counts and members), the fallback read and
// its ids, the search, contact and broker-number writes with their refusals; the manager's
// creation, contacts, deletion and users dialogs with theirs.
#include "features/admin/admin_referral_manager_screen.h"
#include "features/admin/affiliate_dashboard_screen.h"

#include "core/detached.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

const QString kMe = QStringLiteral("a11ce000-0000-4000-8000-00000000d001");

QJsonObject record(const char *id, const char *first, const char *last, const char *email, QJsonValue status,
                   const char *vantage = nullptr) {
    QJsonObject r{{"user_id", id}, {"email", email}, {"membership_status", status}};
    if (first)
        r.insert("first_name", first);
    if (last)
        r.insert("last_name", last);
    r.insert("vantage_user_id", vantage ? QJsonValue(vantage) : QJsonValue(QJsonValue::Null));
    return r;
}

class ReferralScreens : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        referred = QJsonArray{record("u1", "Anna", "Kowal", "anna.k@x.pl", "premium", "88123"),
                              record("u2", "Bartek", nullptr, "bart@x.pl", "free"),
                              record("u3", nullptr, nullptr, "kasia.fx@x.pl", "ACTIVE"),
                              record("u4", "Ola", "Lis", "ola@x.pl", QJsonValue::Null),
                              record("u5", "Jan", "Nowak", "jan@x.pl", "FREE")};
        codes = QJsonArray{
            QJsonObject{
                {"id", "c1"},
                {"code", "ANNA2024"},
                {"user_id", kMe},
                {"whatsapp", "+48 600 700 800"},
                {"users_auth",
                 QJsonObject{{"email", "anna@demo.orvanta.test"}, {"first_name", "Anna"}, {"last_name", "Nowak"}}}},
            QJsonObject{{"id", "c2"}, {"code", "ORPHAN1"}, {"user_id", "gone"}, {"users_auth", QJsonValue::Null}}};
    }
    void TearDown() override {
        root.reset();
        pump(20);
        QLocale::setDefault(QLocale(QLocale::English));
        SupabaseClient::dispose();
    }
    void signIn() { runTask(SupabaseClient::instance().auth().signInWithPassword("anna@demo.orvanta.test", "pw")); }

    Reply answer(const Request &r) {
        const QString path = r.path();
        if (path == "/auth/v1/token")
            return FakeHttpServer::jsonValue(200, QJsonObject{{"access_token", "access-token-of-the-test"},
                                                              {"refresh_token", "refresh-token-of-the-test"},
                                                              {"token_type", "bearer"},
                                                              {"expires_in", 3600},
                                                              {"user", QJsonObject{{"id", kMe}}}});
        if (path == "/rest/v1/referral_codes" && r.method == "GET") {
            if (!r.query("user_id").isEmpty())
                return FakeHttpServer::jsonValue(200, hasCode ? QJsonArray{ownRow} : QJsonArray());
            return FakeHttpServer::jsonValue(200, codes);
        }
        if (path == "/rest/v1/rpc/get_affiliate_referrals") {
            if (failReferrals)
                return FakeHttpServer::json(500, R"({"message": "procedure failed", "code": "XX000"})");
            return FakeHttpServer::jsonValue(200, referred);
        }
        if (path == "/rest/v1/referrals")
            return FakeHttpServer::jsonValue(200, r.query("select").contains("users_auth") ? fallback : QJsonArray());
        written.append(r);
        if (path == "/rest/v1/rpc/affiliate_set_vantage_id" || path == "/rest/v1/rpc/admin_create_referral_code")
            return FakeHttpServer::jsonValue(200, procedureAnswer);
        if (path == "/rest/v1/referral_codes")
            return writeAnswer;
        return FakeHttpServer::json(404, R"({"message": "no such path"})");
    }

    template <typename Screen> Screen *open(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(1000, 900);
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        runDetached(ignore(navigator->push(screen)));
        waitUntil([&] { return screen->isVisible(); });
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    template <typename T = QWidget> T *visible(const QString &name) const {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QString label(const QString &name) const {
        auto *l = visible<QLabel>(name);
        return l ? l->text() : QString("<none>");
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    QWidget *row(const QString &attribute, const QString &name, const QString &value) const {
        for (QWidget *c : root->findChildren<QWidget *>(name))
            if (c->property(attribute.toLatin1()).toString() == value && c->isVisible())
                return c;
        return nullptr;
    }
    // The widget once it shows: rebuilt sections show on the next turn of the event loop.
    QWidget *shown(const QString &name) const {
        QWidget *w = nullptr;
        waitUntil([&] { return (w = visible(name)) != nullptr; });
        return w;
    }
    QWidget *shownRow(const QString &attribute, const QString &name, const QString &value) const {
        QWidget *w = nullptr;
        waitUntil([&] { return (w = row(attribute, name, value)) != nullptr; });
        return w;
    }
    bool dialogOpen(const QString &name) const { return visible(name) != nullptr; }
    void click(QWidget *inside, const char *button) {
        ASSERT_TRUE(inside);
        QTest::mouseClick(inside->findChild<QAbstractButton *>(QString::fromLatin1(button)), Qt::LeftButton);
    }
    // Opens `dialog` with the button `opener` inside `host`, types `text` into `field` (when given)
    // and presses `button`.
    void answerDialog(QWidget *host, const char *opener, const QString &dialog, const char *field,
                      const std::optional<QString> &text, const char *button) {
        click(host, opener);
        ASSERT_TRUE(waitUntil([&] { return dialogOpen(dialog); })) << dialog.toStdString();
        if (field && text) {
            auto *edit = visible(dialog)->findChild<QLineEdit *>(QString::fromLatin1(field));
            edit->selectAll();
            edit->del();
            QTest::keyClicks(edit, *text);
        }
        click(visible(dialog), button);
        ASSERT_TRUE(waitUntil([&] { return !dialogOpen(dialog); }));
    }
    QJsonObject lastBody() const { return QJsonDocument::fromJson(written.last().body).object(); }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    bool hasCode = true;
    bool failReferrals = false;
    QJsonObject ownRow{{"code", "ANNA2024"},
                       {"broker_link", "https://broker.test/a"},
                       {"whatsapp", "+48 600 700 800"},
                       {"telegram", QJsonValue::Null},
                       {"instagram", QJsonValue::Null}};
    QJsonArray referred;
    QJsonArray fallback;
    QJsonArray codes;
    QJsonValue procedureAnswer = QJsonObject{{"success", true}};
    Reply writeAnswer = FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"code", "ANNA2024"}}});
    QList<Request> written;
};

} // namespace

TEST_F(ReferralScreens, TheNoCodeViewShowsForMembersWithoutACodeAndSignedOut) {
    hasCode = false;
    signIn();
    for (const char *language : {"pl", "en"}) {
        auto *screen = open<AffiliateDashboardScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        EXPECT_FALSE(screen->hasCode());
        EXPECT_TRUE(find("affiliateNoCode")->isVisible());
        EXPECT_FALSE(find("affiliateRefresh")->isVisible());
        saveScreenshot(root.get(), QStringLiteral("affiliate_no_code_") + QLatin1String(language));
    }
    EXPECT_EQ(server.countRequests("/rest/v1/rpc/get_affiliate_referrals"), 0);
    runTask(SupabaseClient::instance().auth().signOut());
    hasCode = true;
    auto *signedOut = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !signedOut->isLoading(); }));
    EXPECT_TRUE(find("affiliateNoCode")->isVisible());
}

TEST_F(ReferralScreens, ThePanelShowsTheCodeContactsCountsAndMembers) {
    signIn();
    for (const char *language : {"pl", "en"}) {
        auto *screen = open<AffiliateDashboardScreen>(language);
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("affiliateUserCard"); }));
        EXPECT_EQ(label("affiliateCode"), "ANNA2024");
        EXPECT_EQ(label("affiliateStatAll"), "5");
        EXPECT_EQ(label("affiliateStatFree"), "2");
        EXPECT_EQ(label("affiliateStatPremium"), "2") << "ACTIVE counts as premium";
        EXPECT_EQ(label("affiliateUsersCounter"), "5");
        QWidget *kasia = shownRow("userId", "affiliateUserCard", "u3");
        ASSERT_TRUE(kasia);
        EXPECT_EQ(kasia->findChild<QLabel *>("affiliateUserName")->text(), "kasia.fx");
        EXPECT_EQ(kasia->findChild<QLabel *>("affiliateUserStatus")->text(), "PREMIUM");
        EXPECT_EQ(shownRow("userId", "affiliateUserCard", "u4")->findChild<QLabel *>("affiliateUserStatus")->text(),
                  "FREE");
        EXPECT_EQ(shownRow("userId", "affiliateUserCard", "u1")->findChild<QLabel *>("affiliateUserVantage")->text(),
                  "ID: 88123");
        EXPECT_EQ(shownRow("userId", "affiliateUserCard", "u2")->findChild<QLabel *>("affiliateUserVantage")->text(),
                  "Brak Vantage ID");
        QWidget *whatsapp = shown("affiliateContact_whatsapp");
        EXPECT_EQ(whatsapp->findChild<QLabel *>("affiliateContactValue")->text(), "+48 600 700 800");
        EXPECT_TRUE(whatsapp->findChild<QToolButton *>("affiliateContactDelete"));
        QWidget *telegram = shown("affiliateContact_telegram");
        EXPECT_EQ(telegram->findChild<QLabel *>("affiliateContactValue")->text(), "Nie ustawiono");
        EXPECT_FALSE(telegram->findChild<QToolButton *>("affiliateContactDelete")->isVisible());
        // The pencil stands in the same place whether or not there is something to delete.
        EXPECT_EQ(telegram->findChild<QToolButton *>("affiliateContactEdit")->geometry(),
                  whatsapp->findChild<QToolButton *>("affiliateContactEdit")->geometry());
        saveScreenshot(root.get(), QStringLiteral("affiliate_panel_") + QLatin1String(language));
    }
    QTest::mouseClick(find<QPushButton>("affiliateCopy"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ANNA2024");
    EXPECT_EQ(snack(), "📋 Kod skopiowany do schowka!");

    // The longest code shrinks to fit its card.
    ownRow.insert("code", QString(30, 'W'));
    auto *narrow = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !narrow->isLoading() && visible("affiliateCodeCard"); }));
    ASSERT_TRUE(waitUntil([&] { return label("affiliateCode") == QString(30, 'W'); }));
    auto *code = visible<QLabel>("affiliateCode");
    EXPECT_TRUE(waitUntil([&] { return code->sizeHint().width() <= code->width() + 1; }))
        << code->sizeHint().width() << " > " << code->width();
    saveScreenshot(root.get(), "affiliate_long_code");
}

TEST_F(ReferralScreens, TheSearchNarrowsTheListAndTheCounterShowsTheTotal) {
    signIn();
    auto *screen = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("affiliateUserCard"); }));
    auto *search = find<QLineEdit>("affiliateSearch");
    const struct {
        const char *text;
        int shown;
        const char *counter;
    } cases[] = {{"kowal", 1, "1 / 5"}, {"jan nowak", 1, "1 / 5"}, {"881", 1, "1 / 5"}, {"   ", 5, "5 / 5"},
                 {"", 5, "5"},          {"@x.pl", 5, "5 / 5"}};
    for (const auto &c : cases) {
        search->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(screen->shownUsers().size(), c.shown) << c.text;
        EXPECT_EQ(label("affiliateUsersCounter"), c.counter) << c.text;
        EXPECT_EQ(screen->allUsers().size(), 5);
    }
    search->setText("Zzz");
    ASSERT_TRUE(waitUntil([&] { return visible("affiliateEmptyTitle"); }));
    EXPECT_EQ(label("affiliateEmptyTitle"), "Brak wyników");
    EXPECT_EQ(label("affiliateEmptyText"), "Nie znaleziono użytkowników dla: \"Zzz\"");
    EXPECT_EQ(label("affiliateStatAll"), "5") << "the counts are over all members";
    saveScreenshot(root.get(), "affiliate_search_no_results");
}

TEST_F(ReferralScreens, AnEmptyProcedureAnswerFallsBackToTheEmbeddedRowsWithTheirIds) {
    signIn();
    referred = QJsonArray();
    fallback = QJsonArray{QJsonObject{{"referred_id", "u9"},
                                      {"users_auth", QJsonObject{{"id", "u9"},
                                                                 {"email", "ewa@x.pl"},
                                                                 {"first_name", "Ewa"},
                                                                 {"membership_status", "premium"}}}},
                          QJsonObject{{"referred_id", "u8"}, {"users_auth", QJsonValue::Null}}};
    auto *screen = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("affiliateUserCard"); }));
    ASSERT_EQ(screen->allUsers().size(), 1);
    EXPECT_EQ(label("affiliateStatPremium"), "1");
    answerDialog(shownRow("userId", "affiliateUserCard", "u9"), "affiliateUserId", "affiliateVantageDialog",
                 "affiliateVantageField", QString("123"), "affiliateDialogSave");
    ASSERT_TRUE(waitUntil([&] { return !written.isEmpty(); }));
    EXPECT_EQ(lastBody(), (QJsonObject{{"p_target_user_id", "u9"}, {"p_vantage_user_id", "123"}}));

    // No embedded member either: the empty state.
    fallback = QJsonArray{QJsonObject{{"referred_id", "u8"}, {"users_auth", QJsonValue::Null}}};
    screen = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("affiliateEmptyTitle"); }));
    EXPECT_EQ(label("affiliateEmptyTitle"), "Brak poleconych użytkowników");
    EXPECT_FALSE(find("affiliateSearch")->isVisible());

    // A failed procedure makes no fallback read and keeps what the panel showed.
    referred = QJsonArray{record("u1", "Anna", "Kowal", "anna.k@x.pl", "premium")};
    QTest::mouseClick(find<QToolButton>("affiliateRefresh"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return screen->allUsers().size() == 1 && !screen->isLoading(); }));
    failReferrals = true;
    const int fallbacks = server.countRequests("/rest/v1/referrals");
    QTest::mouseClick(find<QToolButton>("affiliateRefresh"), Qt::LeftButton);
    ASSERT_TRUE(
        waitUntil([&] { return server.countRequests("/rest/v1/referrals") > fallbacks && !screen->isLoading(); }));
    pump(50);
    EXPECT_EQ(server.countRequests("/rest/v1/referrals"), fallbacks + 1) << "only the diagnostic read";
    EXPECT_EQ(screen->allUsers().size(), 1);
}

TEST_F(ReferralScreens, ContactChangesWriteOnlyWhatChangedAndRefusalsKeepTheContact) {
    signIn();
    auto *screen = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("affiliateContact_whatsapp"); }));
    using C = AffiliateDashboardScreen::Contact;

    // Unchanged, and cancelled: nothing is sent.
    answerDialog(shown("affiliateContact_whatsapp"), "affiliateContactEdit", "affiliateContactDialog",
                 "affiliateContactField", std::nullopt, "affiliateDialogSave");
    answerDialog(shown("affiliateContact_whatsapp"), "affiliateContactEdit", "affiliateContactDialog",
                 "affiliateContactField", QString("+48 111"), "affiliateDialogCancel");
    pump(30);
    EXPECT_TRUE(written.isEmpty());

    const struct {
        const char *row;
        const char *opener;
        std::optional<QString> typed;
        const char *button;
        C contact;
        QJsonValue sent;
        std::optional<QString> stored;
        const char *message;
    } cases[] = {
        {"affiliateContact_telegram", "affiliateContactEdit", QString(""), "affiliateDialogSave", C::Telegram,
         QJsonValue::Null, std::nullopt, "🗑️ Kontakt usunięty!"},
        {"affiliateContact_instagram", "affiliateContactEdit", QString("  @anna.fx "), "affiliateDialogSave",
         C::Instagram, "@anna.fx", QString("@anna.fx"), "✅ Kontakt zapisany!"},
        {"affiliateContact_whatsapp", "affiliateContactDelete", std::nullopt, "affiliateDialogConfirm", C::WhatsApp,
         QJsonValue::Null, std::nullopt, "🗑️ Kontakt usunięty!"},
    };
    for (const auto &c : cases) {
        const QString dialog = QString::fromLatin1(c.opener) == "affiliateContactDelete"
                                   ? QStringLiteral("affiliateRemoveDialog")
                                   : QStringLiteral("affiliateContactDialog");
        const int before = int(written.size());
        SnackBar::hideCurrent(root.get());
        const QRect pencilBefore = shown(c.row)->findChild<QToolButton *>("affiliateContactEdit")->geometry();
        if (c.typed && QString(c.row) == "affiliateContact_instagram") {
            click(shown(c.row), c.opener);
            ASSERT_TRUE(waitUntil([&] { return dialogOpen(dialog); }));
            QTest::keyClicks(visible(dialog)->findChild<QLineEdit *>("affiliateContactField"), *c.typed);
            saveScreenshot(root.get(), "affiliate_contact_dialog");
            click(visible(dialog), c.button);
        } else {
            answerDialog(shown(c.row), c.opener, dialog, "affiliateContactField", c.typed, c.button);
        }
        ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.message); })) << snack().toStdString();
        ASSERT_TRUE(waitUntil([&] { return screen->contact(c.contact) == c.stored; }));
        ASSERT_EQ(written.size(), before + 1);
        EXPECT_EQ(written.last().method, "PATCH");
        EXPECT_EQ(written.last().query("code"), "eq.ANNA2024");
        EXPECT_EQ(lastBody(), (QJsonObject{{AffiliateDashboardScreen::columnOf(c.contact), c.sent}}));
        EXPECT_EQ(screen->contact(c.contact), c.stored);
        // Saved or cleared, the row keeps its pencil where it was: the next click edits again.
        ASSERT_TRUE(waitUntil([&] { return shown(c.row) != nullptr; }));
        pump(20);
        EXPECT_EQ(shown(c.row)->findChild<QToolButton *>("affiliateContactEdit")->geometry(), pencilBefore) << c.row;
    }
    QWidget *whatsapp = shown("affiliateContact_whatsapp");
    EXPECT_EQ(whatsapp->findChild<QLabel *>("affiliateContactValue")->text(), "Nie ustawiono");
    EXPECT_FALSE(whatsapp->findChild<QToolButton *>("affiliateContactDelete")->isVisible());

    // A policy that leaves no row to change, and a back-end error: the contact stays.
    const struct {
        Reply reply;
        const char *message;
    } refusals[] = {{FakeHttpServer::jsonValue(200, QJsonArray()), "❌ Błąd: Exception: Brak uprawnień"},
                    {FakeHttpServer::json(400, R"({"code":"22001","message":"Kontakt może mieć najwyżej 200 znaków"})"),
                     "❌ Błąd: "}};
    for (const auto &r : refusals) {
        writeAnswer = r.reply;
        SnackBar::hideCurrent(root.get());
        answerDialog(shown("affiliateContact_instagram"), "affiliateContactEdit", "affiliateContactDialog",
                     "affiliateContactField", QString("@new"), "affiliateDialogSave");
        ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QString::fromUtf8(r.message)); }))
            << snack().toStdString();
        EXPECT_EQ(SnackBar::current(root.get())->background(), QColor(0xFF, 0x3B, 0x30));
        EXPECT_EQ(screen->contact(C::Instagram), QString("@anna.fx"));
    }
    EXPECT_TRUE(snack().contains("Kontakt może mieć najwyżej 200 znaków")) << snack().toStdString();
}

TEST_F(ReferralScreens, BrokerNumbersReportTheirRefusalsAndClearing) {
    signIn();
    auto *screen = open<AffiliateDashboardScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("affiliateUserCard"); }));
    // Unchanged: nothing is sent.
    answerDialog(shownRow("userId", "affiliateUserCard", "u1"), "affiliateUserId", "affiliateVantageDialog",
                 "affiliateVantageField", std::nullopt, "affiliateDialogSave");
    pump(30);
    EXPECT_TRUE(written.isEmpty());

    const struct {
        QJsonValue answer;
        const char *typed;
        const char *message;
    } cases[] = {
        {QJsonObject{{"success", false}, {"error", "Brak uprawnień"}}, "5", "❌ Błąd: Exception: Brak uprawnień"},
        {QJsonObject{{"success", false}}, "5", "❌ Błąd: Exception: Nieznany błąd"},
        {QJsonObject{{"success", "true"}}, "5", "❌ Błąd: Exception: Nieznany błąd"},
        {QJsonObject{{"success", true}}, "", "🗑️ Vantage ID usunięte!"},
        {QJsonObject{{"success", true}}, "777", "✅ Vantage ID: 777"},
    };
    for (const auto &c : cases) {
        procedureAnswer = c.answer;
        SnackBar::hideCurrent(root.get());
        const int loads = server.countRequests("/rest/v1/rpc/get_affiliate_referrals");
        answerDialog(shownRow("userId", "affiliateUserCard", "u1"), "affiliateUserId", "affiliateVantageDialog",
                     "affiliateVantageField", QString::fromUtf8(c.typed), "affiliateDialogSave");
        ASSERT_TRUE(waitUntil([&] { return snack() == QString::fromUtf8(c.message); })) << snack().toStdString();
        EXPECT_EQ(lastBody().value("p_vantage_user_id").toString(), QString::fromUtf8(c.typed));
        const bool ok = c.answer.toObject().value("success") == QJsonValue(true);
        if (ok) {
            EXPECT_TRUE(waitUntil([&] { return server.countRequests("/rest/v1/rpc/get_affiliate_referrals") > loads; }))
                << "a saved number reloads the panel";
        }
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && row("userId", "affiliateUserCard", "u1"); }));
    }
    saveScreenshot(root.get(), "affiliate_vantage_saved");
}

TEST_F(ReferralScreens, TheManagerCreatesCodesAndShowsRefusalsInItsBoxes) {
    signIn();
    auto *screen = open<AdminReferralManagerScreen>("pl");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("referralCodeCard"); }));
    EXPECT_EQ(label("referralHeading"), "📋 Istniejące kody (2)");
    QWidget *orphan = shownRow("code", "referralCodeCard", "ORPHAN1");
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan->findChild<QLabel *>("referralCardName")->text(), "");
    EXPECT_EQ(orphan->findChild<QLabel *>("referralCardEmail")->text(), "");
    EXPECT_EQ(shownRow("code", "referralCodeCard", "ANNA2024")->findChild<QLabel *>("referralCardName")->text(),
              "Anna Nowak");

    auto *email = find<QLineEdit>("referralEmail");
    auto *code = find<QLineEdit>("referralCode");
    QTest::keyClicks(code, QString(35, 'K'));
    EXPECT_EQ(code->text().size(), 30) << "no more than 30 characters can be typed";
    email->setText("   ");
    QTest::mouseClick(find<QPushButton>("referralCreate"), Qt::LeftButton);
    EXPECT_EQ(screen->errorMessage(), QString("Email i kod są wymagane"));
    pump(30);
    EXPECT_TRUE(written.isEmpty());

    const struct {
        QJsonValue answer;
        std::optional<QString> error, success;
    } cases[] = {
        {QJsonObject{{"success", false}}, QString("Nieznany błąd"), std::nullopt},
        {QJsonObject{{"success", false}, {"error", "Ten kod już istnieje"}}, QString("Ten kod już istnieje"),
         std::nullopt},
        {QJsonObject{{"success", true}, {"code", "PIOTR2025"}}, std::nullopt,
         QString("✅ Kod \"PIOTR2025\" utworzony!")},
    };
    for (const auto &c : cases) {
        procedureAnswer = c.answer;
        email->setText(" piotr@demo.orvanta.test ");
        code->setText(" piotr2025 ");
        const int loads = server.countRequests("/rest/v1/referral_codes");
        QTest::mouseClick(find<QPushButton>("referralCreate"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !screen->isBusy() && !screen->isLoading(); }));
        EXPECT_EQ(screen->errorMessage(), c.error);
        EXPECT_EQ(screen->successMessage(), c.success);
        EXPECT_EQ(
            lastBody(),
            (QJsonObject{{"p_admin_id", kMe}, {"p_target_email", "piotr@demo.orvanta.test"}, {"p_code", "piotr2025"}}));
        EXPECT_EQ(email->text().isEmpty(), c.success.has_value()) << "a refusal leaves the fields as typed";
        EXPECT_EQ(server.countRequests("/rest/v1/referral_codes") > loads, c.success.has_value());
    }
    EXPECT_EQ(label("referralSuccessText"), "✅ Kod \"PIOTR2025\" utworzony!");
    saveScreenshot(root.get(), "referral_codes_pl");
    QTest::mouseClick(shownRow("code", "referralCodeCard", "ANNA2024")->findChild<QToolButton *>("referralCopy"),
                      Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ANNA2024");
    EXPECT_EQ(snack(), "📋 Kod skopiowany");
}

TEST_F(ReferralScreens, TheManagersContactsDeletionAndUsersDialogs) {
    signIn();
    auto *screen = open<AdminReferralManagerScreen>("en");
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && visible("referralCodeCard"); }));
    QWidget *anna = shownRow("code", "referralCodeCard", "ANNA2024");

    // Cancelled dialogs change nothing.
    answerDialog(anna, "referralEditContacts", "referralContactsDialog", nullptr, std::nullopt, "referralDialogCancel");
    answerDialog(anna, "referralDelete", "referralDeleteDialog", nullptr, std::nullopt, "referralDialogCancel");
    pump(30);
    EXPECT_TRUE(written.isEmpty());

    writeAnswer = FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"id", "c1"}}});
    click(anna, "referralEditContacts");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("referralContactsDialog"); }));
    QWidget *dialog = visible("referralContactsDialog");
    EXPECT_EQ(dialog->findChild<QLineEdit *>("referralWhatsApp")->text(), "+48 600 700 800");
    dialog->findChild<QLineEdit *>("referralWhatsApp")->clear();
    QTest::keyClicks(dialog->findChild<QLineEdit *>("referralTelegram"), " @anna_trades ");
    QTest::keyClicks(dialog->findChild<QLineEdit *>("referralBrokerLink"), "https://broker.test/anna");
    saveScreenshot(root.get(), "referral_contacts_dialog");
    click(dialog, "referralDialogSave");
    ASSERT_TRUE(waitUntil([&] { return snack() == "✅ Dane kontaktowe zapisane"; })) << snack().toStdString();
    EXPECT_EQ(written.last().method, "PATCH");
    EXPECT_EQ(written.last().query("id"), "eq.c1");
    EXPECT_EQ(lastBody(), (QJsonObject{{"broker_link", "https://broker.test/anna"},
                                       {"whatsapp", QJsonValue::Null},
                                       {"telegram", "@anna_trades"},
                                       {"instagram", QJsonValue::Null}}));

    const struct {
        const char *opener;
        const char *dialog;
        const char *button;
        Reply reply;
        const char *message;
    } refusals[] = {
        {"referralEditContacts", "referralContactsDialog", "referralDialogSave",
         FakeHttpServer::jsonValue(200, QJsonArray()), "❌ Błąd: Exception: Brak uprawnień"},
        {"referralDelete", "referralDeleteDialog", "referralDialogConfirm",
         FakeHttpServer::jsonValue(200, QJsonArray()), "❌ Błąd: Exception: Brak uprawnień"},
        {"referralDelete", "referralDeleteDialog", "referralDialogConfirm",
         FakeHttpServer::json(
             409, R"({"code":"23503","message":"update or delete on table \"referral_codes\" )"
                  R"(violates foreign key constraint \"referrals_referral_code_fkey\" on table \"referrals\""})"),
         "❌ Błąd: "},
    };
    for (const auto &r : refusals) {
        writeAnswer = r.reply;
        SnackBar::hideCurrent(root.get());
        const int loads = server.countRequests("/rest/v1/referral_codes");
        answerDialog(shownRow("code", "referralCodeCard", "ANNA2024"), r.opener, r.dialog, nullptr, std::nullopt,
                     r.button);
        ASSERT_TRUE(waitUntil([&] { return snack().startsWith(QString::fromUtf8(r.message)); }))
            << snack().toStdString();
        EXPECT_EQ(server.countRequests("/rest/v1/referral_codes"), loads + 1) << "the write, no reload";
        EXPECT_EQ(screen->codes().size(), 2);
    }
    EXPECT_TRUE(snack().contains("referrals_referral_code_fkey")) << "the back end's reason shows";

    writeAnswer = FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"id", "c1"}}});
    answerDialog(shownRow("code", "referralCodeCard", "ANNA2024"), "referralDelete", "referralDeleteDialog", nullptr,
                 std::nullopt, "referralDialogConfirm");
    ASSERT_TRUE(waitUntil([&] { return snack() == "✅ Kod usunięty"; })) << snack().toStdString();
    EXPECT_EQ(written.last().method, "DELETE");
    EXPECT_EQ(written.last().query("id"), "eq.c1");

    // The users of a code, and of a code without any.
    click(shownRow("code", "referralCodeCard", "ANNA2024"), "referralViewUsers");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("referralUsersDialog") && visible("referralUserLine"); }));
    EXPECT_EQ(server.requests().last().body, QByteArray(R"({"p_affiliate_id":")") + kMe.toUtf8() + "\"}");
    EXPECT_EQ(shownRow("userId", "referralUserLine", "u3")->findChild<QLabel *>("referralUserStatus")->text(),
              "PREMIUM");
    saveScreenshot(root.get(), "referral_users_dialog");
    click(visible("referralUsersDialog"), "referralDialogClose");
    ASSERT_TRUE(waitUntil([&] { return !dialogOpen("referralUsersDialog"); }));
    referred = QJsonArray();
    click(shownRow("code", "referralCodeCard", "ORPHAN1"), "referralViewUsers");
    ASSERT_TRUE(waitUntil([&] { return dialogOpen("referralUsersDialog"); }));
    EXPECT_EQ(label("referralUsersNone"), "Brak poleconych użytkowników");
}
