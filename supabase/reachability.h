#pragma once

#include <QObject>

namespace supabase {

// Whether the back end answered the client's latest request. Any HTTP answer, error statuses
// included, counts as reached; a request that got no answer (refused, dropped, cut off) does not.
// Screens use it to tell "the server is down" from "there is nothing to show".
class Reachability final : public QObject {
    Q_OBJECT
public:
    static Reachability &instance();
    static bool isReachable() { return instance()._reachable; }

    void record(bool answered);

Q_SIGNALS:
    void changed(bool reachable);

private:
    Reachability() = default;
    bool _reachable = true;
};

} // namespace supabase
