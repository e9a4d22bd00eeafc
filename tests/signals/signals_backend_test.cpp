// The signal services against the local back end: live lists that follow opening and closing, the
// closed list, closing and deleting as an administrator and as a member, view marking; the second
// trader's closed list and the delayed trading-room replay.
#include "features/admin/trader_type.h"
#include "features/signals/close_signal_dialog.h"

#include "services/brastow_signals_service.h"
#include "services/delayed_proof_service.h"
#include "services/signals_service.h"

#include "core/clock.h"

#include "live_backend.h"

#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "widgets/desk_field.h"

#include "test_support.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using supabase::SupabaseClient;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

constexpr auto kPassword = "correct horse 42";

// The process-wide client, as the application has it, signed in as the test wants.
class SignalsBackend : public testing_support::LiveBackend {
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
        if (SupabaseClient::isInitialized() && SupabaseClient::instance().auth().currentUser())
            runTask(SupabaseClient::instance().auth().signOut());
    }

    // A confirmed account made by the service, signed in on the process-wide client.
    QString signIn(bool admin) {
        const QString email = createConfirmedUser(kPassword);
        const auto session = runTask(SupabaseClient::instance().auth().signInWithPassword(email, kPassword));
        const QString id = session.user ? session.user->id : QString();
        if (admin)
            runTask(service->from("users_auth").update(QJsonObject{{"is_admin", true}}).eq("id", id).execute());
        return id;
    }

    QString addSignal(bool active, const QJsonObject &extra = {}) {
        QJsonObject row = extra;
        row.insert("symbol", unique("EURUSD"));
        row.insert("entry", "1.0900");
        row.insert("tp", 1.0925);
        row.insert("is_active", active);
        const auto made = runTask(service->from("signals").insert(row).select("id").single().execute());
        return made.row().value_or(QJsonObject{}).value("id").toString();
    }
    void addUpdate(const QString &signalId, const QString &message, const QString &at) {
        runTask(service->from("signals_updates")
                    .insert(QJsonObject{{"signal_id", signalId}, {"message", message}, {"timestamp", at}})
                    .execute());
    }
    std::optional<QJsonObject> stored(const QString &id) {
        return runTask(service->from("signals").select().eq("id", id).maybeSingle().execute()).row();
    }

    std::unique_ptr<SupabaseClient> service;
};

const Signal *find(const QList<Signal> &list, const QString &id) {
    for (const Signal &s : list)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

TEST_F(SignalsBackend, LiveListsFollowASignalFromOpenToClosedWithItsUpdates) {
    signIn(true);
    const QString id = addSignal(true);
    addUpdate(id, "✅ TP1: +25 pips", "2026-01-05T10:00:00Z");
    addUpdate(id, "TP2: 1.0975", "2026-01-05T11:00:00Z");

    QList<Signal> active;
    QList<Signal> closed;
    int activeLists = 0;
    auto a = SignalsService::getActiveSignalsStream().listen([&](const QList<Signal> &l) {
        active = l;
        ++activeLists;
    });
    auto c = SignalsService::getClosedSignalsStream().listen([&](const QList<Signal> &l) { closed = l; });

    ASSERT_TRUE(waitUntil([&] { return find(active, id) != nullptr; }, 8000));
    const Signal *open = find(active, id);
    ASSERT_TRUE(open->updates.has_value());
    ASSERT_EQ(open->updates->size(), 2);
    EXPECT_EQ(open->updates->at(0).message, QStringLiteral("TP2: 1.0975")) << "newest first";
    for (int i = 1; i < active.size(); ++i)
        EXPECT_GE(active.at(i - 1).createdAt, active.at(i).createdAt) << "newest publication first";

    runTask(SignalsService::closeSignal(id, 25));
    // The whole list is read again after the change: the signal leaves one list and joins the other.
    ASSERT_TRUE(waitUntil([&] { return find(active, id) == nullptr && find(closed, id) != nullptr; }, 10000));
    const Signal *done = find(closed, id);
    EXPECT_EQ(done->result, QStringLiteral("+25 pips ✅"));
    ASSERT_TRUE(done->closedAt.has_value());
    EXPECT_EQ(done->closedAt->timeSpec(), Qt::UTC);
    ASSERT_TRUE(done->updates.has_value());
    EXPECT_EQ(done->updates->size(), 2);
    EXPECT_GE(activeLists, 2);
}

TEST_F(SignalsBackend, TheClosedListKeepsSignalsWithAClosingTimeNewestFirst) {
    signIn(false);
    const QString older = addSignal(false, {{"closed_at", "2026-01-01T10:00:00Z"}, {"result", "-15 pips ❌"}});
    const QString newer = addSignal(false, {{"closed_at", "2026-01-02T10:00:00Z"}, {"result", "WIN"}});
    const QString undated = addSignal(false);
    addUpdate(newer, "SL: 1.0850", "2026-01-02T09:00:00Z");

    const QList<Signal> closed = runTask(SignalsService::fetchClosedSignals());
    const Signal *n = find(closed, newer);
    ASSERT_NE(n, nullptr);
    ASSERT_NE(find(closed, older), nullptr);
    EXPECT_EQ(find(closed, undated), nullptr);
    EXPECT_LT(n - closed.constData(), find(closed, older) - closed.constData());
    ASSERT_TRUE(n->updates.has_value());
    ASSERT_EQ(n->updates->size(), 1);
    EXPECT_EQ(n->updates->first().message, QStringLiteral("SL: 1.0850"));
}

TEST_F(SignalsBackend, AMembersCloseOrDeleteIsRefusedAndChangesNothing) {
    signIn(false);
    const QString id = addSignal(true);
    addUpdate(id, "SL: 1.0850", "2026-01-05T10:00:00Z");

    try {
        runTask(SignalsService::closeSignal(id, 25));
        ADD_FAILURE() << "a member closed a signal";
    } catch (const SignalsServiceError &e) {
        EXPECT_EQ(e.message(), SignalsService::closeFailedMessage);
    }
    EXPECT_THROW(runTask(SignalsService::deleteSignal(id)), SignalsServiceError);
    const auto row = stored(id);
    ASSERT_TRUE(row.has_value()) << "the signal is still there";
    EXPECT_TRUE(row->value("is_active").toBool());
    EXPECT_TRUE(row->value("result").isNull());
    EXPECT_EQ(runTask(service->from("signals_updates").select().eq("signal_id", id).execute()).rows().size(), 1);

    // Signed out, the back end refuses the write outright: the same message.
    runTask(SupabaseClient::instance().auth().signOut());
    try {
        runTask(SignalsService::closeSignal(id, -15));
        ADD_FAILURE() << "a signed-out caller closed a signal";
    } catch (const SignalsServiceError &e) {
        EXPECT_EQ(e.message(), SignalsService::closeFailedMessage);
    }
    EXPECT_TRUE(stored(id)->value("is_active").toBool());
}

TEST_F(SignalsBackend, AnAdministratorClosesWithTheResultTextAndDeletesWithTheUpdates) {
    signIn(true);
    const QString id = addSignal(true);
    addUpdate(id, "SL: 1.0850", "2026-01-05T10:00:00Z");

    runTask(SignalsService::closeSignal(id, -0.4));
    const auto row = stored(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->value("is_active").toBool());
    EXPECT_EQ(row->value("result").toString(), QStringLiteral("-0 pips ❌"));
    EXPECT_FALSE(row->value("closed_at").isNull());
    EXPECT_EQ(row->value("closed_at"), row->value("updated_at"));

    runTask(SignalsService::deleteSignal(id));
    EXPECT_FALSE(stored(id).has_value());
    EXPECT_TRUE(runTask(service->from("signals_updates").select().eq("signal_id", id).execute()).rows().isEmpty());
    // A signal that is gone cannot be deleted again, nor closed.
    EXPECT_THROW(runTask(SignalsService::deleteSignal(id)), SignalsServiceError);
    EXPECT_THROW(runTask(SignalsService::closeSignal(id, 5)), SignalsServiceError);
}

TEST_F(SignalsBackend, ViewsAreMarkedOncePerMemberAndNeverWhenSignedOut) {
    const QString id = addSignal(true);
    EXPECT_EQ(runTask(SignalsService::markSignalsViewed({id})), 0) << "signed out";
    signIn(false);
    EXPECT_EQ(runTask(SignalsService::markSignalsViewed({})), 0);
    EXPECT_EQ(runTask(SignalsService::markSignalsViewed({id, "not-a-uuid"})), 1);
    EXPECT_EQ(runTask(SignalsService::markSignalsViewed({id})), 0);
    EXPECT_EQ(stored(id)->value("views_count").toInt(), 1);
}

// The second trader's closed list and the delayed replay --------------------------------------

TEST_F(SignalsBackend, TheSecondTradersClosedListReadsItsOwnTablesAndSignedOutReadersGetNone) {
    const QString mark = unique("GBPJPY");
    auto add = [&](const QJsonObject &fields) {
        QJsonObject row = fields;
        row.insert("symbol", mark);
        row.insert("entry", "191.40");
        const auto made = runTask(service->from("brastow_signals").insert(row).select("id").single().execute());
        return made.row().value_or(QJsonObject{}).value("id").toString();
    };
    const QString older = add({{"is_active", false},
                               {"result", "+2 R"},
                               {"closed_at", "2026-02-01T10:00:00Z"},
                               {"sl_original", "190.90"},
                               {"entry_type", "buy stop"}});
    const QString newer = add({{"is_active", false}, {"result", "-8 pips ❌"}, {"closed_at", "2026-02-02T10:00:00Z"}});
    const QString undated = add({{"is_active", false}, {"result", "BE"}});
    const QString open = add({{"is_active", true}});
    runTask(
        service->from("brastow_signals_updates")
            .insert(QJsonObject{{"signal_id", older}, {"message", "SL: 191.00"}, {"timestamp", "2026-02-01T09:00:00Z"}})
            .execute());

    // Signed out, signals are for members: the back end refuses the read, of either trader.
    EXPECT_THROW(runTask(BrastowSignalsService::fetchClosedSignals()), supabase::BackendError);
    EXPECT_THROW(runTask(SignalsService::fetchClosedSignals()), supabase::BackendError);

    signIn(false);
    QList<Signal> mine;
    for (const Signal &s : runTask(BrastowSignalsService::fetchClosedSignals()))
        if (s.symbol == mark)
            mine.append(s);
    ASSERT_EQ(mine.size(), 2) << "the undated and the open signal stay out";
    EXPECT_EQ(mine.at(0).id, newer);
    EXPECT_EQ(mine.at(1).id, older);
    ASSERT_TRUE(mine.at(1).updates.has_value());
    ASSERT_EQ(mine.at(1).updates->size(), 1);
    EXPECT_EQ(mine.at(1).updates->first().message, "SL: 191.00");
    EXPECT_EQ(mine.at(1).slOriginal, QStringLiteral("190.90"));
    EXPECT_EQ(mine.at(1).entryType, QStringLiteral("buy stop"));
    EXPECT_TRUE(mine.at(0).updates.has_value() && mine.at(0).updates->isEmpty());
    EXPECT_EQ(find(mine, undated), nullptr);
    EXPECT_EQ(find(mine, open), nullptr);
}

TEST_F(SignalsBackend, TheDelayedReplayEndsADayAgoAndPagesBackByTheOldestShownTime) {
    const QString userId = signIn(false);
    const auto room = runTask(service->from("chats")
                                  .insert(QJsonObject{{"name", unique("Replay room")}, {"type", "trading_room"}})
                                  .select("id")
                                  .single()
                                  .execute());
    const QString roomId = room.row().value_or(QJsonObject{}).value("id").toString();
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    const QDateTime cutoff = now.addSecs(-DelayedProofService::delaySeconds);
    QJsonArray rows;
    auto message = [&](const QString &body, const QDateTime &at) {
        rows.append(QJsonObject{{"chat_id", roomId},
                                {"user_id", userId},
                                {"content", body},
                                {"created_at", at.toString(Qt::ISODateWithMs)}});
    };
    message("just inside", cutoff.addMSecs(-1));
    message("at the cut-off", cutoff);
    message("just after", cutoff.addMSecs(1));
    message("an hour ago", now.addSecs(-3600));
    for (int i = 1; i <= 60; ++i)
        message(QStringLiteral("older %1").arg(i), cutoff.addSecs(-60 * i));
    runTask(service->from("chat_messages").insert(rows).execute());

    Clock::setForTesting([now] { return now.toMSecsSinceEpoch(); });
    const QList<ChatMessage> page = runTask(DelayedProofService::fetchDelayedMessages(roomId));
    Clock::setForTesting(nullptr);
    ASSERT_EQ(page.size(), DelayedProofService::pageSize);
    EXPECT_EQ(page.first().body, "just inside") << "strictly before the cut-off, newest first";
    for (int i = 1; i < page.size(); ++i)
        EXPECT_LT(page.at(i).createdAt, page.at(i - 1).createdAt);

    const QString cursor = page.last().createdAt.toUTC().toString(Qt::ISODateWithMs);
    const QList<ChatMessage> next = runTask(DelayedProofService::fetchDelayedMessages(roomId, cursor));
    ASSERT_EQ(next.size(), 11) << "the rest of the 61 old messages";
    QSet<QString> seen;
    for (const ChatMessage &m : page + next) {
        EXPECT_FALSE(seen.contains(m.id)) << "repeated: " << m.body.toStdString();
        seen.insert(m.id);
        EXPECT_LT(m.createdAt, cutoff);
    }
    EXPECT_EQ(next.last().body, "older 60");
    EXPECT_TRUE(runTask(DelayedProofService::fetchDelayedMessages(
                            roomId, next.last().createdAt.toUTC().toString(Qt::ISODateWithMs)))
                    .isEmpty());

    // It catches nothing: a room id that is no uuid fails the call.
    EXPECT_ANY_THROW(runTask(DelayedProofService::fetchDelayedMessages(QStringLiteral("not-a-room"))));
}

// The close dialog on the real policies: an administrator's close is stored, a member's is refused
// with the service's first message and changes nothing.
TEST_F(SignalsBackend, TheCloseDialogClosesForAnAdministratorAndShowsAMembersRefusal) {
    const struct {
        bool admin;
        const char *result;    // stored afterwards; none: still open
        const char *snack;
    } cases[] = {{true, "+15 pips ✅", "✅ Signal %1 has been closed successfully"},
                 {false, nullptr, "❌ Error closing signal: Exception: %2"}};
    for (const auto &c : cases) {
        signIn(c.admin);
        const QString id = addSignal(true);
        const QString symbol = stored(id)->value("symbol").toString();
        QWidget window;
        window.resize(900, 640);
        window.setLocale(QLocale(QLocale::English));
        window.show();
        bool answered = false;
        bool closed = false;
        auto run = [&]() -> QCoro::Task<> {
            closed = co_await CloseSignalDialog::open(&window, id, symbol, TraderType::velko);
            answered = true;
        };
        auto task = run();
        testing_support::pump(50);
        auto *dialog = window.findChild<CloseSignalDialog *>();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->pipsField()->lineEdit(), "15");
        QTest::mouseClick(dialog->findChild<QPushButton *>("closeSignalConfirm"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return answered; }, 10000));
        EXPECT_EQ(closed, c.admin);
        const auto row = stored(id);
        ASSERT_TRUE(row.has_value());
        if (c.result) {
            EXPECT_EQ(row->value("result").toString(), QString::fromUtf8(c.result));
            EXPECT_FALSE(row->value("is_active").toBool());
        } else {
            EXPECT_TRUE(row->value("is_active").toBool());
            EXPECT_TRUE(row->value("result").isNull());
        }
        SnackBar *bar = SnackBar::current(&window);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), QString::fromUtf8(c.snack).replace("%1", symbol).replace("%2", SignalsService::closeFailedMessage));
        runTask(SupabaseClient::instance().auth().signOut());
    }
}
