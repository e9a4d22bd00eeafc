#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// Streams of values delivered on the UI event loop.
//
// A StreamController<T> feeds a Stream<T>; listening yields a StreamSubscription that cancels
// itself when destroyed, so a screen that keeps its subscriptions as members releases them with
// its destructor. Events reach listeners asynchronously (queued on the event loop), in the order
// they were added.
//
// Single-subscription streams accept one listener and buffer events until it arrives; broadcast
// streams accept any number and deliver each event only to the listeners present when it was added.

using StreamErrorHandler = std::function<void(std::exception_ptr)>;

// The text of an error carried by a stream (or any exception_ptr).
QString streamErrorMessage(std::exception_ptr error);

class StreamSubscription final {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel) : _cancel(std::move(cancel)) {}
    StreamSubscription(const StreamSubscription &) = delete;
    StreamSubscription &operator=(const StreamSubscription &) = delete;
    StreamSubscription(StreamSubscription &&other) noexcept : _cancel(std::exchange(other._cancel, {})) {}
    StreamSubscription &operator=(StreamSubscription &&other) noexcept {
        if (this != &other) {
            cancel();
            _cancel = std::exchange(other._cancel, {});
        }
        return *this;
    }
    ~StreamSubscription() { cancel(); }

    // Stops delivery; safe to call more than once.
    void cancel() {
        if (auto c = std::exchange(_cancel, {}))
            c();
    }
    bool isActive() const { return bool(_cancel); }

private:
    std::function<void()> _cancel;
};

namespace stream_detail {

inline void post(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

template <typename T>
struct Listener {
    std::function<void(const T &)> onData;
    StreamErrorHandler onError;
    std::function<void()> onDone;
    bool active = true;
};

template <typename T>
struct State : std::enable_shared_from_this<State<T>> {
    struct Event {
        enum Kind { Data, Error, Done } kind;
        std::shared_ptr<const T> value;
        std::exception_ptr error;
    };

    explicit State(bool isBroadcast) : broadcast(isBroadcast) {}

    const bool broadcast;
    bool closed = false;
    bool listenedOnce = false;
    std::vector<std::shared_ptr<Listener<T>>> listeners;
    std::vector<Event> buffer; // single-subscription events waiting for their listener
    std::function<void()> onListen;
    std::function<void()> onCancel;

    bool hasListener() const {
        for (const auto &l : listeners)
            if (l->active)
                return true;
        return false;
    }

    void emitEvent(Event event) {
        if (closed)
            return;
        if (event.kind == Event::Done)
            closed = true;
        if (!broadcast && !listenedOnce) {
            buffer.push_back(std::move(event));
            return;
        }
        for (const auto &l : listeners)
            if (l->active)
                deliver(l, event);
        if (event.kind == Event::Done)
            listeners.clear();
    }

    void deliver(const std::shared_ptr<Listener<T>> &listener, const Event &event) {
        std::weak_ptr<State> weak = this->shared_from_this();
        post([weak, listener, event] {
            if (!listener->active)
                return;
            switch (event.kind) {
            case Event::Data:
                if (listener->onData)
                    listener->onData(*event.value);
                break;
            case Event::Error:
                if (listener->onError)
                    listener->onError(event.error);
                break;
            case Event::Done:
                listener->active = false;
                if (listener->onDone)
                    listener->onDone();
                if (auto self = weak.lock())
                    self->listenerGone();
                break;
            }
        });
    }

    void listenerGone() {
        if (broadcast && hasListener())
            return;
        if (auto hook = onCancel) {
            if (!broadcast)
                onCancel = {}; // a single-subscription stream cancels once
            hook();
        }
    }

    StreamSubscription listen(std::function<void(const T &)> onData, StreamErrorHandler onError,
                              std::function<void()> onDone) {
        if (!broadcast && listenedOnce)
            throw std::logic_error("Stream has already been listened to.");
        const bool first = !hasListener();
        listenedOnce = true;
        auto listener = std::make_shared<Listener<T>>();
        listener->onData = std::move(onData);
        listener->onError = std::move(onError);
        listener->onDone = std::move(onDone);

        if (broadcast && closed) {
            // Listening to a finished broadcast stream just delivers its end.
            deliver(listener, Event{Event::Done, {}, {}});
            return StreamSubscription([listener] { listener->active = false; });
        }
        listeners.push_back(listener);
        for (auto &event : std::exchange(buffer, {}))
            deliver(listener, event);
        if (first && onListen) {
            // A single-subscription stream is listened to once: its hook can go (and with it
            // whatever the hook owns).
            auto hook = broadcast ? onListen : std::exchange(onListen, {});
            hook();
        }

        std::weak_ptr<State> weak = this->shared_from_this();
        return StreamSubscription([weak, listener] {
            if (!listener->active)
                return;
            listener->active = false;
            if (auto self = weak.lock()) {
                std::erase(self->listeners, listener);
                self->listenerGone();
            }
        });
    }
};

} // namespace stream_detail

template <typename T>
class StreamController;

template <typename T>
class Stream final {
public:
    Stream() = default;

    StreamSubscription listen(std::function<void(const T &)> onData, StreamErrorHandler onError = {},
                              std::function<void()> onDone = {}) const {
        if (!_state)
            throw std::logic_error("Listening to an empty Stream.");
        return _state->listen(std::move(onData), std::move(onError), std::move(onDone));
    }

    bool isValid() const { return bool(_state); }
    bool isBroadcast() const { return _state && _state->broadcast; }

    // A stream of f(value) for each value; errors and the end pass through.
    template <typename F, typename U = std::invoke_result_t<F, const T &>>
    Stream<U> map(F f) const;

private:
    friend class StreamController<T>;
    explicit Stream(std::shared_ptr<stream_detail::State<T>> state) : _state(std::move(state)) {}
    std::shared_ptr<stream_detail::State<T>> _state;
};

template <typename T>
class StreamController final {
public:
    explicit StreamController(bool broadcast = false)
        : _state(std::make_shared<stream_detail::State<T>>(broadcast)) {}
    static StreamController broadcastController() { return StreamController(true); }

    Stream<T> stream() const { return Stream<T>(_state); }

    void add(T value) {
        using Event = typename stream_detail::State<T>::Event;
        _state->emitEvent(Event{Event::Data, std::make_shared<const T>(std::move(value)), {}});
    }
    void addError(std::exception_ptr error) {
        using Event = typename stream_detail::State<T>::Event;
        _state->emitEvent(Event{Event::Error, {}, std::move(error)});
    }
    template <typename E>
    void addError(E exception) {
        addError(std::make_exception_ptr(std::move(exception)));
    }
    void close() {
        using Event = typename stream_detail::State<T>::Event;
        _state->emitEvent(Event{Event::Done, {}, {}});
    }

    // Called when the first listener arrives.
    void setOnListen(std::function<void()> hook) { _state->onListen = std::move(hook); }
    // Called when the listener (for broadcast: the last listener) cancels or has received the end.
    void setOnCancel(std::function<void()> hook) { _state->onCancel = std::move(hook); }

    bool hasListener() const { return _state->hasListener(); }
    bool isClosed() const { return _state->closed; }
    bool isBroadcast() const { return _state->broadcast; }

private:
    std::shared_ptr<stream_detail::State<T>> _state;
};

template <typename T>
template <typename F, typename U>
Stream<U> Stream<T>::map(F f) const {
    struct MapState {
        StreamController<U> out;
        StreamSubscription source;
        explicit MapState(bool broadcast) : out(broadcast) {}
    };
    auto state = std::make_shared<MapState>(isBroadcast());
    std::weak_ptr<MapState> weak = state;
    Stream<T> source = *this;
    // Ownership: before the first listener the onListen hook owns the map state; afterwards the
    // source listener does, until the output is cancelled or the source ends.
    state->out.setOnListen([state, source, f] {
        state->source = source.listen(
            [state, f](const T &value) {
                try {
                    state->out.add(f(value));
                } catch (...) {
                    state->out.addError(std::current_exception());
                }
            },
            [state](std::exception_ptr e) { state->out.addError(e); },
            [state] {
                state->out.close();
                state->source.cancel();
            });
    });
    state->out.setOnCancel([weak] {
        if (auto s = weak.lock())
            s->source.cancel();
    });
    return state->out.stream();
}
