#include "services/trading_sandbox/account_math.h"

namespace trading_sandbox::account_math {

namespace {

double inUsd(const QString &symbol, double amount) {
    return isJpyQuoted(symbol) ? amount / 100 : amount;
}

} // namespace

double contractSize(const QString &symbol) {
    if (symbol == u"XAUUSD")
        return 100;
    if (symbol == u"XAGUSD")
        return 1000;
    static const QStringList perUnit = {QStringLiteral("US30"),   QStringLiteral("US500"),  QStringLiteral("US100"),
                                        QStringLiteral("GER40"),  QStringLiteral("BTCUSD"), QStringLiteral("ETHUSD"),
                                        QStringLiteral("SOLUSD"), QStringLiteral("XRPUSD")};
    return perUnit.contains(symbol) ? 1 : 100000;
}

bool isJpyQuoted(const QString &symbol) {
    return symbol.contains(u"JPY");
}

double profit(const QString &symbol, const QString &side, double volume, double entryPrice, double price) {
    const double move = side == u"BUY" ? price - entryPrice : entryPrice - price;
    return inUsd(symbol, contractSize(symbol) * volume * move);
}

double margin(const QString &symbol, double volume, double price) {
    return inUsd(symbol, contractSize(symbol) * volume * price / 100);
}

AccountInfo recalculated(const AccountInfo &account, const QList<Position> &positions) {
    double floatingPL = 0;
    double usedMargin = 0;
    for (const Position &position : positions) {
        floatingPL += position.profitLoss;
        usedMargin += margin(position.symbol, position.volume, position.currentPrice);
    }
    const double equity = account.balance + floatingPL;
    return account.copyWith(std::nullopt, equity, floatingPL, equity - usedMargin, usedMargin,
                            usedMargin > 0 ? equity / usedMargin * 100 : 0);
}

} // namespace trading_sandbox::account_math
