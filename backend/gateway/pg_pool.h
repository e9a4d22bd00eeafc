#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <libpq-fe.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace gateway {

namespace asio = boost::asio;

// An error Postgres reported for a statement, with its fields.
class PgError final : public std::runtime_error {
public:
    PgError(std::string sqlstate, std::string message, std::optional<std::string> detail,
            std::optional<std::string> hint);
    const std::string &sqlstate() const { return _sqlstate; }
    const std::optional<std::string> &detail() const { return _detail; }
    const std::optional<std::string> &hint() const { return _hint; }

private:
    std::string _sqlstate;
    std::optional<std::string> _detail;
    std::optional<std::string> _hint;
};

// The database cannot be reached, or the pool had no connection in time.
class PgUnavailable final : public std::runtime_error {
public:
    PgUnavailable(std::string message, bool timedOut = false)
        : std::runtime_error(std::move(message)), _timedOut(timedOut) {}
    bool timedOut() const { return _timedOut; }

private:
    bool _timedOut;
};

struct PgStatement {
    std::string sql;
    std::vector<std::optional<std::string>> params; // text values; nullopt is SQL null
    std::vector<Oid> types;                         // empty, or one per parameter (0 lets Postgres infer)
    std::string preparedName;                       // non-empty: prepared once per connection and reused
};

struct PgResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// What the database says besides its answers (a function's RAISE WARNING) goes to the one log, as
// libpq would have written it, instead of straight to standard error. Every connection takes it.
void logNotices(PGconn *conn);

// One libpq connection driven without blocking: statements go out in one pipeline and the
// coroutine waits on the socket for their results, never longer than its answer time-out.
class PgConnection final {
public:
    // Connects at once, blocking (at start-up only).
    PgConnection(asio::any_io_executor executor, const std::string &conninfo,
                 std::chrono::milliseconds answerTimeout = std::chrono::seconds(30));
    // Connects without blocking the thread, within `connectTimeout`.
    static asio::awaitable<std::unique_ptr<PgConnection>>
    open(std::string conninfo, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds answerTimeout);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs the statements in order and answers one result each. On the first failing statement
    // the rest are skipped and PgError is thrown once the pipeline has been drained. With a limit,
    // a connection that has not answered everything within it is given up (PgUnavailable) and
    // never used again.
    asio::awaitable<std::vector<PgResult>> run(const std::vector<PgStatement> &statements,
                                               std::chrono::milliseconds limit = std::chrono::milliseconds::zero());

    // Waits on the socket then complete on `executor`'s context: the thread that uses the
    // connection also watches it, instead of another thread waking for every answer.
    void moveTo(const asio::any_io_executor &executor);
    bool runsOn(const asio::any_io_executor &executor);

    bool healthy() const;
    bool idleOutsideTransaction() const;
    PGconn *raw() { return _conn; }

private:
    friend class AnswerWatch;
    PgConnection(asio::any_io_executor executor, PGconn *established, std::chrono::milliseconds answerTimeout);
    asio::awaitable<void> flush();
    asio::awaitable<PGresult *> nextResult();
    // Waits until the socket can be read (or, with `write`, also written) or the deadline passes;
    // answers whether it may be written.
    asio::awaitable<bool> await(bool write);
    void checkExpiry();
    void forget(const std::string &name);
    // The name of the statement prepared for this text and these types, naming a new one (and
    // letting the one used longest ago go) when there is none.
    std::string cachedName(const PgStatement &s);

    static constexpr std::size_t kCachedStatements = 256;

    PGconn *_conn = nullptr;
    asio::posix::stream_descriptor _socket;
    std::set<std::string> _prepared;
    // Statements are prepared once per connection and then only bound; the gateway's statements
    // always answer text and int8 columns, so a plan never changes its result type when the
    // schema does.
    struct Cached {
        std::string name;
        std::uint64_t lastUse = 0;
    };
    std::unordered_map<std::string, Cached> _cached; // sql and types -> statement
    std::uint64_t _uses = 0;
    int _nextCached = 0;
    // Prepared statements let go of, closed at the start of the next pipeline, apart from it.
    std::vector<std::string> _stale;
    bool _broken = false;
    std::chrono::steady_clock::time_point _deadline = std::chrono::steady_clock::time_point::max();
    std::chrono::milliseconds _answerTimeout;
    bool _expired = false; // the answer time-out of the statements in flight passed
    // when the statements in flight must have been answered, as the answer watch sees it
    std::chrono::steady_clock::time_point _answerDeadline;
};

// The answer time-outs of the pipelines in flight on one I/O context, watched by one timer that
// looks a few times a second while any is in flight: a pipeline only notes its deadline, and the
// timer is set again when it fires (or a time-out shorter than its next look comes in), not once
// per pipeline. Each context is run by one thread.
class AnswerWatch final : public asio::execution_context::service {
public:
    static inline asio::execution_context::id id;
    explicit AnswerWatch(asio::execution_context &context) : service(context) {}
    void watch(PgConnection *conn, const asio::any_io_executor &executor);
    void unwatch(PgConnection *conn);

private:
    void shutdown() override;
    void arm(std::chrono::steady_clock::time_point at);
    void expire();

    std::mutex _mutex;
    std::vector<PgConnection *> _inFlight;
    std::optional<asio::steady_timer> _timer;
    std::chrono::steady_clock::time_point _armedAt = std::chrono::steady_clock::time_point::max();
    bool _down = false;
};

class PgPool final {
public:
    // `wait` bounds the wait for a free connection, `answerTimeout` every wait for the database.
    PgPool(asio::io_context &io, std::string conninfo, int size, std::chrono::milliseconds wait,
           std::chrono::milliseconds answerTimeout = std::chrono::seconds(30));
    ~PgPool();

    class Lease final {
    public:
        Lease() = default;
        Lease(PgPool *pool, std::unique_ptr<PgConnection> conn);
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        ~Lease();
        PgConnection *operator->() { return _conn.get(); }
        PgConnection &operator*() { return *_conn; }

    private:
        PgPool *_pool = nullptr;
        std::unique_ptr<PgConnection> _conn;
    };

    // A connection for one request; waits for a free one up to the pool's wait limit.
    asio::awaitable<Lease> acquire();
    // Opens the first connection now, so that a wrong setting shows at start-up.
    void warmUp();

private:
    struct Waiter {
        explicit Waiter(asio::any_io_executor ex) : timer(ex) {}
        asio::steady_timer timer;
        std::unique_ptr<PgConnection> conn;
        bool granted = false;
    };

    void release(std::unique_ptr<PgConnection> conn);
    asio::awaitable<std::unique_ptr<PgConnection>> connect();
    Lease leaseOn(const asio::any_io_executor &executor, std::unique_ptr<PgConnection> conn);

    asio::io_context &_io;
    std::string _conninfo;
    int _size;
    std::chrono::milliseconds _wait;
    std::chrono::milliseconds _answerTimeout;
    std::mutex _mutex;
    std::vector<std::unique_ptr<PgConnection>> _idle;
    std::deque<std::shared_ptr<Waiter>> _waiters;
    int _open = 0;
};

} // namespace gateway
