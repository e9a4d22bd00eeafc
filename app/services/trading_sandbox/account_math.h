#pragma once

#include "models/trading_sandbox/account_info.h"
#include "models/trading_sandbox/position.h"

#include <QList>
#include <QString>

namespace trading_sandbox {

// The broker's money model in one place: contract sizes, profit, margin and the account figures.
// Amounts of JPY-quoted symbols are divided by 100 (profit and margin alike); there is no other
// currency conversion.
namespace account_math {

// Units per lot.
double contractSize(const QString &symbol);
bool isJpyQuoted(const QString &symbol);

// The profit of a position of `side` at the closing-side price (the bid of a "BUY", the ask
// otherwise).
double profit(const QString &symbol, const QString &side, double volume, double entryPrice, double price);
double margin(const QString &symbol, double volume, double price);

// The account after a change of the positions: floating profit, margin, equity, free margin and
// margin level; balance, currency and initial deposit stay.
AccountInfo recalculated(const AccountInfo &account, const QList<Position> &positions);

} // namespace account_math

} // namespace trading_sandbox
