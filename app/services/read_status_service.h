#pragma once

#include "core/stream.h"

#include <QCoroTask>
#include <QSet>
#include <QStringList>

#include <functional>

// Which newsroom items the user has read, across runs, with a broadcast stream of the read set
// (ids in the order they were first marked) after every change.
class ReadStatusService final {
public:
    static inline const QString storageKey = QStringLiteral("read_news_ids_v1");

    static ReadStatusService &instance();

    // Loads the stored ids and emits them. Changes made before this are applied on top of the
    // stored set, so nothing a user marks early is lost.
    QCoro::Task<> init();

    bool isRead(const QString &id) const;
    void markRead(const QString &id);
    void toggle(const QString &id);

    // Listeners receive only emissions made after they subscribed.
    Stream<QStringList> stream() const { return _controller.stream(); }

    QStringList readIds() const { return _ids; }

    void resetForTesting();

private:
    ReadStatusService() : _controller(true) {}
    void add(const QString &id);
    void remove(const QString &id);
    void persist();

    bool _initialized = false;
    QStringList _ids;
    QSet<QString> _lookup;
    std::vector<std::function<void()>> _earlyChanges;
    StreamController<QStringList> _controller;
};
