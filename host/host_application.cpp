#include "host/host_application.h"

#include <cxxabi.h>

bool HostApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const abi::__forced_unwind &) {
        throw; // a thread being cancelled must go on unwinding
    } catch (const std::exception &e) {
        qCritical("An event handler failed: %s", e.what());
    } catch (...) {
        qCritical("An event handler failed with an unknown error");
    }
    return false;
}
