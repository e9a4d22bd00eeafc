#include "core/detached.h"

#include "core/log.h"
#include "core/stream.h"

namespace {

UncaughtErrorHandler &handler() {
    static UncaughtErrorHandler h;
    return h;
}

QCoro::Task<> guard(QCoro::Task<> task) {
    try {
        co_await task;
    } catch (...) {
        const auto error = std::current_exception();
        if (handler())
            handler()(error);
        else
            Log::print(QStringLiteral("❌ [main] Uncaught error: ") + streamErrorMessage(error));
    }
}

} // namespace

void runDetached(QCoro::Task<> task) {
    guard(std::move(task));
}

UncaughtErrorHandler setUncaughtErrorHandler(UncaughtErrorHandler h) {
    UncaughtErrorHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}
