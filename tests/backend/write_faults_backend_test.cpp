// Members' writes under faults of the way to the back end, one table of cases: each journal write
// (a new entry, a position update, a close, a delete) made on its screen through a relay that holds
// the answer past the client's bound after the server committed, cuts the connection as the answer
// begins, goes away after the server stored the write and comes back, or slows every answer past
// the bound from the write on. Afterwards the database holds exactly one row per write the member made, all of them
// the member's, and the member was told what the table says: done at once, or a failure and then,
// pressing again, done.

#include "live_backend.h"
#include "tcp_proxy.h"

#include "features/journal/journal_entry_detail_screen.h"
#include "features/journal/trading_journal_entry_screen.h"
#include "features/journal/trading_journal_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "widgets/desk_field.h"

#include "desk_window.h"
#include "test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>

using supabase::SupabaseClient;
using testing_support::AnswerFault;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;
using TJS = TradingJournalService;

namespace {

const QString kPassword = QStringLiteral("Faults-pass-42");
// The client's bound on a transfer that stands still, shortened from its 30 s.
constexpr int kBoundMs = 3000;

enum class Write { Create, Update, Close, Delete };
enum class Fault { Hold, Cut, StoppedThenStarted, SlowPastTheBound };
// What the member is told after a press: done, or a failure (a text beginning with "❌ ").
enum class Told { Done, Failed };

const char *nameOf(Write w) {
    switch (w) {
    case Write::Create:
        return "new entry";
    case Write::Update:
        return "position update";
    case Write::Close:
        return "close";
    case Write::Delete:
        return "delete";
    }
    return "";
}

const char *nameOf(Fault f) {
    switch (f) {
    case Fault::Hold:
        return "answer held past the bound";
    case Fault::Cut:
        return "connection cut as the answer begins";
    case Fault::StoppedThenStarted:
        return "back end gone after it stored the write, then back";
    case Fault::SlowPastTheBound:
        return "every answer slower than the bound";
    }
    return "";
}

// The request line of each write, as the relay sees it.
QByteArray requestOf(Write w) {
    switch (w) {
    case Write::Create:
        return "POST /rest/v1/trading_journal_entries";
    case Write::Update:
        return "POST /rest/v1/position_updates";
    case Write::Close:
        return "PATCH /rest/v1/trading_journal_entries";
    case Write::Delete:
        return "DELETE /rest/v1/trading_journal_entries";
    }
    return {};
}

QString doneText(Write w) {
    switch (w) {
    case Write::Create:
        return QStringLiteral("✅ Entry created successfully");
    case Write::Update:
        return QStringLiteral("✅ Update added successfully");
    case Write::Close:
        return QStringLiteral("✅ Position closed successfully");
    case Write::Delete:
        return QStringLiteral("✅ Entry has been deleted");
    }
    return {};
}

struct Case {
    Write write;
    Fault fault;
    // One item per press: after a failure the member presses again, once the fault has ended.
    QList<Told> told;
};

const Case kCases[] = {
    // A new entry: the form keeps its key, so pressing Save again gets the stored entry.
    {Write::Create, Fault::Hold, {Told::Done}},
    {Write::Create, Fault::Cut, {Told::Done}},
    {Write::Create, Fault::StoppedThenStarted, {Told::Failed, Told::Done}},
    {Write::Create, Fault::SlowPastTheBound, {Told::Failed, Told::Done}},
    // A position update: the form stays open after a failure and keeps its key.
    {Write::Update, Fault::Hold, {Told::Done}},
    {Write::Update, Fault::Cut, {Told::Done}},
    {Write::Update, Fault::StoppedThenStarted, {Told::Failed, Told::Done}},
    {Write::Update, Fault::SlowPastTheBound, {Told::Failed, Told::Done}},
    // A close: its live change carries the close's key, so a close whose answer is lost shows done.
    {Write::Close, Fault::Hold, {Told::Done}},
    {Write::Close, Fault::Cut, {Told::Done}},
    {Write::Close, Fault::StoppedThenStarted, {Told::Done}},
    {Write::Close, Fault::SlowPastTheBound, {Told::Done}},
    // A delete: a second press finds its own earlier delete done.
    {Write::Delete, Fault::Hold, {Told::Done}},
    {Write::Delete, Fault::Cut, {Told::Done}},
    {Write::Delete, Fault::StoppedThenStarted, {Told::Failed, Told::Done}},
    {Write::Delete, Fault::SlowPastTheBound, {Told::Failed, Told::Done}},
};

class WriteFaults : public testing_support::LiveBackend, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        // The process-wide client through the relay, as the app would reach a flaky back end.
        if (SupabaseClient::isInitialized())
            SupabaseClient::dispose();
        const QUrl upstream(env.url);
        proxy = std::make_unique<testing_support::TcpProxy>(QHostAddress(upstream.host()), quint16(upstream.port()));
        ASSERT_TRUE(proxy->start());
        QUrl viaProxy = upstream;
        viaProxy.setPort(proxy->port());
        supabase::ClientOptions options;
        options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(dir.filePath("session.json"));
        runTask(SupabaseClient::initialize(viaProxy.toString(), env.anonKey, options));
        SupabaseClient::instance().network()->setTransferTimeout(kBoundMs);
        service = makeServiceClient();
        email = createConfirmedUser(kPassword);
        runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        userId = SupabaseClient::instance().auth().currentUser()->id;
    }
    void TearDown() override {
        closeWindow();
        if (SupabaseClient::isInitialized()) {
            proxy->setAnswerFault(AnswerFault::None);
            runTask(SupabaseClient::instance().auth().signOut());
            SupabaseClient::dispose();
        }
    }

    void openWindow() {
        window = deskWindow(false);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        window->show();
        navigator->push(new QLabel(QStringLiteral("day")), QStringLiteral("/day"));
        told.clear();
    }
    void closeWindow() {
        if (!window)
            return;
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().removeAllChannels());
        window.reset();
        pump(50);
    }

    QList<QJsonObject> rows(const QString &table, const QString &column, const QString &value) {
        return runTask(service->from(table).select().eq(column, value).execute()).rows();
    }
    // An open trade of the member, written past the relay.
    QString openTrade(const QString &instrument) {
        const QJsonObject trade{{"user_id", userId},     {"trade_date", "2025-07-01"}, {"instrument", instrument},
                                {"position_size", 1},    {"entry_price", 1.085},       {"setup_description", "Retest"},
                                {"trade_status", "open"}};
        return runTask(service->from("trading_journal_entries").insert(trade).select().single().execute())
            .row()
            ->value("id")
            .toString();
    }

    template <typename T> T *find(QWidget *root, const QString &name) {
        T *found = root ? root->findChild<T *>(name) : nullptr;
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    void click(QWidget *root, const QString &name) {
        if (auto *button = find<QAbstractButton>(root, name))
            QTest::mouseClick(button, Qt::LeftButton);
        pump();
    }
    void type(QWidget *root, const QString &name, const QString &text) {
        auto *field = find<DeskField>(root, name);
        if (!field)
            return;
        if (field->lineEdit()) {
            field->lineEdit()->selectAll();
            QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
            QTest::keyClicks(field->lineEdit(), text);
        } else {
            field->textEdit()->clear();
            QTest::keyClicks(field->textEdit(), text);
        }
    }
    void chooseItem(QWidget *root, const QString &name, const QString &label) {
        QComboBox *combo = find<DeskField>(root, name)->comboBox();
        const int index = combo->findText(label);
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }
    QWidget *dialog() { return currentBarrierDialog(window.get()); }

    // Every message shown, in order: each is read as it shows and then let go for the next.
    void collectTold() {
        if (SnackBar *bar = SnackBar::current(window.get())) {
            told.append(bar->text());
            SnackBar::hideCurrent(window.get());
        }
    }
    bool waitForTold(int count, int ms) {
        return waitUntil(
            [&] {
                collectTold();
                return told.size() >= count;
            },
            ms);
    }

    std::unique_ptr<testing_support::TcpProxy> proxy;
    std::unique_ptr<SupabaseClient> service;
    QString email;
    QString userId;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    QStringList told;
};

} // namespace

TEST_P(WriteFaults, StoreOneRowPerWriteAndTellTheMember) {
    const Case &c = GetParam();
    const QString what = QString::fromLatin1(nameOf(c.write)) + u'/' + QString::fromLatin1(nameOf(c.fault));
    const QString marker = unique(QStringLiteral("fault"));
    openWindow();

    // The screen of the write, loaded before the fault.
    QString entryId;
    JournalEntryScreen *form = nullptr;
    JournalEntryDetailScreen *detail = nullptr;
    if (c.write == Write::Create) {
        form = new JournalEntryScreen(QDateTime(QDate(2025, 7, 2), QTime(10, 0)));
        navigator->push(form);
        pump(20);
        type(form, "instrument", marker);
        type(form, "position_size", "0,2");
        type(form, "entry_price", "2345,5");
        type(form, "tp_price", "2360");
        type(form, "sl_price", "2338");
        type(form, "setup_description", "Rejection of the daily high");
    } else {
        entryId = openTrade(marker);
        detail = new JournalEntryDetailScreen(entryId);
        navigator->push(detail);
        ASSERT_TRUE(waitUntil(
            [&] { return detail->view() == JournalEntryDetailScreen::View::Viewing && detail->isLive(); }, 15000));
        pump(300);
    }
    QPointer<JournalEntryDetailScreen> shown(detail);
    const auto press = [&] {
        switch (c.write) {
        case Write::Create:
            click(form, "entry_save");
            break;
        case Write::Update:
            // After a failure the form is still open with what was typed.
            if (!dialog()) {
                click(detail, "detail_update");
                type(dialog(), "update_text", marker);
            }
            click(dialog(), "position_update_submit");
            break;
        case Write::Close:
            click(detail, "detail_close");
            type(dialog(), "close_price", "1,0950");
            chooseItem(dialog(), "exit_reason", "TP HIT");
            type(dialog(), "result_pips", "9");
            type(dialog(), "net_pnl", "90,5");
            click(dialog(), "close_trade_submit");
            break;
        case Write::Delete:
            click(detail, "detail_delete");
            click(dialog(), "delete_yes");
            break;
        }
    };
    const auto stored = [&] {
        switch (c.write) {
        case Write::Create:
            return !rows("trading_journal_entries", "instrument", marker).isEmpty();
        case Write::Update:
            return !rows("position_updates", "journal_entry_id", entryId).isEmpty();
        case Write::Close:
            return rows("trading_journal_entries", "id", entryId).value(0).value("trade_status") == "closed";
        case Write::Delete:
            return rows("trading_journal_entries", "id", entryId).isEmpty();
        }
        return false;
    };

    const int faultedBefore = proxy->faultedRequests();
    switch (c.fault) {
    case Fault::Hold:
    case Fault::StoppedThenStarted:
        proxy->setFaultMatch(requestOf(c.write));
        proxy->setAnswerFault(AnswerFault::Hold);
        break;
    case Fault::Cut:
        proxy->setFaultMatch(requestOf(c.write));
        proxy->setAnswerFault(AnswerFault::Cut);
        break;
    case Fault::SlowPastTheBound:
        proxy->setFaultMatch(requestOf(c.write));
        proxy->setAnswerFault(AnswerFault::Slow, kBoundMs + 1000);
        break;
    }
    press();
    ASSERT_TRUE(waitUntil([&] { return proxy->faultedRequests() > faultedBefore; }, 10000));
    // From the write on, every answer is slow: what the client asks after it as well.
    if (c.fault == Fault::SlowPastTheBound)
        proxy->setFaultMatch({});
    if (c.fault == Fault::StoppedThenStarted) {
        // The server has the write; then it goes away before its answer gets out.
        ASSERT_TRUE(waitUntil(stored, 10000));
        if (c.write == Write::Close)
            ASSERT_TRUE(waitUntil([&] { return shown && shown->entry() && shown->entry()->isClosed(); }, 10000))
                << "the live change of the close is shown";
        proxy->stop();
    }
    ASSERT_TRUE(waitForTold(1, 20000));
    proxy->setAnswerFault(AnswerFault::None);
    proxy->releaseHeld();
    if (c.fault == Fault::StoppedThenStarted)
        ASSERT_TRUE(proxy->start(proxy->port()));
    // Pressed again after a failure, where the screen still offers the write.
    if (c.told.size() > 1 && told.first().startsWith(QStringLiteral("❌ ")) &&
        (c.write != Write::Close || (shown && shown->findChild<QWidget *>("detail_close")))) {
        pump(200);
        press();
        ASSERT_TRUE(waitForTold(2, 20000));
    }
    pump(300);
    collectTold();

    // What the member was told, press by press.
    std::printf("%s: %s\n", qPrintable(what), qPrintable(told.join(QStringLiteral(" | "))));
    QList<Told> kinds;
    for (const QString &text : std::as_const(told))
        kinds.append(text.startsWith(QStringLiteral("❌ ")) ? Told::Failed : Told::Done);
    EXPECT_EQ(kinds, c.told) << told.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(told.value(int(c.told.size()) - 1), doneText(c.write)) << told.join(QStringLiteral(" | ")).toStdString();

    // What the database holds: one row per write, the member's own.
    switch (c.write) {
    case Write::Create: {
        const auto entries = rows("trading_journal_entries", "instrument", marker);
        EXPECT_EQ(entries.size(), 1);
        for (const QJsonObject &row : entries)
            EXPECT_EQ(row.value("user_id").toString(), userId);
        break;
    }
    case Write::Update: {
        const auto updates = rows("position_updates", "journal_entry_id", entryId);
        EXPECT_EQ(updates.size(), 1);
        for (const QJsonObject &row : updates) {
            EXPECT_EQ(row.value("user_id").toString(), userId);
            EXPECT_EQ(row.value("update_text").toString(), marker);
        }
        if (shown)
            EXPECT_EQ(shown->positionUpdates().size(), 1) << "one copy on the screen";
        break;
    }
    case Write::Close: {
        const auto entries = rows("trading_journal_entries", "id", entryId);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().value("trade_status"), "closed");
        EXPECT_EQ(entries.first().value("net_pnl").toDouble(), 90.5);
        if (shown) {
            ASSERT_TRUE(shown->entry());
            EXPECT_TRUE(shown->entry()->isClosed());
        }
        break;
    }
    case Write::Delete:
        EXPECT_TRUE(rows("trading_journal_entries", "id", entryId).isEmpty());
        EXPECT_EQ(navigator->depth(), 1) << "the page of the deleted entry has closed";
        break;
    }
}

std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    static const char *const writes[] = {"NewEntry", "PositionUpdate", "Close", "Delete"};
    static const char *const faults[] = {"Held", "Cut", "StoppedThenStarted", "SlowPastTheBound"};
    return std::string(writes[int(info.param.write)]) + "_" + faults[int(info.param.fault)];
}

INSTANTIATE_TEST_SUITE_P(JournalWrites, WriteFaults, ::testing::ValuesIn(kCases), caseName);
