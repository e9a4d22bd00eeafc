#pragma once

#include <QObject>

#include <functional>

// An object that screens watch: notifyListeners() tells every listener that its state changed.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject *parent = nullptr) : QObject(parent) {}

    // The connection lives until disconnected or until `context` (when given) is destroyed.
    QMetaObject::Connection addListener(std::function<void()> listener, QObject *context = nullptr);
    void removeListener(const QMetaObject::Connection &connection);

    void notifyListeners();

Q_SIGNALS:
    void changed();
};
