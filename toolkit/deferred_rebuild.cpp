#include "toolkit/deferred_rebuild.h"

#include <QTimer>

DeferredRebuild::DeferredRebuild(QObject *owner, std::function<void()> rebuild)
    : _owner(owner), _rebuild(std::move(rebuild)) {}

void DeferredRebuild::schedule() {
    if (_pending)
        return;
    _pending = true;
    QTimer::singleShot(0, _owner, [this] {
        _pending = false;
        _rebuild();
    });
}
