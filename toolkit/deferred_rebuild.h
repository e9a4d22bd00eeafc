#pragma once

#include <QObject>

#include <functional>

// A screen's setState: changes of state ask for a rebuild, and every ask made before the next turn
// of the event loop is answered by one rebuild then. Nothing runs once `owner` is gone.
class DeferredRebuild final {
public:
    DeferredRebuild(QObject *owner, std::function<void()> rebuild);

    void schedule();
    bool isPending() const { return _pending; }

private:
    QObject *_owner;
    std::function<void()> _rebuild;
    bool _pending = false;
};
