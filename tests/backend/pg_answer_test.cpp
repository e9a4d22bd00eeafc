// The gateway's database connections on one I/O context: each pipeline is given up when its own
// answer time-out passes, and none other with it.
#include "backend_fixture.h"

#include "log.h"
#include "pg_pool.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>

using namespace orvanta::backend_test;
using namespace std::chrono_literals;
namespace asio = boost::asio;

namespace {

gateway::PgStatement sql(const char *text) {
    gateway::PgStatement s;
    s.sql = text;
    return s;
}

// What one pipeline came to: its first cell, or the error it ended with.
struct Outcome {
    std::optional<std::string> cell;
    std::string error;
    bool unavailable = false;
};

asio::awaitable<void> runInto(gateway::PgConnection &conn, const char *text, int times, Outcome &out) {
    try {
        for (int i = 0; i < times; ++i) {
            std::vector<gateway::PgStatement> statements{sql(text)};
            auto results = co_await conn.run(statements);
            out.cell = PQgetvalue(results[0].get(), 0, 0);
        }
    } catch (const gateway::PgUnavailable &e) {
        out.unavailable = true;
        out.error = e.what();
    } catch (const std::exception &e) {
        out.error = e.what();
    }
}

// Runs one statement that answers no rows.
asio::awaitable<void> runOnly(gateway::PgConnection &conn, const char *text, std::string &error) {
    try {
        std::vector<gateway::PgStatement> statements{sql(text)};
        co_await conn.run(statements);
    } catch (const std::exception &e) {
        error = e.what();
    }
}

} // namespace

class DatabaseAnswers : public BackendFixture {};

TEST_F(DatabaseAnswers, EachPipelineIsGivenUpAtItsOwnTimeOutOnly) {
    const std::string conninfo = be().env().dbConninfo;
    asio::io_context io(1);
    // the patient one starts first, so the short time-out that follows must be watched sooner
    gateway::PgConnection patient(io.get_executor(), conninfo, 60s);
    gateway::PgConnection stalled(io.get_executor(), conninfo, 300ms);
    gateway::PgConnection quick(io.get_executor(), conninfo, 2s);
    Outcome patientOutcome, stalledOutcome, quickOutcome;
    asio::co_spawn(io, runInto(patient, "select pg_sleep(1.5)::text", 1, patientOutcome), asio::detached);
    asio::co_spawn(io, runInto(stalled, "select pg_sleep(30)::text", 1, stalledOutcome), asio::detached);
    // a deadline belongs to one pipeline: the next one on the same connection gets a new one
    asio::co_spawn(io, runInto(quick, "select pg_sleep(0.4)::text", 6, quickOutcome), asio::detached);
    io.run();

    EXPECT_TRUE(stalledOutcome.unavailable) << stalledOutcome.error;
    EXPECT_FALSE(stalledOutcome.cell);
    EXPECT_FALSE(stalled.healthy()) << "a connection that was given up is never used again";
    EXPECT_EQ(patientOutcome.cell, std::optional<std::string>("")) << patientOutcome.error;
    EXPECT_TRUE(patient.healthy());
    EXPECT_EQ(quickOutcome.cell, std::optional<std::string>("")) << quickOutcome.error;
    EXPECT_TRUE(quick.healthy());

    // the watch goes on serving the context afterwards
    Outcome again;
    asio::co_spawn(io, runInto(patient, "select 'still here'", 1, again), asio::detached);
    io.restart();
    io.run();
    EXPECT_EQ(again.cell, std::optional<std::string>("still here")) << again.error;
}

TEST_F(DatabaseAnswers, WhatTheDatabaseWarnsGoesToTheOneLogRedacted) {
    std::vector<std::string> lines;
    auto previous = gateway::Log::setSink([&](const std::string &line) { lines.push_back(line); });
    asio::io_context io(1);
    gateway::PgConnection conn(io.get_executor(), be().env().dbConninfo, 10s);
    std::string error;
    asio::co_spawn(io,
                   runOnly(conn, "do $$ begin raise warning 'notification not written: token=abc123'; end $$", error),
                   asio::detached);
    io.run();
    gateway::Log::setSink(std::move(previous));
    EXPECT_EQ(error, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "WARNING:  notification not written: token=[redacted]");
}
