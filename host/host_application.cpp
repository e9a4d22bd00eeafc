/*
 * Wraps event delivery in a try block, so a C++ exception becomes a critical log line in the
 * engine's event-handler category and the event loop carries on.
 */
#include "host/host_application.h"

#include "engine/engine.h"

#include <QLoggingCategory>

#include <cxxabi.h>

namespace {
Q_LOGGING_CATEGORY(eventHandlerFailures, ORVANTA_EVENT_HANDLER_CATEGORY)
}

bool HostApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const abi::__forced_unwind &) {
        throw; // a thread being cancelled must go on unwinding
    } catch (const std::exception &e) {
        qCCritical(eventHandlerFailures, "An event handler failed: %s", e.what());
    } catch (...) {
        qCCritical(eventHandlerFailures, "An event handler failed with an unknown error");
    }
    // Whoever sent the event sees it as not handled.
    return false;
}
