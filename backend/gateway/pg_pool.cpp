#include "pg_pool.h"

#include "log.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace gateway {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(5);
// How often the answer watch looks while pipelines are in flight, and so how late past its
// time-out one may be given up. Waking at this pace, it sets its timer a few times a second
// instead of once per pipeline, and lets its context's run() end this soon after the last.
constexpr auto kAnswerWatchTick = std::chrono::milliseconds(250);

std::optional<std::string> field(const PGresult *r, int code) {
    const char *v = PQresultErrorField(r, code);
    if (!v)
        return std::nullopt;
    return std::string(v);
}

PgError errorFrom(const PGresult *r) {
    auto state = field(r, PG_DIAG_SQLSTATE);
    auto message = field(r, PG_DIAG_MESSAGE_PRIMARY);
    return PgError(state.value_or("XX000"), message.value_or("database error"), field(r, PG_DIAG_MESSAGE_DETAIL),
                   field(r, PG_DIAG_MESSAGE_HINT));
}

} // namespace

PgError::PgError(std::string sqlstate, std::string message, std::optional<std::string> detail,
                 std::optional<std::string> hint)
    : std::runtime_error(std::move(message))
    , _sqlstate(std::move(sqlstate))
    , _detail(std::move(detail))
    , _hint(std::move(hint)) {}

void logNotices(PGconn *conn) {
    PQsetNoticeProcessor(
        conn,
        [](void *, const char *message) {
            std::string_view text(message);
            while (!text.empty() && text.back() == '\n')
                text.remove_suffix(1);
            Log::print(text);
        },
        nullptr);
}

PgConnection::PgConnection(asio::any_io_executor executor, const std::string &conninfo,
                           std::chrono::milliseconds answerTimeout)
    : _socket(executor), _answerTimeout(answerTimeout) {
    _conn = PQconnectdb(conninfo.c_str());
    if (PQstatus(_conn) != CONNECTION_OK) {
        // The message may name the host and user, never the password.
        std::string why = PQerrorMessage(_conn);
        PQfinish(_conn);
        _conn = nullptr;
        throw PgUnavailable("cannot connect to the database: " + why);
    }
    logNotices(_conn);
    PQsetnonblocking(_conn, 1);
    _socket.assign(PQsocket(_conn));
}

PgConnection::PgConnection(asio::any_io_executor executor, PGconn *established, std::chrono::milliseconds answerTimeout)
    : _conn(established), _socket(executor), _answerTimeout(answerTimeout) {
    logNotices(_conn);
    PQsetnonblocking(_conn, 1);
    _socket.assign(PQsocket(_conn));
}

asio::awaitable<std::unique_ptr<PgConnection>> PgConnection::open(std::string conninfo,
                                                                  std::chrono::milliseconds connectTimeout,
                                                                  std::chrono::milliseconds answerTimeout) {
    const auto executor = co_await asio::this_coro::executor;
    std::unique_ptr<PGconn, void (*)(PGconn *)> conn(PQconnectStart(conninfo.c_str()), PQfinish);
    auto failed = [&](std::string why) {
        return PgUnavailable("cannot connect to the database: " + why, false);
    };
    if (!conn || PQstatus(conn.get()) == CONNECTION_BAD)
        throw failed(conn ? PQerrorMessage(conn.get()) : "out of memory");
    asio::steady_timer deadline(executor);
    deadline.expires_after(connectTimeout);
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            throw failed(PQerrorMessage(conn.get()));
        // libpq may open a new socket on its way (another address), so it is taken afresh each turn
        asio::posix::stream_descriptor socket(executor, ::dup(PQsocket(conn.get())));
        auto watch = std::make_shared<asio::posix::stream_descriptor *>(&socket);
        deadline.async_wait([watch](const boost::system::error_code &ec) {
            if (!ec && *watch)
                (*watch)->cancel();
        });
        boost::system::error_code ec;
        co_await socket.async_wait(state == PGRES_POLLING_READING ? asio::posix::stream_descriptor::wait_read
                                                                  : asio::posix::stream_descriptor::wait_write,
                                   asio::redirect_error(asio::use_awaitable, ec));
        *watch = nullptr;
        if (deadline.expiry() <= std::chrono::steady_clock::now())
            throw PgUnavailable("cannot connect to the database: no answer in time", true);
        deadline.cancel();
        state = PQconnectPoll(conn.get());
    }
    co_return std::unique_ptr<PgConnection>(new PgConnection(executor, conn.release(), answerTimeout));
}

PgConnection::~PgConnection() {
    if (_socket.is_open())
        _socket.release(); // libpq owns the descriptor
    if (_conn)
        PQfinish(_conn);
}

bool PgConnection::runsOn(const asio::any_io_executor &executor) {
    return &asio::query(_socket.get_executor(), asio::execution::context) ==
           &asio::query(executor, asio::execution::context);
}

void PgConnection::moveTo(const asio::any_io_executor &executor) {
    if (!_socket.is_open() || runsOn(executor))
        return;
    _socket = asio::posix::stream_descriptor(executor, _socket.release());
}

bool PgConnection::healthy() const {
    return _conn && !_broken && PQstatus(_conn) == CONNECTION_OK;
}

bool PgConnection::idleOutsideTransaction() const {
    return healthy() && PQtransactionStatus(_conn) == PQTRANS_IDLE && PQpipelineStatus(_conn) == PQ_PIPELINE_OFF;
}

asio::awaitable<bool> PgConnection::await(bool write) {
    if (!write && _deadline == std::chrono::steady_clock::time_point::max()) {
        // The common wait, for an answer: one wait on the socket, which run()'s answer time-out
        // cancels (the caller's checkExpiry then tells).
        boost::system::error_code ec;
        co_await _socket.async_wait(asio::posix::stream_descriptor::wait_read,
                                    asio::redirect_error(asio::use_awaitable, ec));
        if (ec && !_expired) {
            _broken = true;
            throw PgUnavailable("database connection lost");
        }
        co_return false;
    }
    // Both waits and the deadline race; the first to finish cancels the others, and the coroutine
    // resumes once every handler has run, so none outlives this frame's state.
    struct Race {
        explicit Race(const asio::any_io_executor &ex) : done(ex), limit(ex) {}
        asio::steady_timer done;
        asio::steady_timer limit;
        int pending = 0;
        bool finished = false;
        bool writable = false;
        bool timedOut = false;
        bool failed = false;
    };
    auto race = std::make_shared<Race>(_socket.get_executor());
    race->done.expires_at(asio::steady_timer::time_point::max());
    auto finish = [this, race](const boost::system::error_code &ec, int which) {
        if (!race->finished && ec != asio::error::operation_aborted) {
            race->finished = true;
            race->failed = bool(ec);
            race->writable = which == 1 && !ec;
            race->timedOut = which == 2 && !ec;
            boost::system::error_code ignored;
            _socket.cancel(ignored);
            race->limit.cancel();
        }
        if (--race->pending == 0)
            race->done.expires_at(asio::steady_timer::time_point::min());
    };
    race->pending = write ? 2 : 1;
    _socket.async_wait(asio::posix::stream_descriptor::wait_read,
                       [finish](const boost::system::error_code &ec) { finish(ec, 0); });
    if (write)
        _socket.async_wait(asio::posix::stream_descriptor::wait_write,
                           [finish](const boost::system::error_code &ec) { finish(ec, 1); });
    if (_deadline != std::chrono::steady_clock::time_point::max()) {
        ++race->pending;
        race->limit.expires_at(_deadline);
        race->limit.async_wait([finish](const boost::system::error_code &ec) { finish(ec, 2); });
    }
    boost::system::error_code ec;
    while (race->pending > 0) {
        co_await race->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    if (race->timedOut) {
        _broken = true;
        throw PgUnavailable("the database did not answer in time", true);
    }
    if (race->failed) {
        _broken = true;
        throw PgUnavailable("database connection lost");
    }
    co_return race->writable;
}

asio::awaitable<void> PgConnection::flush() {
    // libpq's non-blocking contract: while output is pending, wait for the socket to be readable
    // or writable and read what arrived. A server that is itself blocked sending results of a
    // long pipeline stops reading, so waiting for writable alone would wait for ever.
    for (;;) {
        const int r = PQflush(_conn);
        if (r == 0)
            co_return;
        if (r < 0) {
            _broken = true;
            throw PgUnavailable(std::string("database connection lost: ") + PQerrorMessage(_conn));
        }
        const bool writable = co_await await(true);
        checkExpiry();
        if (!writable && !PQconsumeInput(_conn)) {
            _broken = true;
            throw PgUnavailable("database connection lost");
        }
    }
}

asio::awaitable<PGresult *> PgConnection::nextResult() {
    while (PQisBusy(_conn)) {
        // The socket is watched by this thread's own reactor (see moveTo), so waiting there costs no
        // more than a poll and leaves the thread free for its other connections meanwhile.
        co_await await(false);
        checkExpiry();
        if (!PQconsumeInput(_conn)) {
            _broken = true;
            throw PgUnavailable("database connection lost");
        }
    }
    co_return PQgetResult(_conn);
}

void PgConnection::checkExpiry() {
    if (!_expired)
        return;
    // what the server still sends would answer statements nobody waits for any more
    _broken = true;
    throw PgUnavailable("the database did not answer in time");
}

void PgConnection::forget(const std::string &name) {
    _prepared.erase(name);
    std::erase_if(_cached, [&](const auto &entry) { return entry.second.name == name; });
}

std::string PgConnection::cachedName(const PgStatement &s) {
    std::string key;
    key.reserve(s.sql.size() + s.types.size() * 5);
    key = s.sql;
    for (Oid t : s.types) {
        key += '\x1f';
        key += std::to_string(t);
    }
    if (auto it = _cached.find(key); it != _cached.end()) {
        it->second.lastUse = ++_uses;
        return it->second.name;
    }
    if (_cached.size() >= kCachedStatements) {
        auto oldest = std::min_element(_cached.begin(), _cached.end(), [](const auto &a, const auto &b) {
            return a.second.lastUse < b.second.lastUse;
        });
        if (_prepared.erase(oldest->second.name))
            _stale.push_back(oldest->second.name);
        _cached.erase(oldest);
    }
    return _cached.emplace(std::move(key), Cached{"q" + std::to_string(++_nextCached), ++_uses}).first->second.name;
}

asio::awaitable<std::vector<PgResult>> PgConnection::run(const std::vector<PgStatement> &statements,
                                                         std::chrono::milliseconds limit) {
    if (!healthy())
        throw PgUnavailable("database connection lost");
    _deadline = limit > std::chrono::milliseconds::zero() ? std::chrono::steady_clock::now() + limit
                                                          : std::chrono::steady_clock::time_point::max();
    if (PQenterPipelineMode(_conn) != 1) {
        _broken = true;
        throw PgUnavailable("database connection is busy");
    }
    // One deadline for the whole pipeline: a database that stops answering frees the request.
    _answerDeadline = std::chrono::steady_clock::now() + _answerTimeout;
    AnswerWatch &answers =
        asio::use_service<AnswerWatch>(asio::query(_socket.get_executor(), asio::execution::context));
    answers.watch(this, _socket.get_executor());
    struct Disarm {
        AnswerWatch &answers;
        PgConnection *conn;
        ~Disarm() { answers.unwatch(conn); }
    } disarm{answers, this};

    // Each slot is one command whose results end with a null result, or a sync; prepares and
    // closes are slots whose results nobody asked for.
    enum : int { kPrepare = -1, kClose = -2, kSync = -3 };
    struct Slot {
        int statement;    // index into statements, or one of the kinds above
        std::string name; // the statement a prepare creates or a close removes
    };
    std::vector<Slot> slots;
    slots.reserve(statements.size() + 2);
    auto sendFailed = [&]() -> PgUnavailable {
        _broken = true;
        return PgUnavailable(std::string("cannot send to the database: ") + PQerrorMessage(_conn));
    };
    // Closes go in a segment of their own, outside any transaction, so that no failure of theirs
    // touches the caller's statements.
    if (!_stale.empty() && PQtransactionStatus(_conn) == PQTRANS_IDLE) {
        for (auto &name : _stale) {
            const std::string close = "deallocate " + name;
            if (!PQsendQueryParams(_conn, close.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0))
                throw sendFailed();
            slots.push_back({kClose, std::move(name)});
        }
        _stale.clear();
        if (!PQpipelineSync(_conn))
            throw sendFailed();
        slots.push_back({kSync, {}});
    }
    std::vector<const char *> values;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const PgStatement &s = statements[i];
        values.clear();
        for (const auto &p : s.params)
            values.push_back(p ? p->c_str() : nullptr);
        const Oid *types = s.types.empty() ? nullptr : s.types.data();
        const int n = static_cast<int>(s.params.size());
        const std::string name = s.preparedName.empty() ? cachedName(s) : s.preparedName;
        if (!_prepared.count(name)) {
            if (!PQsendPrepare(_conn, name.c_str(), s.sql.c_str(), n, types))
                throw sendFailed();
            slots.push_back({kPrepare, name});
            _prepared.insert(name);
        }
        if (!PQsendQueryPrepared(_conn, name.c_str(), n, values.data(), nullptr, nullptr, 0))
            throw sendFailed();
        slots.push_back({static_cast<int>(i), {}});
    }
    if (!PQpipelineSync(_conn))
        throw sendFailed();
    co_await flush();

    std::vector<PgResult> results(statements.size());
    std::optional<PgError> firstError;
    for (Slot &entry : slots) {
        const int slot = entry.statement;
        if (slot == kSync) {
            PgResult sync(co_await nextResult());
            if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC) {
                _broken = true;
                throw PgUnavailable("database protocol out of step");
            }
            continue;
        }
        for (;;) {
            PGresult *raw = co_await nextResult();
            if (!raw)
                break;
            PgResult r(raw);
            const auto status = PQresultStatus(raw);
            if (slot == kClose) {
                // a skipped close is tried again; one that failed had nothing left to close
                if (status == PGRES_PIPELINE_ABORTED)
                    _stale.push_back(std::move(entry.name));
            } else if (status == PGRES_FATAL_ERROR) {
                if (!firstError)
                    firstError = errorFrom(raw);
                if (slot == kPrepare)
                    forget(entry.name);
                // a plan that can no longer serve: start this connection afresh
                const char *state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
                if (state && (std::string_view(state) == "0A000" || std::string_view(state) == "26000"))
                    _broken = true;
            } else if (status == PGRES_PIPELINE_ABORTED) {
                // skipped after an earlier failure; a skipped prepare never happened
                if (slot == kPrepare)
                    forget(entry.name);
            } else if (slot >= 0) {
                results[static_cast<std::size_t>(slot)] = std::move(r);
            }
        }
    }
    PGresult *sync = co_await nextResult();
    if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC) {
        if (sync)
            PQclear(sync);
        _broken = true;
        throw PgUnavailable("database protocol out of step");
    }
    PQclear(sync);
    if (PQexitPipelineMode(_conn) != 1) {
        _broken = true;
        throw PgUnavailable("database protocol out of step");
    }
    if (firstError)
        throw *firstError;
    co_return results;
}

void AnswerWatch::watch(PgConnection *conn, const asio::any_io_executor &executor) {
    const std::lock_guard lock(_mutex);
    if (_down)
        return;
    _inFlight.push_back(conn);
    if (!_timer)
        _timer.emplace(executor);
    if (conn->_answerDeadline < _armedAt)
        arm(std::min(conn->_answerDeadline, std::chrono::steady_clock::now() + kAnswerWatchTick));
}

void AnswerWatch::unwatch(PgConnection *conn) {
    const std::lock_guard lock(_mutex);
    // the latest pipelines are the likeliest to end first
    if (auto it = std::find(_inFlight.rbegin(), _inFlight.rend(), conn); it != _inFlight.rend())
        _inFlight.erase(std::prev(it.base()));
}

void AnswerWatch::arm(std::chrono::steady_clock::time_point at) {
    _armedAt = at;
    _timer->expires_at(at);
    _timer->async_wait([this](const boost::system::error_code &ec) {
        if (!ec)
            expire();
    });
}

void AnswerWatch::expire() {
    const std::lock_guard lock(_mutex);
    if (_down)
        return;
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    // looked at while any is in flight; a deadline passed is acted on at the next look
    for (PgConnection *conn : _inFlight) {
        if (conn->_answerDeadline <= now) {
            if (!conn->_expired) {
                conn->_expired = true;
                boost::system::error_code ignored;
                conn->_socket.cancel(ignored);
            }
        } else {
            next = std::min(next, conn->_answerDeadline);
        }
    }
    _armedAt = std::chrono::steady_clock::time_point::max();
    if (next != std::chrono::steady_clock::time_point::max())
        arm(std::min(next, now + kAnswerWatchTick));
}

void AnswerWatch::shutdown() {
    const std::lock_guard lock(_mutex);
    _down = true;
    _inFlight.clear();
    _timer.reset();
}

PgPool::PgPool(asio::io_context &io, std::string conninfo, int size, std::chrono::milliseconds wait,
               std::chrono::milliseconds answerTimeout)
    : _io(io), _conninfo(std::move(conninfo)), _size(size), _wait(wait), _answerTimeout(answerTimeout) {}

PgPool::~PgPool() = default;

asio::awaitable<std::unique_ptr<PgConnection>> PgPool::connect() {
    co_return co_await PgConnection::open(_conninfo, kConnectTimeout, _answerTimeout);
}

PgPool::Lease PgPool::leaseOn(const asio::any_io_executor &executor, std::unique_ptr<PgConnection> conn) {
    conn->moveTo(executor);
    return Lease(this, std::move(conn));
}

void PgPool::warmUp() {
    auto conn = std::make_unique<PgConnection>(_io.get_executor(), _conninfo, _answerTimeout);
    std::lock_guard lock(_mutex);
    ++_open;
    _idle.push_back(std::move(conn));
}

asio::awaitable<PgPool::Lease> PgPool::acquire() {
    const asio::any_io_executor executor = co_await asio::this_coro::executor;
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard lock(_mutex);
        // One already watched by this thread saves moving the socket between reactors; while
        // the pool has room, a new one for this thread does too, once.
        auto local = std::find_if(_idle.rbegin(), _idle.rend(), [&](const auto &c) { return c->runsOn(executor); });
        if (local != _idle.rend() || (!_idle.empty() && _open >= _size)) {
            auto chosen = local == _idle.rend() ? std::prev(_idle.end()) : std::prev(local.base());
            auto conn = std::move(*chosen);
            _idle.erase(chosen);
            co_return leaseOn(executor, std::move(conn));
        }
        if (_open < _size) {
            ++_open;
        } else {
            waiter = std::make_shared<Waiter>(executor);
            waiter->timer.expires_after(_wait);
            _waiters.push_back(waiter);
        }
    }
    if (waiter) {
        boost::system::error_code ec;
        co_await waiter->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        std::lock_guard lock(_mutex);
        if (!waiter->granted) {
            std::erase(_waiters, waiter);
            throw PgUnavailable("no database connection became free in time", true);
        }
        if (waiter->conn)
            co_return leaseOn(executor, std::move(waiter->conn));
        // granted a free slot without a connection: open one below
    }
    std::unique_ptr<PgConnection> conn;
    std::exception_ptr failure;
    try {
        conn = co_await connect();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        release(nullptr);
        std::rethrow_exception(failure);
    }
    co_return Lease(this, std::move(conn));
}

void PgPool::release(std::unique_ptr<PgConnection> conn) {
    // A connection that broke or was left inside a transaction is never handed out again.
    if (conn && !conn->idleOutsideTransaction())
        conn.reset();
    std::lock_guard lock(_mutex);
    if (!_waiters.empty()) {
        auto w = _waiters.front();
        _waiters.pop_front();
        w->granted = true;
        w->conn = std::move(conn);
        // On the waiter's own strand, and into the past, so that a wait not yet started ends at once too.
        asio::post(w->timer.get_executor(), [w] { w->timer.expires_at(asio::steady_timer::time_point::min()); });
        return;
    }
    if (conn)
        _idle.push_back(std::move(conn));
    else
        --_open;
}

PgPool::Lease::Lease(PgPool *pool, std::unique_ptr<PgConnection> conn) : _pool(pool), _conn(std::move(conn)) {}

PgPool::Lease::Lease(Lease &&other) noexcept
    : _pool(std::exchange(other._pool, nullptr)), _conn(std::move(other._conn)) {}

PgPool::Lease &PgPool::Lease::operator=(Lease &&other) noexcept {
    if (this != &other) {
        if (_pool)
            _pool->release(std::move(_conn));
        _pool = std::exchange(other._pool, nullptr);
        _conn = std::move(other._conn);
    }
    return *this;
}

PgPool::Lease::~Lease() {
    if (_pool)
        _pool->release(std::move(_conn));
}

} // namespace gateway
