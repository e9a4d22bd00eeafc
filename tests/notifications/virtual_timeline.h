#pragma once

// A virtual clock for the router's pauses: every pause is recorded and suspends its coroutine until
// the test moves the timeline past its end. The device clock reads the same virtual time.

#include "core/clock.h"
#include "notifications/notification_router.h"

#include <QList>

#include <coroutine>
#include <functional>
#include <map>
#include <utility>

namespace notifications_testing {

class VirtualTimeline final {
public:
    static constexpr qint64 start = 1'000'000;

    VirtualTimeline() {
        Clock::setForTesting([this] { return _now; });
        NotificationRouter::setSleepForTesting([this](int ms) { return sleep(ms); });
    }
    ~VirtualTimeline() {
        NotificationRouter::setSleepForTesting({});
        Clock::setForTesting(nullptr);
    }

    qint64 now() const { return _now; }
    qint64 elapsed() const { return _now - start; }
    // Every pause asked for, in order.
    const QList<int> &pauses() const { return _pauses; }

    // Runs `action` when the timeline reaches `at` (ms after the start).
    void at(qint64 at, std::function<void()> action) { _events.emplace(std::pair(start + at, _sequence++), Event{{}, std::move(action)}); }

    // Moves the clock forward by `ms`, waking every pause that ends on the way, in order.
    void advance(qint64 ms) {
        const qint64 until = _now + ms;
        while (!_events.empty() && _events.begin()->first.first <= until) {
            auto node = _events.extract(_events.begin());
            _now = node.key().first;
            if (node.mapped().handle)
                node.mapped().handle.resume();
            else if (node.mapped().action)
                node.mapped().action();
        }
        _now = until;
    }
    // Runs until nothing waits any more, at most `limitMs` of virtual time.
    void runUntilIdle(qint64 limitMs = 60'000) {
        const qint64 until = _now + limitMs;
        while (!_events.empty() && _events.begin()->first.first <= until)
            advance(_events.begin()->first.first - _now);
    }
    bool idle() const { return _events.empty(); }

private:
    struct Event {
        std::coroutine_handle<> handle;
        std::function<void()> action;
    };
    struct Pause {
        VirtualTimeline *timeline;
        qint64 until;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            timeline->_events.emplace(std::pair(until, timeline->_sequence++), Event{handle, {}});
        }
        void await_resume() const noexcept {}
    };
    QCoro::Task<> sleep(int ms) {
        _pauses.append(ms);
        co_await Pause{this, _now + ms};
    }

    qint64 _now = start;
    quint64 _sequence = 0;
    QList<int> _pauses;
    std::map<std::pair<qint64, quint64>, Event> _events;
};

} // namespace notifications_testing
