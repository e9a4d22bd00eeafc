#pragma once

#include "core/stream.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

// Limits how often a stream reaches its listener: the first value passes at once and opens a
// window; values inside the window collapse into the latest, delivered when the window closes.
// That trailing delivery opens no new window. Errors pass at once; a held value is flushed when
// the source ends.
class StreamThrottle final {
public:
    static constexpr std::chrono::milliseconds window{2000};

    template <typename T>
    static Stream<T> throttle(Stream<T> source, std::chrono::milliseconds windowLength = window);

private:
    template <typename T>
    static bool isNull(const T &value) {
        if constexpr (requires { value.has_value(); })
            return !value.has_value();
        else if constexpr (std::is_pointer_v<T>)
            return value == nullptr;
        else
            return false;
    }
};

template <typename T>
Stream<T> StreamThrottle::throttle(Stream<T> source, std::chrono::milliseconds windowLength) {
    struct State {
        StreamController<T> out;
        StreamSubscription sourceSubscription;
        std::optional<T> latest;
        bool pending = false;
        QTimer timer;

        void flush() {
            if (pending && latest && !isNull(*latest)) {
                out.add(*latest);
                pending = false;
            }
        }
    };
    auto state = std::make_shared<State>();
    state->timer.setSingleShot(true);
    state->timer.setInterval(windowLength);
    std::weak_ptr<State> weak = state;

    QObject::connect(&state->timer, &QTimer::timeout, [weak] {
        if (auto s = weak.lock())
            s->flush();
    });

    // Until listened, the hook owns the state; then the source listener does, until cancel or end.
    state->out.setOnListen([state, source] {
        state->sourceSubscription = source.listen(
            [state](const T &value) {
                state->latest = value;
                state->pending = true;
                if (state->timer.isActive())
                    return;
                state->out.add(value);
                state->pending = false;
                state->timer.start();
            },
            [state](std::exception_ptr error) { state->out.addError(error); },
            [state] {
                state->flush();
                state->timer.stop();
                state->out.close();
                state->sourceSubscription.cancel();
            });
    });
    state->out.setOnCancel([weak] {
        if (auto s = weak.lock()) {
            s->timer.stop();
            s->sourceSubscription.cancel();
        }
    });
    return state->out.stream();
}
