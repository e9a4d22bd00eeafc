// The affiliate panel and the referral-code manager against the local back end, driven through the
// screens: an administrator creates a code for a member, the member's panel shows it, keeps a
// contact and records a referred member's Vantage ID; the administrator edits the code's contacts
// and broker link, sees its users, cannot delete it while members signed up with it, and deletes an
// unused one. A member gets neither the list nor a code.
#include "features/admin/admin_referral_manager_screen.h"
#include "features/admin/affiliate_dashboard_screen.h"

#include "core/detached.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"

#include "live_backend.h"
#include "test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Runs the referral screens against a live server: each test creates accounts through a service
// client, signs one in on the process-wide SupabaseClient, mounts a screen in a fresh root widget
// and works its widgets by object name. Stored rows are then read back through the service client,
// so a success message alone does not count as a write. The session is shared by whatever screen
// is open, so a change of account goes signInAs, open, then a wait for the screen to load.
constexpr auto kPassword = "correct horse 42";

// Keeps two clients apart: the singleton acts for the signed-in user, as the screens do, while
// `service` prepares accounts and reads back rows whoever is signed in.
class ReferralBackend : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        // A skip in the base class only returns from the base SetUp, so it has to be checked here
        // before the client is set up.
        if (IsSkipped())
            return;
        // The singleton outlives a single test, so later tests reuse it. The directory is static
        // for the same reason: the session file's path must stay valid until the process ends.
        if (!SupabaseClient::isInitialized()) {
            static QTemporaryDir sessions;
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions.filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
    }
    // The widgets go first, so no screen is still open when the session ends. TearDown also runs
    // after a skipped SetUp, when the client may never have been initialised, hence the check
    // before instance().
    void TearDown() override {
        root.reset();
        testing_support::pump(20);
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    struct Account {
        QString email, id;
    };
    // Creates the login, then finds its row in users_auth by e-mail to learn the id. The
    // administrator flag is set through the service client before anyone signs in as the account.
    Account account(bool admin = false) {
        const QString email = createConfirmedUser(kPassword);
        const auto row = runTask(service->from("users_auth").select("id").eq("email", email).single().execute());
        const QString id = row.row()->value("id").toString();
        if (admin)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        return {email, id};
    }
    // Ends any current session first. A screen opened earlier stays mounted until the next open(),
    // so call open() straight after this.
    void signInAs(const Account &who) {
        if (SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
        runTask(SupabaseClient::instance().auth().signInWithPassword(who.email, kPassword));
    }
    // Replacing root destroys the previous widget tree, so pointers from an earlier open() are
    // dead afterwards. The Polish locale is set before the screen is pushed, as the tests compare
    // Polish texts.
    template <typename Screen> Screen *open() {
        root = std::make_unique<QWidget>();
        root->resize(1000, 900);
        root->setLocale(QLocale("pl"));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new Screen;
        // The push is left running on its own because the tests need the screen while it is still
        // open; awaiting its result here would hold them up.
        runDetached(ignore(navigator->push(screen)));
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    // Goes through every match because hidden widgets can share the name, and returns the first
    // one on show. The null result lets it serve directly as a waitUntil condition.
    template <typename T = QWidget> T *visible(const QString &name) const {
        for (T *w : root->findChildren<T *>(name))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    // Cards in a list share one object name, so the dynamic property, compared as a string, picks
    // the right one, such as "code" or "userId".
    QWidget *card(const QString &name, const char *property, const QString &value) const {
        for (QWidget *c : root->findChildren<QWidget *>(name))
            if (c->property(property).toString() == value && c->isVisible())
                return c;
        return nullptr;
    }
    // An empty string stands for no bar, so a wait for a given text simply stays false until the
    // bar appears.
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    // Pressed directly rather than by a synthetic mouse click at its place on screen, which a long
    // list still settling can send elsewhere.
    void press(QWidget *inside, const char *button) {
        ASSERT_TRUE(inside);
        // The search is recursive and by the common button base, so `inside` may be a card or a
        // dialog and the button a QPushButton or a QToolButton. A disabled button ignores click().
        auto *b = inside->findChild<QAbstractButton *>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        b->click();
    }
    // Opens a dialog with `opener`, optionally types into one of its fields, and presses `button`.
    void dialog(QWidget *host, const char *opener, const QString &name, const char *field, const QString &text,
                const char *button) {
        // Clears the last message, so that a caller waiting for a snack bar afterwards cannot
        // match one from an earlier step.
        SnackBar::hideCurrent(root.get());
        press(host, opener);
        ASSERT_TRUE(waitUntil([&] { return visible(name); }, 15000)) << name.toStdString();
        // Confirmation dialogs pass a null field. Otherwise the field is emptied before typing, or
        // the text would be added to any value already there.
        if (field) {
            auto *edit = visible(name)->findChild<QLineEdit *>(QString::fromLatin1(field));
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        press(visible(name), button);
        // Only the dialog's closing is awaited. The write may still be under way, so callers wait
        // for the snack bar before reading the stored row.
        ASSERT_TRUE(waitUntil([&] { return !visible(name); }, 15000));
    }
    // With maybeSingle a missing row is not an error, so an empty object means that the code does
    // not exist; the deletion and refusal checks rely on this.
    QJsonObject storedCode(const QString &code) {
        const auto r = runTask(service->from("referral_codes")
                                   .select("id, user_id, broker_link, whatsapp, telegram, instagram")
                                   .eq("code", code)
                                   .maybeSingle()
                                   .execute());
        return r.row().value_or(QJsonObject());
    }
    // "QA" plus ten upper-case hex digits, twelve characters in all. Being random, it does not
    // clash with codes left by earlier runs, and being upper-case it equals the stored form.
    QString newCode() const {
        return QStringLiteral("QA") + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
    }

    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
};

} // namespace

TEST_F(ReferralBackend, AnAdministratorsCodeReachesTheMembersPanelAndItsUsers) {
    const Account boss = account(true);
    const Account affiliate = account();
    const Account unused = account();
    const QString code = newCode();
    const QString spare = newCode();

    // The administrator creates two codes (typed in lower case; the server stores them upper-case).
    signInAs(boss);
    auto *manager = open<AdminReferralManagerScreen>();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }, 15000));
    for (const auto &[email, typed] : {std::pair{affiliate.email, code}, std::pair{unused.email, spare}}) {
        // The e-mail goes in upper-case, so the member is found only if the lookup ignores case.
        visible<QLineEdit>("referralEmail")->setText(email.toUpper());
        visible<QLineEdit>("referralCode")->setText(typed.toLower());
        QTest::mouseClick(visible<QPushButton>("referralCreate"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !manager->isBusy() && manager->successMessage(); }, 15000))
            << manager->errorMessage().value_or("").toStdString();
        // The text names this pass's code, so a message left over from the first pass would fail
        // here.
        EXPECT_EQ(*manager->successMessage(), QStringLiteral("✅ Kod \"") + typed + QStringLiteral("\" utworzony!"));
        ASSERT_TRUE(waitUntil([&] { return card("referralCodeCard", "code", typed); }, 15000));
    }
    EXPECT_EQ(storedCode(code).value("user_id").toString(), affiliate.id);
    // A second code for the same member is refused in the red box.
    visible<QLineEdit>("referralEmail")->setText(affiliate.email);
    // The code is new, which leaves the member's existing code as the reason for the refusal.
    visible<QLineEdit>("referralCode")->setText(newCode());
    QTest::mouseClick(visible<QPushButton>("referralCreate"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !manager->isBusy() && manager->errorMessage(); }, 15000));
    EXPECT_EQ(*manager->errorMessage(), "Ten użytkownik ma już kod polecający");

    // The member's panel: the code, no users yet; a contact set and removed.
    signInAs(affiliate);
    auto *panel = open<AffiliateDashboardScreen>();
    ASSERT_TRUE(waitUntil([&] { return !panel->isLoading(); }, 15000));
    ASSERT_TRUE(panel->hasCode());
    EXPECT_EQ(panel->code(), code);
    ASSERT_TRUE(waitUntil([&] { return visible<QLabel>("affiliateEmptyTitle"); }));
    EXPECT_EQ(visible<QLabel>("affiliateEmptyTitle")->text(), "Brak poleconych użytkowników");
    // The spaces around the nick are deliberate: the stored value below must come back without
    // them.
    dialog(visible("affiliateContact_telegram"), "affiliateContactEdit", "affiliateContactDialog",
           "affiliateContactField", " @qa_affiliate ", "affiliateDialogSave");
    ASSERT_TRUE(waitUntil([&] { return snack() == "✅ Kontakt zapisany!"; }, 15000)) << snack().toStdString();
    EXPECT_EQ(storedCode(code).value("telegram").toString(), "@qa_affiliate");
    dialog(visible("affiliateContact_telegram"), "affiliateContactDelete", "affiliateRemoveDialog", nullptr, {},
           "affiliateDialogConfirm");
    ASSERT_TRUE(waitUntil([&] { return snack() == "🗑️ Kontakt usunięty!"; }, 15000)) << snack().toStdString();
    // isNull() is false for an empty string and for a missing key, so this proves that the row is
    // still there and its column holds null.
    EXPECT_TRUE(storedCode(code).value("telegram").isNull());

    // A member signs up with the code; the panel lists them and records their Vantage ID.
    const Account referred = account();
    {
        // A separate client with its own session file signs the referred member in, leaving the
        // affiliate signed in on the singleton that the open panel uses.
        auto client = makeClient(dir.filePath("referred.json"));
        runTask(client->auth().signInWithPassword(referred.email, kPassword));
        const auto applied =
            runTask(client->rpc("apply_referral_code", QJsonObject{{"p_code", code.toLower()}}).execute());
        ASSERT_EQ(applied.data.toObject().value("success"), QJsonValue(true));
    }
    // The sign-up happened outside the panel, so it has to be told to fetch again.
    panel->reload();
    ASSERT_TRUE(waitUntil([&] { return card("affiliateUserCard", "userId", referred.id); }, 15000));
    auto *search = visible<QLineEdit>("affiliateSearch");
    // Six upper-case characters of the address must still find the member, and the result is read
    // without a wait because filtering needs no server call.
    QTest::keyClicks(search, referred.email.left(6).toUpper());
    EXPECT_EQ(panel->shownUsers().size(), 1);
    search->clear();
    dialog(card("affiliateUserCard", "userId", referred.id), "affiliateUserId", "affiliateVantageDialog",
           "affiliateVantageField", "4455667", "affiliateDialogSave");
    ASSERT_TRUE(waitUntil([&] { return snack() == "✅ Vantage ID: 4455667"; }, 15000)) << snack().toStdString();
    const auto stored =
        runTask(service->from("users_auth").select("vantage_user_id").eq("id", referred.id).single().execute());
    EXPECT_EQ(stored.row()->value("vantage_user_id").toString(), "4455667");
    // A number the server refuses: its reason in the red bar, the number kept.
    ASSERT_TRUE(waitUntil([&] { return !panel->isLoading() && card("affiliateUserCard", "userId", referred.id); }));
    dialog(card("affiliateUserCard", "userId", referred.id), "affiliateUserId", "affiliateVantageDialog",
           "affiliateVantageField", "12-34", "affiliateDialogSave");
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("❌ Błąd: Exception: Vantage ID"); }, 15000))
        << snack().toStdString();

    // The administrator edits the code's contacts and broker link, sees its user, and deletes codes.
    signInAs(boss);
    // The first manager screen was destroyed when the panel was opened, so the pointer must be
    // renewed.
    manager = open<AdminReferralManagerScreen>();
    ASSERT_TRUE(waitUntil([&] { return card("referralCodeCard", "code", code); }, 15000));
    // Two fields are filled before a single save, which dialog() cannot do, so the steps are
    // written out.
    press(card("referralCodeCard", "code", code), "referralEditContacts");
    ASSERT_TRUE(waitUntil([&] { return visible("referralContactsDialog"); }, 15000));
    QTest::keyClicks(visible("referralContactsDialog")->findChild<QLineEdit *>("referralBrokerLink"),
                     "https://broker.test/qa");
    QTest::keyClicks(visible("referralContactsDialog")->findChild<QLineEdit *>("referralWhatsApp"), "+48600100200");
    press(visible("referralContactsDialog"), "referralDialogSave");
    ASSERT_TRUE(waitUntil([&] { return snack() == "✅ Dane kontaktowe zapisane"; }, 15000)) << snack().toStdString();
    EXPECT_EQ(storedCode(code).value("broker_link").toString(), "https://broker.test/qa");
    EXPECT_EQ(storedCode(code).value("whatsapp").toString(), "+48600100200");

    press(card("referralCodeCard", "code", code), "referralViewUsers");
    ASSERT_TRUE(waitUntil([&] { return card("referralUserLine", "userId", referred.id); }, 15000));
    press(visible("referralUsersDialog"), "referralDialogClose");
    ASSERT_TRUE(waitUntil([&] { return !visible("referralUsersDialog"); }, 15000));

    dialog(card("referralCodeCard", "code", code), "referralDelete", "referralDeleteDialog", nullptr, {},
           "referralDialogConfirm");
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("❌ Błąd: "); }, 15000)) << snack().toStdString();
    // The refusal has to come from the database's foreign key, held by the member who signed up
    // with the code.
    EXPECT_TRUE(snack().contains("foreign key")) << snack().toStdString();
    EXPECT_FALSE(storedCode(code).isEmpty()) << "a code members signed up with stays";
    // Nobody signed up with the spare code, so the same steps succeed.
    dialog(card("referralCodeCard", "code", spare), "referralDelete", "referralDeleteDialog", nullptr, {},
           "referralDialogConfirm");
    ASSERT_TRUE(waitUntil([&] { return snack() == "✅ Kod usunięty"; }, 15000)) << snack().toStdString();
    EXPECT_TRUE(storedCode(spare).isEmpty());
    EXPECT_FALSE(card("referralCodeCard", "code", spare));
}

TEST_F(ReferralBackend, AMemberGetsNeitherTheListNorACode) {
    const Account member = account();
    const Account target = account();
    signInAs(member);
    auto *manager = open<AdminReferralManagerScreen>();
    ASSERT_TRUE(waitUntil([&] { return !manager->isLoading(); }, 15000));
    EXPECT_TRUE(manager->codes().isEmpty()) << "the listing is refused";
    const QString code = newCode();
    // The form is shown to a member too, so the refusal comes on creating. The target has no code
    // yet, which rules out the duplicate-code error.
    visible<QLineEdit>("referralEmail")->setText(target.email);
    visible<QLineEdit>("referralCode")->setText(code);
    QTest::mouseClick(visible<QPushButton>("referralCreate"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !manager->isBusy() && manager->errorMessage(); }, 15000));
    EXPECT_EQ(*manager->errorMessage(), "Brak uprawnień");
    // Read through the service client, so an empty result is not just a row hidden from the
    // member.
    EXPECT_TRUE(storedCode(code).isEmpty());
}
