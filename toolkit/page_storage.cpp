#include "toolkit/page_storage.h"

#include <QHash>

namespace {

QHash<QString, QVariant> &values() {
    static QHash<QString, QVariant> store;
    return store;
}

} // namespace

namespace page_storage {

void write(const QString &key, const QVariant &value) {
    values().insert(key, value);
}

std::optional<QVariant> read(const QString &key) {
    const auto found = values().constFind(key);
    if (found == values().constEnd())
        return std::nullopt;
    return *found;
}

void clearForTesting() {
    values().clear();
}

} // namespace page_storage
