#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Awaiting a task for at most a given time. On expiry the waiter goes on with a TimeoutError,
// while the task itself keeps running to its end (its result is then dropped): start-up bounds
// its steps this way without cancelling them.

class TimeoutError final : public std::runtime_error {
public:
    explicit TimeoutError(std::chrono::milliseconds after);
    std::chrono::milliseconds after() const { return _after; }

private:
    std::chrono::milliseconds _after;
};

namespace timeout_detail {

class Completion final : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    std::exception_ptr error;
    void finish() {
        finished = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

template <typename T>
struct Outcome {
    Completion completion;
    std::optional<T> value;
};

template <>
struct Outcome<void> {
    Completion completion;
};

// Runs the task to its end whatever the waiter does; the outcome is shared with the waiter.
template <typename T>
QCoro::Task<> watch(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            outcome->value.emplace(co_await task);
    } catch (...) {
        outcome->completion.error = std::current_exception();
    }
    outcome->completion.finish();
}

} // namespace timeout_detail

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds timeout) {
    auto outcome = std::make_shared<timeout_detail::Outcome<T>>();
    timeout_detail::watch<T>(std::move(task), outcome); // detached: keeps running after a time-out
    if (!outcome->completion.finished)
        co_await qCoro(&outcome->completion, &timeout_detail::Completion::done, timeout);
    if (!outcome->completion.finished)
        throw TimeoutError(timeout);
    if (outcome->completion.error)
        std::rethrow_exception(outcome->completion.error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*outcome->value);
}

template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, int timeoutMs) {
    return withTimeout(std::move(task), std::chrono::milliseconds(timeoutMs));
}
