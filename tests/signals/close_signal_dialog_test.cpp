// The close-signal dialog over a scripted back end on 127.0.0.1 that stores what a close writes
// (or refuses it, or answers late): its input filter, the three kinds, the stored results, the
// empty field, the failures and the busy state. Screenshots of the three kinds and the busy state.
#include "features/admin/trader_type.h"
#include "features/signals/close_signal_dialog.h"

#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "widgets/desk_field.h"
#include "widgets/progress_ring.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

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

const QString signalId = QStringLiteral("5e000000-0000-4000-8000-000000000042");

class CloseDialog : public ::testing::Test {
protected:
    void SetUp() override {
        server.setHandler([this](const Request &r) {
            if (r.path() != "/rest/v1/signals" || r.method != "PATCH")
                return FakeHttpServer::jsonValue(404, QJsonObject{{"message", "no such path"}});
            stored.append(QJsonDocument::fromJson(r.body).object());
            Reply reply = FakeHttpServer::jsonValue(
                200, refuse ? QJsonArray() : QJsonArray{QJsonObject{{"id", r.query("id").mid(3)}}});
            reply.delayMs = delayMs;
            return reply;
        });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
    }
    void TearDown() override {
        root.reset();
        // The dialog's task learns of its window going on a later turn of the loop: let it end here.
        if (running)
            waitUntil([&] { return answered; }, 2000);
        SupabaseClient::dispose();
    }

    // Opens the dialog over a window in `language`; `result` gets the dialog's answer.
    CloseSignalDialog *open(const char *language = "en") {
        root = std::make_unique<QWidget>();
        root->resize(900, 640);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        root->setObjectName("closeDialogHost");
        root->setStyleSheet("QWidget#closeDialogHost { background: #010409; }");
        root->show();
        answered = false;
        result = false;
        running = run(root.get());
        pump(50);
        return root->findChild<CloseSignalDialog *>();
    }
    QCoro::Task<> run(QWidget *context) {
        result = co_await CloseSignalDialog::open(context, signalId, "EURUSD", TraderType::velko);
        answered = true;
    }
    QLineEdit *edit(CloseSignalDialog *d) const { return d->pipsField()->lineEdit(); }
    void type(CloseSignalDialog *d, const QString &text) { QTest::keyClicks(edit(d), text); }
    void choose(CloseSignalDialog *d, const QString &kind) {
        d->findChild<QRadioButton *>("closeSignalKind_" + kind)->click();
    }
    void confirm(CloseSignalDialog *d) {
        QTest::mouseClick(d->findChild<QPushButton *>("closeSignalConfirm"), Qt::LeftButton);
    }
    QString snack() const {
        SnackBar *bar = SnackBar::current(root.get());
        return bar ? bar->text() : QString();
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    QList<QJsonObject> stored;
    bool refuse = false;
    int delayMs = 0;
    bool answered = false;
    bool result = false;
    std::optional<QCoro::Task<>> running;
};

} // namespace

TEST(CloseSignalFilter, KeepsTheLeadingNumberWithAtMostOnePoint) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {{"12a5", "12"}, {"1.2.3", "1.2"}, {"15", "15"},   {"12.7", "12.7"}, {".", "."},
                 {".5", ".5"},   {"a12", ""},      {"-8", ""},     {"8-", "8"},      {"1,5", "1"},
                 {"", ""},       {"١٢", ""},       {"007", "007"}, {"3.", "3."}};
    for (const auto &c : cases)
        EXPECT_EQ(CloseSignalDialog::filterPips(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(CloseDialog, TheKindsSwitchTheHintAndBreakEvenHidesAndEmptiesTheField) {
    CloseSignalDialog *d = open("pl");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind(), CloseSignalDialog::profit);
    EXPECT_TRUE(d->findChild<QRadioButton *>("closeSignalKind_profit")->isChecked());
    EXPECT_TRUE(d->pipsField()->isVisible());
    EXPECT_TRUE(edit(d)->text().isEmpty());
    EXPECT_EQ(edit(d)->placeholderText(), "np. 15");
    EXPECT_EQ(d->trader(), TraderType::velko);
    saveScreenshot(root.get(), "close_signal_profit");

    type(d, "1x2.5.");
    EXPECT_EQ(edit(d)->text(), "12.5") << "a typed letter and a second point are dropped";
    choose(d, "loss");
    EXPECT_EQ(d->kind(), CloseSignalDialog::loss);
    EXPECT_FALSE(d->findChild<QRadioButton *>("closeSignalKind_profit")->isChecked());
    EXPECT_EQ(edit(d)->placeholderText(), "np. 8");
    EXPECT_EQ(edit(d)->text(), "12.5");
    saveScreenshot(root.get(), "close_signal_loss");

    choose(d, "breakeven");
    EXPECT_FALSE(d->pipsField()->isVisible());
    saveScreenshot(root.get(), "close_signal_breakeven");
    choose(d, "profit");
    EXPECT_TRUE(d->pipsField()->isVisible());
    EXPECT_TRUE(edit(d)->text().isEmpty()) << "break-even emptied it";
    EXPECT_EQ(edit(d)->placeholderText(), "np. 15");

    // A paste keeps its leading number.
    QApplication::clipboard()->setText("12a5");
    edit(d)->setFocus();
    QTest::keyClick(edit(d), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit(d)->text(), "12");
}

TEST_F(CloseDialog, AClosesStoredResultFollowsTheKindAndThePips) {
    const struct {
        const char *kind;
        const char *pips;
        const char *result;
    } cases[] = {{"profit", "15", "+15 pips ✅"},
                 {"loss", "8", "-8 pips ❌"},
                 {"breakeven", "", "0 pips"},
                 {"profit", "12.7", "+12 pips ✅"}};
    for (const auto &c : cases) {
        stored.clear();
        CloseSignalDialog *d = open();
        ASSERT_NE(d, nullptr);
        type(d, "99"); // break-even does not look at the field
        edit(d)->clear();
        type(d, c.pips);
        if (QString::fromLatin1(c.kind) == "breakeven")
            type(d, "5");
        choose(d, c.kind);
        confirm(d);
        ASSERT_TRUE(waitUntil([&] { return answered; })) << c.kind;
        EXPECT_TRUE(result) << snack().toStdString();
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.at(0).value("result").toString(), QString::fromUtf8(c.result)) << c.kind << " " << c.pips;
        EXPECT_FALSE(stored.at(0).value("is_active").toBool(true));
        EXPECT_EQ(snack(), "✅ Signal EURUSD has been closed successfully");
        EXPECT_EQ(SnackBar::current(root.get())->durationMs(), 3000);
        EXPECT_EQ(currentBarrierDialog(root.get()), nullptr);
    }
}

TEST_F(CloseDialog, AnEmptyFieldKeepsTheDialogOpenAndFailuresCloseItWithTheirText) {
    CloseSignalDialog *d = open();
    confirm(d);
    pump(50);
    EXPECT_EQ(snack(), "❌ Enter number of pips");
    EXPECT_EQ(SnackBar::current(root.get())->durationMs(), 2000);
    EXPECT_FALSE(answered);
    EXPECT_TRUE(stored.isEmpty());
    choose(d, "loss");
    type(d, "   ");
    confirm(d);
    pump(50);
    EXPECT_FALSE(answered) << "blanks count as empty";
    EXPECT_EQ(d->kind(), CloseSignalDialog::loss);

    // A lone point is no number: the dialog closes with the failure, nothing is written.
    edit(d)->clear();
    type(d, ".");
    confirm(d);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_TRUE(snack().startsWith("❌ Error closing signal: Exception: ")) << snack().toStdString();
    EXPECT_EQ(SnackBar::current(root.get())->background(), SnackBar::errorRed);

    // A refused close (no row changed) shows the service's first message.
    refuse = true;
    d = open();
    type(d, "15");
    confirm(d);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_FALSE(result);
    EXPECT_EQ(snack(), "❌ Error closing signal: Exception: Błąd podczas zamykania sygnału: Nie udało się wykonać "
                       "operacji");
}

TEST_F(CloseDialog, WhileTheCloseRunsBothButtonsAreDisabledAndCloseTurns) {
    delayMs = 600;
    CloseSignalDialog *d = open("pl");
    type(d, "15");
    confirm(d);
    pump(50);
    EXPECT_TRUE(d->isBusy());
    auto *close = d->findChild<QPushButton *>("closeSignalConfirm");
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton *>("closeSignalCancel")->isEnabled());
    EXPECT_TRUE(close->text().isEmpty());
    EXPECT_TRUE(close->findChild<ProgressRing *>()->isVisible());
    saveScreenshot(root.get(), "close_signal_busy");
    confirm(d); // disabled: no second write
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    EXPECT_TRUE(result);
    EXPECT_EQ(stored.size(), 1);
    EXPECT_EQ(snack(), "✅ Sygnał EURUSD został zamknięty pomyślnie");

    // Closed before the service answers: nothing more is shown.
    d = open();
    type(d, "15");
    confirm(d);
    pump(50);
    SnackBar::hideCurrent(root.get());
    QTest::keyClick(currentBarrierDialog(root.get()), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return answered; }));
    pump(800);
    EXPECT_EQ(SnackBar::current(root.get()), nullptr);
}
