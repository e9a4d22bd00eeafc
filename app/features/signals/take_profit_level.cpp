/*
 * Gives each status its qualified name; pending leaves the switch and shares the last return with
 * any out-of-range value.
 */
#include "features/signals/take_profit_level.h"

QString toString(TakeProfitStatus status) {
    switch (status) {
    case TakeProfitStatus::hit:
        return QStringLiteral("TakeProfitStatus.hit");
    case TakeProfitStatus::missed:
        return QStringLiteral("TakeProfitStatus.missed");
    case TakeProfitStatus::pending:
        break;
    }
    return QStringLiteral("TakeProfitStatus.pending");
}
