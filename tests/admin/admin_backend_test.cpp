// The signal manager against the local back end: an administrator publishes a signal with three
// take profits, adds a follow-up, closes it and deletes it, all through the screen and its live
// lists; a member's attempt is refused and writes nothing, and the member is told of the new signal.
#include "features/admin/admin_signal_manager_screen.h"

#include "core/detached.h"
#include "providers/auth_provider.h"
#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/desk_field.h"

#include "live_backend.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";

class SignalManagerBackend : public testing_support::LiveBackend {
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

    QString signIn(bool admin) {
        const QString email = createConfirmedUser(kPassword);
        const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        const QString id = session.user ? session.user->id : QString();
        if (admin)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        return id;
    }
    AdminSignalManagerScreen *open() {
        root = std::make_unique<QWidget>();
        root->resize(1100, 900);
        root->setLocale(QLocale("pl"));
        QLocale::setDefault(QLocale("pl")); // the app's language, as the app sets it
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new AdminSignalManagerScreen(TraderType::velko);
        runDetached(ignore(navigator->push(screen)));
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    QWidget *card(const char *kind, const QString &symbol) const {
        for (QWidget *c : root->findChildren<QWidget *>(QString::fromLatin1(kind)))
            if (c->property("symbol").toString() == symbol)
                return c;
        return nullptr;
    }
    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }
    void fillSellWithThreeTakeProfits(const QString &symbol) {
        QTest::mouseClick(find<QToolButton>("signalManagerAdd"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return find("addSignalDialog"); }));
        QWidget *dialog = find("addSignalDialog");
        const auto type = [&](const char *field, const QString &text) {
            QTest::keyClicks(dialog->findChild<DeskField *>(field)->lineEdit(), text);
        };
        type("signalSymbol", symbol);
        auto *direction = dialog->findChild<DeskField *>("signalDirection");
        direction->setValue(QStringLiteral("SELL"));
        type("signalStopLoss", "1,1000");
        type("signalTp1", "1.0900");
        for (int row = 2; row <= 3; ++row) {
            for (QToolButton *b : dialog->findChildren<QToolButton *>("signalAddTp"))
                if (b->isVisible())
                    b->click();
            testing_support::pump(10);
            type(qPrintable(QStringLiteral("signalTp%1").arg(row)), row == 2 ? "1.0850" : "1,0800");
        }
        QTest::mouseClick(dialog->findChild<QPushButton *>("addSignalSubmit"), Qt::LeftButton);
    }
    QList<QJsonObject> storedBySymbol(const QString &symbol) {
        return runTask(service->from("signals").select().eq("symbol", symbol).execute()).rows();
    }

    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<SupabaseClient> service;
};

} // namespace

TEST_F(SignalManagerBackend, AnAdministratorPublishesFollowsUpClosesAndDeletesASignal) {
    signIn(true);
    AdminSignalManagerScreen *screen = open();
    const QString symbol = unique("SELL").toUpper().remove(u'-').left(24);

    fillSellWithThreeTakeProfits(symbol);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Sygnał dodany pomyślnie"; }, 10000)) << snack().toStdString();
    ASSERT_TRUE(waitUntil([&] { return card("activeSignalCard", symbol); }, 10000)) << "the live list shows it";
    const QList<QJsonObject> rows = storedBySymbol(symbol);
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject row = rows.first();
    const QString id = row.value("id").toString();
    EXPECT_EQ(row.value("type"), "SELL");
    EXPECT_EQ(row.value("entry"), "Market (Aktualna)");
    EXPECT_DOUBLE_EQ(row.value("tp").toDouble(), 1.09);
    EXPECT_DOUBLE_EQ(row.value("sl").toDouble(), 1.1);
    EXPECT_EQ(row.value("description"), "TP2: 1.0850, TP3: 1.0800");
    EXPECT_EQ(row.value("is_free_signal"), false);
    EXPECT_EQ(row.value("is_free"), false);

    QTest::mouseClick(card("activeSignalCard", symbol)->findChild<QPushButton *>("signalUpdate"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("signalUpdateDialog"); }));
    find<QPlainTextEdit>("signalUpdateText")->setPlainText("SL na BE");
    QTest::mouseClick(find<QPushButton>("signalUpdateSubmit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Dodano aktualizację ✅"; }, 10000)) << snack().toStdString();
    EXPECT_EQ(runTask(service->from("signals_updates").select().eq("signal_id", id).execute()).rows().size(), 1);

    QTest::mouseClick(card("activeSignalCard", symbol)->findChild<QPushButton *>("signalClose"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("closeSignalDialog"); }));
    QTest::keyClicks(find<DeskField>("closeSignalPips")->lineEdit(), "25");
    QTest::mouseClick(find<QPushButton>("closeSignalConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !card("activeSignalCard", symbol); }, 10000)) << "it leaves the active list";

    screen->selectTab(1);
    ASSERT_TRUE(waitUntil([&] { return card("closedSignalCard", symbol); }, 10000));
    EXPECT_TRUE(card("closedSignalCard", symbol)->property("won").toBool()) << "+25 pips ✅ is green";

    QTest::mouseClick(card("closedSignalCard", symbol)->findChild<QPushButton *>("signalDelete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return find("signalDeleteDialog"); }));
    QTest::mouseClick(find<QPushButton>("signalDeleteConfirm"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snack() == "Sygnał usunięty pomyślnie"; }, 10000)) << snack().toStdString();
    EXPECT_TRUE(storedBySymbol(symbol).isEmpty());
    EXPECT_TRUE(runTask(service->from("signals_updates").select().eq("signal_id", id).execute()).rows().isEmpty());
}

TEST_F(SignalManagerBackend, AMembersSignalIsRefusedWhileTheyHearOfTheAdministratorsOne) {
    signIn(false);
    open();
    const QString refused = unique("MEMBER").toUpper().remove(u'-').left(24);
    fillSellWithThreeTakeProfits(refused);
    ASSERT_TRUE(waitUntil([&] { return snack().startsWith("Błąd: "); }, 10000)) << snack().toStdString();
    EXPECT_EQ(snack(), "Błąd: brak uprawnień do tej operacji") << "the refusal in plain words";
    EXPECT_TRUE(find("addSignalDialog")) << "the dialog keeps the entries";
    EXPECT_TRUE(storedBySymbol(refused).isEmpty()) << "nothing written";

    // A signal the administrators publish reaches the member as SIGNAL_NEW.
    const auto made =
        runTask(service->from("signals")
                    .insert(QJsonObject{{"symbol", refused}, {"is_active", true}, {"is_free_signal", true}})
                    .select("id")
                    .single()
                    .execute());
    const QString id = made.row().value_or(QJsonObject{}).value("id").toString();
    const auto announced = runTask(SupabaseClient::instance()
                                       .from("notifications_outbox")
                                       .select("event_type, payload")
                                       .eq("source_table", "signals")
                                       .eq("source_id", id)
                                       .execute())
                               .rows();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().value("event_type"), "SIGNAL_NEW");
    EXPECT_EQ(announced.first().value("payload").toObject().value("is_free_signal"), true);
    runTask(service->from("signals").remove().eq("id", id).execute());
}
