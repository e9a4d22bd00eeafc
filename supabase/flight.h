#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace supabase {

class FlightSignal final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void landed();
};

// One piece of work that several callers wait for (a token refresh, an initialisation), so
// that it runs once however many ask. Waiters hold the flight, not its owner, so the owner may
// go away while they wait.
template <typename T> struct Flight {
    FlightSignal signal;
    bool hasLanded = false;
    std::optional<T> value;
    std::exception_ptr error;

    void land(T result) {
        value.emplace(std::move(result));
        hasLanded = true;
        Q_EMIT signal.landed();
    }
    void fail(std::exception_ptr e) {
        error = std::move(e);
        hasLanded = true;
        Q_EMIT signal.landed();
    }
};

template <typename T> QCoro::Task<T> awaitFlight(std::shared_ptr<Flight<T>> flight) {
    if (!flight->hasLanded)
        co_await qCoro(&flight->signal, &FlightSignal::landed);
    if (flight->error)
        std::rethrow_exception(flight->error);
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return, and other waiters
    // still need the value.
    T value = *flight->value;
    co_return value;
}

} // namespace supabase
