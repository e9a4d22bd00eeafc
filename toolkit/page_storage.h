#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// Values a screen keeps for its next opening while the process lives (a scroll position, say),
// by key. In memory only; nothing is persisted.
namespace page_storage {

void write(const QString &key, const QVariant &value);
std::optional<QVariant> read(const QString &key);
void clearForTesting();

} // namespace page_storage
