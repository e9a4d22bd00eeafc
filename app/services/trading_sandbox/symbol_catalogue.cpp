#include "services/trading_sandbox/symbol_catalogue.h"

#include <QHash>

namespace trading_sandbox::symbol_catalogue {

namespace {

SymbolSpec spec(const char *symbol, const char *category, const char *description, int digits,
                const char *serviceSymbol, double spread, double referencePrice) {
    return {QLatin1String(symbol),
            QLatin1String(category),
            QLatin1String(description),
            digits,
            QLatin1String(serviceSymbol),
            spread,
            referencePrice};
}

} // namespace

const QList<SymbolSpec> &all() {
    static const QList<SymbolSpec> catalogue = {
        spec("EURUSD", "Forex", "Euro / US Dollar", 5, "OANDA:EUR_USD", 0.0001, 1.085),
        spec("GBPUSD", "Forex", "British Pound / US Dollar", 5, "OANDA:GBP_USD", 0.00012, 1.27),
        spec("USDJPY", "Forex", "US Dollar / Japanese Yen", 3, "OANDA:USD_JPY", 0.01, 149.5),
        spec("USDCHF", "Forex", "US Dollar / Swiss Franc", 5, "OANDA:USD_CHF", 0.00015, 0.88),
        spec("AUDUSD", "Forex", "Australian Dollar / US Dollar", 5, "OANDA:AUD_USD", 0.00012, 0.65),
        spec("NZDUSD", "Forex", "New Zealand Dollar / US Dollar", 5, "OANDA:NZD_USD", 0.00015, 0.59),
        spec("USDCAD", "Forex", "US Dollar / Canadian Dollar", 5, "OANDA:USD_CAD", 0.00015, 1.36),
        spec("EURGBP", "Forex", "Euro / British Pound", 5, "OANDA:EUR_GBP", 0.00015, 0.855),
        spec("EURJPY", "Forex", "Euro / Japanese Yen", 3, "OANDA:EUR_JPY", 0.015, 162),
        spec("GBPJPY", "Forex", "British Pound / Japanese Yen", 3, "OANDA:GBP_JPY", 0.02, 189.5),
        spec("XAUUSD", "Commodities", "Gold / US Dollar", 2, "OANDA:XAU_USD", 0.3, 2650),
        spec("XAGUSD", "Commodities", "Silver / US Dollar", 3, "OANDA:XAG_USD", 0.02, 31.5),
        spec("US30", "Indices", "Dow Jones Industrial Average", 1, "FOREXCOM:DJI", 2.0, 43500),
        spec("US500", "Indices", "S&P 500", 1, "FOREXCOM:SPX500", 0.5, 5950),
        spec("US100", "Indices", "Nasdaq 100", 1, "FOREXCOM:NSXUSD", 1.0, 21500),
        spec("GER40", "Indices", "DAX 40", 1, "FOREXCOM:GRXEUR", 1.5, 20200),
        spec("BTCUSD", "Crypto", "Bitcoin / US Dollar", 2, "BINANCE:BTCUSDT", 50.0, 98500),
        spec("ETHUSD", "Crypto", "Ethereum / US Dollar", 2, "BINANCE:ETHUSDT", 2.0, 3500),
        spec("SOLUSD", "Crypto", "Solana / US Dollar", 2, "BINANCE:SOLUSDT", 0.1, 195),
        spec("XRPUSD", "Crypto", "Ripple / US Dollar", 4, "BINANCE:XRPUSDT", 0.001, 2.3),
    };
    return catalogue;
}

QStringList symbols() {
    QStringList list;
    for (const SymbolSpec &s : all())
        list.append(s.symbol);
    return list;
}

const SymbolSpec *find(const QString &symbol) {
    for (const SymbolSpec &s : all())
        if (s.symbol == symbol)
            return &s;
    return nullptr;
}

std::optional<QString> fromServiceSymbol(const QString &serviceSymbol) {
    // Built once, on first use, and shared.
    static const QHash<QString, QString> reverseMapping = [] {
        QHash<QString, QString> map;
        for (const SymbolSpec &s : all())
            map.insert(s.serviceSymbol, s.symbol);
        return map;
    }();
    const auto found = reverseMapping.constFind(serviceSymbol);
    if (found == reverseMapping.constEnd())
        return std::nullopt;
    return *found;
}

QString description(const QString &symbol) {
    const SymbolSpec *s = find(symbol);
    return s ? s->description : symbol;
}

QString category(const QString &symbol) {
    const SymbolSpec *s = find(symbol);
    return s ? s->category : QStringLiteral("Unknown");
}

int digits(const QString &symbol) {
    const SymbolSpec *s = find(symbol);
    return s ? s->digits : 5;
}

double spread(const QString &symbol) {
    const SymbolSpec *s = find(symbol);
    return s ? s->spread : 0.0001;
}

double referencePrice(const QString &symbol) {
    const SymbolSpec *s = find(symbol);
    return s ? s->referencePrice : 1;
}

} // namespace trading_sandbox::symbol_catalogue
