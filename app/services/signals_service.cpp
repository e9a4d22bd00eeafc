#include "services/signals_service.h"

#include "core/detached.h"
#include "core/log.h"
#include "supabase/supabase_client.h"
#include "utils/stream_throttle.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

// The back-end client has no table streams yet: the active rows are read again on a timer, and
// each read's answer is the stream's next list.
struct Poller : std::enable_shared_from_this<Poller> {
    StreamController<SignalsService::ActiveRows> out;
    QTimer timer;
    bool reading = false;

    static QCoro::Task<> read(std::weak_ptr<Poller> weak) {
        auto self = weak.lock();
        if (!self || self->reading)
            co_return;
        self->reading = true;
        self.reset();
        SignalsService::ActiveRows rows;
        try {
            if (supabase::SupabaseClient::isInitialized()) {
                const auto result = co_await supabase::SupabaseClient::instance()
                                        .from(QStringLiteral("signals"))
                                        .select(QStringLiteral("*"))
                                        .eq(QStringLiteral("is_active"), true)
                                        .order(QStringLiteral("created_at"), supabase::Order::Desc)
                                        .execute();
                rows = result.rows();
            }
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("⚠️ [SIGNALS] Active signals read failed: ") + QString::fromUtf8(e.what()));
        }
        if (auto again = weak.lock()) {
            again->reading = false;
            if (again->out.hasListener())
                again->out.add(rows);
        }
    }
};

Stream<SignalsService::ActiveRows> pollBackend() {
    auto poller = std::make_shared<Poller>();
    std::weak_ptr<Poller> weak = poller;
    poller->timer.setInterval(SignalsService::pollIntervalMs);
    QObject::connect(&poller->timer, &QTimer::timeout, [weak] { runDetached(Poller::read(weak)); });
    // The hooks own the poller: until the listener arrives, then until it cancels.
    poller->out.setOnListen([weak] {
        if (auto p = weak.lock()) {
            p->timer.start();
            runDetached(Poller::read(weak));
        }
    });
    poller->out.setOnCancel([poller] { poller->timer.stop(); });
    return poller->out.stream();
}

SignalsService::Source &source() {
    static SignalsService::Source current = pollBackend;
    return current;
}

} // namespace

SignalsService &SignalsService::instance() {
    static SignalsService service;
    return service;
}

Stream<SignalsService::ActiveRows> SignalsService::getActiveSignalsStream() const {
    // Errors of the feed become an empty list.
    struct Guard {
        StreamController<ActiveRows> out;
        StreamSubscription upstream;
    };
    auto guard = std::make_shared<Guard>();
    std::weak_ptr<Guard> weak = guard;
    Stream<ActiveRows> raw = source()();
    guard->out.setOnListen([guard, raw] {
        guard->upstream =
            raw.listen([guard](const ActiveRows &rows) { guard->out.add(rows); },
                       [guard](std::exception_ptr) { guard->out.add({}); }, [guard] { guard->out.close(); });
    });
    guard->out.setOnCancel([weak] {
        if (auto g = weak.lock())
            g->upstream.cancel();
    });
    return StreamThrottle::throttle(guard->out.stream());
}

void SignalsService::setSource(Source source) {
    ::source() = std::move(source);
}

void SignalsService::resetSource() {
    ::source() = pollBackend;
}
