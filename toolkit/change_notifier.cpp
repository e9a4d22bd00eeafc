#include "toolkit/change_notifier.h"

QMetaObject::Connection ChangeNotifier::addListener(std::function<void()> listener, QObject *context) {
    return connect(this, &ChangeNotifier::changed, context ? context : this, std::move(listener));
}

void ChangeNotifier::removeListener(const QMetaObject::Connection &connection) {
    disconnect(connection);
}

void ChangeNotifier::notifyListeners() {
    Q_EMIT changed();
}
