#include "supabase/reachability.h"

namespace supabase {

Reachability &Reachability::instance() {
    static Reachability *const tracker = new Reachability;
    return *tracker;
}

void Reachability::record(bool answered) {
    if (answered == _reachable)
        return;
    _reachable = answered;
    Q_EMIT changed(answered);
}

} // namespace supabase
