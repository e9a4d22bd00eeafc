// The journal against the local back end, signed in on the process-wide client as the app is:
// entries listed on their day, closing and the day's summary, the month's figures, what another
// member can do to none of it, the newest plan, and what a delete or a move of a trade leaves.

#include "live_backend.h"

#include "core/log.h"
#include "features/journal/trading_journal_service.h"
#include "services/cache_service.h"
#include "services/trading_plan_service.h"
#include "supabase/supabase_client.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using supabase::BackendError;
using supabase::SupabaseClient;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::waitUntil;
using TJS = TradingJournalService;

namespace {

const QString kPassword = QStringLiteral("Journal-pass-42");

struct Member {
    QString email;
    QString id;
};

class LiveJournal : public testing_support::LiveBackend {
protected:
    void SetUp() override {
        LiveBackend::SetUp();
        if (IsSkipped())
            return;
        if (!SupabaseClient::isInitialized()) {
            supabase::ClientOptions options;
            options.sessionStorage = std::make_shared<supabase::FileSessionStorage>(sessions().filePath("s.json"));
            runTask(SupabaseClient::initialize(env.url, env.anonKey, options));
        }
        service = makeServiceClient();
    }
    void TearDown() override {
        if (SupabaseClient::isInitialized())
            runTask(SupabaseClient::instance().auth().signOut());
    }
    static QTemporaryDir &sessions() {
        static QTemporaryDir dir;
        return dir;
    }

    // A confirmed account made by the service, signed in on the process-wide client.
    Member member() {
        Member m{createConfirmedUser(kPassword), {}};
        signIn(m);
        m.id = SupabaseClient::instance().auth().currentUser()->id;
        return m;
    }
    void signIn(const Member &m) { runTask(SupabaseClient::instance().auth().signInWithPassword(m.email, kPassword)); }

    static QVariantMap trade(QDate day, const QString &instrument = QStringLiteral("EURUSD")) {
        return {{"trade_date", day},       {"instrument", instrument},     {"position_size", 1},
                {"entry_price", 1.085},    {"setup_description", "Setup"}, {"timeframes_used", QStringList{"H4"}},
                {"trade_status", "closed"}};
    }
    // A trade of the signed-in member, closed with a result unless none is given.
    TradingJournalEntry closedTrade(const Member &m, QDate day, std::optional<double> pnl,
                                    std::optional<double> pips = std::nullopt) {
        const auto created = runTask(TJS::createJournalEntry(m.id, trade(day)));
        EXPECT_TRUE(created);
        QJsonObject close{{"close_price", 1.09}};
        if (pnl)
            close.insert("net_pnl", *pnl);
        if (pips)
            close.insert("result_pips", *pips);
        const auto closed = runTask(TJS::closeTrade(m.id, *created->id, close));
        EXPECT_TRUE(closed);
        return closed.value_or(*created);
    }

    std::optional<QJsonObject> summary(const Member &m, QDate day) {
        const auto rows = runTask(service->from("daily_summary")
                                      .select()
                                      .eq("user_id", m.id)
                                      .eq("summary_date", TJS::dayKey(day))
                                      .execute())
                              .rows();
        if (rows.isEmpty())
            return std::nullopt;
        return rows.first();
    }
    QList<QJsonObject> serviceRows(const QString &table, const QString &column, const QString &value) {
        return runTask(service->from(table).select().eq(column, value).execute()).rows();
    }
    QString memberIdOf(const Member &m) {
        return serviceRows("users_auth", "id", m.id).first().value("member_id").toString();
    }
    // A morning test written by the service at a local time of the day.
    void morningTest(const Member &m, QDate day, QTime at, double balance) {
        runTask(service->from("morning_psych_tests")
                    .insert(QJsonObject{
                        {"user_id", m.id},
                        {"test_date", TJS::dayKey(day)},
                        {"starting_balance", balance},
                        {"created_at", QDateTime(day, at, Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs)}})
                    .execute());
    }
    // Expects the back end to refuse a request of the signed-in member.
    template <typename Query> void expectRefused(Query query, const char *what) {
        try {
            runTask(query.execute());
            ADD_FAILURE() << what << " must be refused";
        } catch (const BackendError &) {
        }
    }

    testing_support::TemporaryPreferences prefs;
    std::unique_ptr<SupabaseClient> service;
};

} // namespace

TEST_F(LiveJournal, ANewEntryIsListedOnItsDayFromTheCacheAndThenTheBackEnd) {
    const Member ola = member();
    const QDate today = QDate::currentDate();
    const auto created = runTask(TJS::createJournalEntry(ola.id, trade(today)));
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->isOpen());
    EXPECT_EQ(created->tradeType, "Long");
    EXPECT_EQ(created->orderType, "Market");
    EXPECT_EQ(created->timeframesUsed, QStringList{"H4"});
    EXPECT_EQ(created->tradeDate.date(), today);

    // Read from the back end: a read the copy answers leaves a refresh in flight, which could land after the
    // other device's trade below and bring it in before the copy is asked.
    CacheService::invalidateTradingJournalDay(ola.id, TJS::dayKey(today));
    const auto listed = runTask(TJS::getJournalEntriesForDate(ola.id, today));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1);
    EXPECT_EQ(listed->first(), *created);

    // Another device adds a trade: the copy answers first, the refresh brings it in.
    QJsonObject other = QJsonObject::fromVariantMap(trade(today, "GBPUSD"));
    other.insert("user_id", ola.id);
    other.insert("trade_date", TJS::dayKey(today));
    other.insert("trade_status", "open");
    runTask(service->from("trading_journal_entries").insert(other).execute());
    LogCapture log;
    EXPECT_EQ(runTask(TJS::getJournalEntriesForDate(ola.id, today))->size(), 1);
    EXPECT_TRUE(log.contains("Using cached entries for " + TJS::dayKey(today)));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto cached = CacheService::getCachedTradingJournalDay(ola.id, TJS::dayKey(today));
            return cached && cached->size() == 2;
        },
        15000));
    const auto both = runTask(TJS::getJournalEntriesForDate(ola.id, today));
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2);
    EXPECT_EQ(both->first().instrument, "GBPUSD") << "newest first";
}

TEST_F(LiveJournal, ClosingWritesTheResultAndTheDaysSummaryOnce) {
    const Member ola = member();
    const QDate day(2025, 3, 12);
    const TradingJournalEntry win = closedTrade(ola, day, 100, 20);
    EXPECT_TRUE(win.isClosed());
    EXPECT_EQ(win.netPnl, 100.0);
    EXPECT_EQ(win.closePrice, 1.09);
    EXPECT_FALSE(win.wasImpulsive);
    closedTrade(ola, day, -40);
    auto row = summary(ola, day);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("daily_pnl").toDouble(), 60);
    EXPECT_EQ(row->value("daily_volatility").toDouble(), 140);
    EXPECT_EQ(row->value("daily_change_percent").toDouble(), 0) << "no morning test: no ratio";

    // The newest test of the local day counts; one of the evening before does not.
    morningTest(ola, day.addDays(-1), QTime(23, 30), 500);
    morningTest(ola, day, QTime(0, 30), 1000);
    morningTest(ola, day, QTime(7, 45), 2000);
    ASSERT_TRUE(runTask(TJS::updateJournalEntry(ola.id, *win.id, QJsonObject{{"final_thoughts", "Dobrze"}})));
    row = summary(ola, day);
    EXPECT_DOUBLE_EQ(row->value("daily_change_percent").toDouble(), 3);

    // A second close finds no open trade and changes nothing.
    EXPECT_FALSE(runTask(TJS::closeTrade(ola.id, *win.id, QJsonObject{{"net_pnl", 999}, {"exit_reason", "again"}})));
    const QJsonObject stored = serviceRows("trading_journal_entries", "id", *win.id).first();
    EXPECT_EQ(stored.value("net_pnl").toDouble(), 100);
    EXPECT_TRUE(stored.value("exit_reason").isNull());
    EXPECT_EQ(stored.value("final_thoughts"), "Dobrze");
    // The row's types as the strict reader needs them.
    EXPECT_TRUE(stored.value("position_size").isDouble());
    EXPECT_EQ(stored.value("trade_date"), "2025-03-12");
    EXPECT_TRUE(stored.value("post_trade_emotions").isArray());
}

TEST_F(LiveJournal, StatisticsPipsDaysAndCountOverTheTurnOfTheYear) {
    const Member ola = member();
    const QDate newYearsEve(2025, 12, 31);
    closedTrade(ola, newYearsEve, 50, 10);
    closedTrade(ola, QDate(2026, 1, 1), -20, -4);
    closedTrade(ola, QDate(2025, 12, 1), std::nullopt);
    ASSERT_TRUE(runTask(TJS::createJournalEntry(ola.id, trade(newYearsEve))));

    const auto stats = runTask(TJS::getTradingStats(ola.id));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->totalTrades, 3);
    EXPECT_EQ(stats->winningTrades, 1);
    EXPECT_EQ(stats->losingTrades, 1);
    EXPECT_NEAR(stats->winRate, 33.333, 0.001);
    EXPECT_EQ(stats->totalPnl, 30);
    EXPECT_EQ(stats->averagePnl, 10);
    EXPECT_EQ(runTask(TJS::getTotalPipsForMonth(newYearsEve, ola.id)), 10);
    EXPECT_EQ(runTask(TJS::getTotalPipsForMonth(QDate(2026, 1, 20), ola.id)), -4);
    QStringList days = runTask(TJS::getUniqueTradingDays(QDate(2025, 12, 5), ola.id)).value_or(QStringList());
    days.sort();
    EXPECT_EQ(days, (QStringList{"2025-12-01", "2025-12-31"}));
    EXPECT_EQ(runTask(TJS::getTotalEntriesCount(ola.id)), 4);
    EXPECT_EQ(runTask(TJS::getOpenTrades(ola.id))->size(), 1);
    EXPECT_EQ(runTask(TJS::getClosedTrades(ola.id))->size(), 3);
    const auto summaries = runTask(TJS::getSummariesForMonth(QDate(2025, 12, 1), ola.id));
    ASSERT_TRUE(summaries);
    ASSERT_EQ(summaries->size(), 2);
    EXPECT_EQ((*summaries)[0].value("summary_date"), "2025-12-01");
    EXPECT_EQ((*summaries)[1].value("daily_pnl").toDouble(), 50);
}

TEST_F(LiveJournal, AnotherMemberCanReadChangeOrExtendNoneOfIt) {
    const Member ola = member();
    const QDate day(2025, 4, 7);
    const auto entry = runTask(TJS::createJournalEntry(ola.id, trade(day)));
    ASSERT_TRUE(entry);
    ASSERT_TRUE(runTask(TJS::addPositionUpdate(ola.id, *entry->id, QJsonObject{{"update_text", "SL na BE"}})));
    const QString id = *entry->id;

    const Member jan = member();
    // This device's copy of Ola's day is no answer of the back end's.
    CacheService::invalidateTradingJournalDay(ola.id, TJS::dayKey(day));
    // Whatever user id the client claims, the back end answers for the caller only.
    for (const QString &claimed : {jan.id, ola.id}) {
        EXPECT_FALSE(runTask(TJS::getJournalEntry(claimed, id)));
        EXPECT_FALSE(runTask(TJS::updateJournalEntry(claimed, id, QJsonObject{{"instrument", "HACK"}})));
        EXPECT_FALSE(runTask(TJS::closeTrade(claimed, id, QJsonObject{{"net_pnl", -1}})));
        EXPECT_FALSE(runTask(TJS::deleteJournalEntry(claimed, id)));
        EXPECT_FALSE(runTask(TJS::addPositionUpdate(claimed, id, QJsonObject{{"update_text", "mine now"}})));
        EXPECT_EQ(runTask(TJS::getPositionUpdates(claimed, id)), QList<PositionUpdate>());
        EXPECT_EQ(runTask(TJS::getJournalEntriesForDate(claimed, day)), QList<TradingJournalEntry>());
        EXPECT_EQ(runTask(TJS::getSummariesForMonth(day, claimed)), QList<QJsonObject>());
    }
    auto &client = SupabaseClient::instance();
    EXPECT_TRUE(
        runTask(client.from("position_updates").select().eq("journal_entry_id", id).execute()).rows().isEmpty());
    expectRefused(client.from("position_updates").insert(QJsonObject{{"journal_entry_id", id}, {"update_text", "x"}}),
                  "a note on another member's trade");
    QJsonObject planted = QJsonObject::fromVariantMap(trade(day));
    planted.insert("trade_date", TJS::dayKey(day));
    planted.insert("user_id", ola.id);
    expectRefused(client.from("trading_journal_entries").insert(planted), "a trade written for another member");
    expectRefused(client.from("daily_summary")
                      .upsert(QJsonObject{{"user_id", ola.id}, {"summary_date", TJS::dayKey(day)}, {"daily_pnl", 1e6}},
                              "user_id,summary_date"),
                  "another member's summary");
    // Nor can one's own trade be handed over, or its identity changed.
    const auto own = runTask(TJS::createJournalEntry(jan.id, trade(day)));
    ASSERT_TRUE(own);
    for (const auto &[column, value] : {std::pair<const char *, QJsonValue>{"user_id", ola.id},
                                        {"id", "00000000-0000-4000-8000-000000000001"},
                                        {"created_at", "2020-01-01T00:00:00Z"}})
        expectRefused(client.from("trading_journal_entries").update(QJsonObject{{column, value}}).eq("id", *own->id),
                      column);
    expectRefused(client.from("position_updates").update(QJsonObject{{"update_text", "x"}}).eq("journal_entry_id", id),
                  "changing a note");

    const QJsonObject stored = serviceRows("trading_journal_entries", "id", id).first();
    EXPECT_EQ(stored.value("instrument"), "EURUSD");
    EXPECT_EQ(stored.value("trade_status"), "open");
    EXPECT_EQ(serviceRows("position_updates", "journal_entry_id", id).size(), 1);
    EXPECT_EQ(summary(ola, day)->value("daily_pnl").toDouble(), 0);
    EXPECT_EQ(serviceRows("trading_journal_entries", "user_id", ola.id).size(), 1);
}

TEST_F(LiveJournal, TheNewestPlanOfTheCallersOwnMemberIdWins) {
    const Member ola = member();
    const Member jan = member();
    const QString olaMember = memberIdOf(ola);
    const QString janMember = memberIdOf(jan);
    for (const auto &[owner, plan, at] :
         {std::tuple<QString, const char *, const char *>{olaMember, "old", "2025-01-01T10:00:00Z"},
          {olaMember, "new", "2025-02-01T10:00:00Z"},
          {olaMember, "older", "2024-06-01T10:00:00Z"},
          {janMember, "jan's", "2025-03-01T10:00:00Z"}})
        runTask(service->from("trading_plan_answers")
                    .insert(QJsonObject{{"user_id", owner}, {"generated_plan", plan}, {"created_at", at}})
                    .execute());
    // Signed in as Jan: his own plan, and none of Ola's by her member id.
    const auto mine = runTask(TradingPlanService::getUserTradingPlan(janMember));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->generatedPlan, "jan's");
    EXPECT_FALSE(runTask(TradingPlanService::getUserTradingPlan(olaMember)));
    signIn(ola);
    const auto plan = runTask(TradingPlanService::getUserTradingPlan(olaMember));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->generatedPlan, "new");
    EXPECT_FALSE(plan->id.isEmpty());
    EXPECT_EQ(plan->createdAt, QDateTime(QDate(2025, 2, 1), QTime(10, 0), Qt::UTC));
}

// A write sent again with its key gets the row its first try stored; the same key from another member
// is that member's own write, and never hands them the first member's row.
TEST_F(LiveJournal, AWriteSentAgainWithItsKeyIsStoredOnceAndOnlyForItsMember) {
    const Member ola = member();
    const QDate day(2025, 10, 6);
    const QString key = TJS::newWriteKey();
    const auto first = runTask(TJS::createJournalEntry(ola.id, trade(day, "NZDUSD"), key));
    ASSERT_TRUE(first && first->id);
    const auto again = runTask(TJS::createJournalEntry(ola.id, trade(day, "NZDUSD"), key));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);
    const QString updateKey = TJS::newWriteKey();
    const QJsonObject note{{"update_text", "SL na BE"}};
    const auto update = runTask(TJS::addPositionUpdate(ola.id, *first->id, note, updateKey));
    ASSERT_TRUE(update);
    EXPECT_EQ(runTask(TJS::addPositionUpdate(ola.id, *first->id, note, updateKey))->id, update->id);
    EXPECT_EQ(serviceRows("position_updates", "journal_entry_id", *first->id).size(), 1);

    const Member jan = member();
    const auto his = runTask(TJS::createJournalEntry(jan.id, trade(day, "NZDUSD"), key));
    ASSERT_TRUE(his && his->id);
    EXPECT_NE(his->id, first->id);
    EXPECT_EQ(his->userId, jan.id);
    QList<QJsonObject> stored = serviceRows("trading_journal_entries", "client_id", key);
    ASSERT_EQ(stored.size(), 2) << "one per member";
    EXPECT_NE(stored[0].value("user_id"), stored[1].value("user_id"));
    EXPECT_FALSE(runTask(TJS::addPositionUpdate(jan.id, *first->id, note, updateKey)))
        << "another member's key finds nothing of the first member's";
    EXPECT_EQ(serviceRows("position_updates", "journal_entry_id", *first->id).size(), 1);
}

TEST_F(LiveJournal, DeletingADaysLastTradeTakesItsUpdatesAndZerosTheDay) {
    const Member ola = member();
    const QDate day(2025, 6, 2);
    const auto entry = runTask(TJS::createJournalEntry(ola.id, trade(day)));
    ASSERT_TRUE(entry);
    const auto update = runTask(TJS::addPositionUpdate(
        ola.id, *entry->id,
        QJsonObject{{"update_text", "Częściowe zamknięcie"}, {"emotions_during", QJsonArray{"Spokój"}}}));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->journalEntryId, *entry->id);
    EXPECT_EQ(runTask(TJS::getPositionUpdates(ola.id, *entry->id))->size(), 1);
    ASSERT_TRUE(runTask(TJS::closeTrade(ola.id, *entry->id, QJsonObject{{"net_pnl", 70}})));
    EXPECT_FALSE(runTask(TJS::addPositionUpdate(ola.id, *entry->id, QJsonObject{{"update_text", "late"}})))
        << "a closed trade takes no notes";
    EXPECT_EQ(summary(ola, day)->value("daily_pnl").toDouble(), 70);
    ASSERT_TRUE(runTask(TJS::getJournalEntriesForDate(ola.id, day))->size() == 1);

    EXPECT_TRUE(runTask(TJS::deleteJournalEntry(ola.id, *entry->id)));
    EXPECT_TRUE(serviceRows("position_updates", "journal_entry_id", *entry->id).isEmpty());
    const auto zeroed = summary(ola, day);
    ASSERT_TRUE(zeroed);
    EXPECT_EQ(zeroed->value("daily_pnl").toDouble(), 0);
    EXPECT_EQ(zeroed->value("daily_volatility").toDouble(), 0);
    EXPECT_EQ(runTask(TJS::getJournalEntriesForDate(ola.id, day)), QList<TradingJournalEntry>());
    EXPECT_FALSE(runTask(TJS::deleteJournalEntry(ola.id, *entry->id))) << "deleted once";
}

TEST_F(LiveJournal, MovingATradeToAnotherDayRecomputesBothDays) {
    const Member ola = member();
    const QDate from(2025, 8, 29);
    const QDate to(2025, 9, 1);
    const TradingJournalEntry moved = closedTrade(ola, from, 30);
    ASSERT_TRUE(runTask(TJS::getJournalEntriesForDate(ola.id, from))->size() == 1);
    const auto after =
        runTask(TJS::updateJournalEntry(ola.id, *moved.id, QJsonObject{{"trade_date", TJS::dayKey(to)}}));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->tradeDate.date(), to);
    EXPECT_EQ(summary(ola, from)->value("daily_pnl").toDouble(), 0);
    EXPECT_EQ(summary(ola, to)->value("daily_pnl").toDouble(), 30);
    EXPECT_EQ(runTask(TJS::getJournalEntriesForDate(ola.id, from)), QList<TradingJournalEntry>());
    EXPECT_EQ(runTask(TJS::getJournalEntriesForDate(ola.id, to))->size(), 1);
}

// The day screen listens to every position update without a filter: only the owner may hear them.
TEST_F(LiveJournal, AnotherMembersFeedsCarryNoneOfTheTrades) {
    const Member jan = member();
    const auto janEntry = runTask(TJS::createJournalEntry(jan.id, trade(QDate(2025, 7, 1))));
    ASSERT_TRUE(janEntry);
    auto janClient = makeClient();
    runTask(janClient->auth().signInWithPassword(jan.email, kPassword));
    const Member ola = member();
    const auto olaEntry = runTask(TJS::createJournalEntry(ola.id, trade(QDate(2025, 7, 1))));
    ASSERT_TRUE(olaEntry);

    using supabase::PostgresChangeEvent;
    using supabase::PostgresChangePayload;
    using supabase::RealtimeSubscribeStatus;
    QList<PostgresChangePayload> janHears;
    QList<PostgresChangePayload> olaHears;
    // A delete can only be told by its key, to every reader of the table (what that tells is tested
    // with the gateway); other programs' clean-ups on the shared back end must not count here.
    const auto rowsOf = [](QList<PostgresChangePayload> &heard) {
        return [&heard](const PostgresChangePayload &p) {
            if (p.eventType != QLatin1String("DELETE"))
                heard.append(p);
        };
    };
    int joined = 0;
    const auto onJoin = [&](RealtimeSubscribeStatus s, const QString &) {
        if (s == RealtimeSubscribeStatus::Subscribed)
            ++joined;
    };
    janClient->channel("position_updates:" + jan.id + ":2025-07-01")
        ->onPostgresChanges(PostgresChangeEvent::All, "public", "position_updates", {},
                            rowsOf(janHears))
        .onPostgresChanges(PostgresChangeEvent::All, "public", "trading_journal_entries", "user_id=eq." + ola.id,
                           rowsOf(janHears))
        .subscribe(onJoin);
    SupabaseClient::instance()
        .channel("position_updates:" + ola.id + ":2025-07-01")
        ->onPostgresChanges(PostgresChangeEvent::All, "public", "position_updates", {},
                            rowsOf(olaHears))
        .subscribe(onJoin);
    ASSERT_TRUE(waitUntil([&] { return joined == 2; }, 10000));

    ASSERT_TRUE(runTask(TJS::addPositionUpdate(ola.id, *olaEntry->id, QJsonObject{{"update_text", "secret"}})));
    ASSERT_TRUE(runTask(TJS::closeTrade(ola.id, *olaEntry->id, QJsonObject{{"net_pnl", 5}})));
    ASSERT_TRUE(waitUntil([&] { return !olaHears.isEmpty(); }, 10000));
    // Jan's own note comes after Ola's changes: once he hears it, he would have heard hers.
    runTask(janClient->from("position_updates")
                .insert(QJsonObject{{"journal_entry_id", *janEntry->id}, {"update_text", "mine"}})
                .execute());
    ASSERT_TRUE(waitUntil([&] { return !janHears.isEmpty(); }, 10000));
    ASSERT_EQ(janHears.size(), 1);
    EXPECT_EQ(janHears.first().newRecord.value("update_text"), "mine");
    EXPECT_EQ(olaHears.first().newRecord.value("update_text"), "secret");
    runTask(janClient->removeAllChannels());
    runTask(SupabaseClient::instance().removeAllChannels());
}

// The service's console lines name entries by id and count fields; what the member wrote, his
// figures and his account never reach the log.
TEST_F(LiveJournal, TheLogCarriesIdsAndCountsNeverTheMembersOwnContent) {
    const Member ola = member();
    const QDate day(2025, 4, 9);
    LogCapture log;
    QVariantMap entry = trade(day, QStringLiteral("XAUUSD"));
    entry.insert("setup_description", "sekretny-setup-7301");
    const auto created = runTask(TJS::createJournalEntry(ola.id, entry));
    ASSERT_TRUE(created && created->id);
    ASSERT_TRUE(runTask(TJS::addPositionUpdate(ola.id, *created->id, QJsonObject{{"update_text", "tajna-notatka-5512"}})));
    ASSERT_TRUE(runTask(TJS::closeTrade(
        ola.id, *created->id, QJsonObject{{"net_pnl", 4321.5}, {"exit_reason", "powod-wyjscia-8890"}})));
    const QString all = log.lines().join(u'\n');
    for (const QString &secret : {QStringLiteral("sekretny-setup-7301"), QStringLiteral("tajna-notatka-5512"),
                                  QStringLiteral("powod-wyjscia-8890"), QStringLiteral("4321.5"),
                                  QStringLiteral("XAUUSD"), ola.id})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
    EXPECT_TRUE(all.contains("Closing trade " + *created->id)) << "the entry is named by its id";
}
