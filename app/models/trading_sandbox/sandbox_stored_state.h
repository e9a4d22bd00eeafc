#pragma once

#include "models/trading_sandbox/account_info.h"
#include "models/trading_sandbox/history_item.h"
#include "models/trading_sandbox/pending_order.h"
#include "models/trading_sandbox/position.h"

#include <QList>
#include <QString>

namespace trading_sandbox {

// What the broker keeps between runs.
struct SandboxState {
    AccountInfo account = AccountInfo::initial();
    QList<Position> positions;
    QList<HistoryItem> history; // newest first
    QList<PendingOrder> pendingOrders;
};

// The sandbox's four entries of the preferences store, each JSON text.
namespace sandbox_store {

inline const QString accountKey = QStringLiteral("sandbox_account");
inline const QString positionsKey = QStringLiteral("sandbox_positions");
inline const QString historyKey = QStringLiteral("sandbox_history");
inline const QString pendingOrdersKey = QStringLiteral("sandbox_pending_orders");

// Where the raw text of an entry that could not be read is kept, so that the next save, which
// overwrites or removes the entry, loses nothing.
QString unreadableKey(const QString &key);

// Reads each entry on its own: one that cannot be read keeps its start value (the new account or
// an empty list), is logged and copied aside, and the others still load. Expired pending orders
// are dropped.
SandboxState load();

// Writes the account and the non-empty lists and removes the entries of empty lists. The texts
// are all made before the first write, so a state that cannot be written (a number that is not
// finite) changes nothing. Failures are logged; answers whether everything was written.
bool save(const SandboxState &state);

} // namespace sandbox_store

} // namespace trading_sandbox
