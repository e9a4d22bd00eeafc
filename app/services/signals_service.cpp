#include "services/signals_service.h"

#include "core/log.h"
#include "supabase/supabase_client.h"
#include "utils/stream_throttle.h"


#include <memory>

namespace {

// The realtime table stream of the active rows: the whole list at once and again after each change.
Stream<SignalsService::ActiveRows> backendFeed() {
    if (!supabase::SupabaseClient::isInitialized()) {
        StreamController<SignalsService::ActiveRows> failed;
        failed.addError(std::logic_error("Supabase client is not initialized."));
        return failed.stream();
    }
    return supabase::SupabaseClient::instance()
        .from(QStringLiteral("signals"))
        .stream({QStringLiteral("id")})
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("created_at"), supabase::Order::Desc);
}

SignalsService::Source &source() {
    static SignalsService::Source current = backendFeed;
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
                       [guard](std::exception_ptr error) {
                           try {
                               std::rethrow_exception(error);
                           } catch (const std::exception &e) {
                               Log::print(QStringLiteral("⚠️ [SIGNALS] Active signals feed failed: ") +
                                          QString::fromUtf8(e.what()));
                           } catch (...) {
                           }
                           guard->out.add({});
                       }, [guard] { guard->out.close(); });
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
    ::source() = backendFeed;
}
