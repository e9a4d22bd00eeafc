#include "utils/signal_price_format.h"

#include "services/trading_sandbox/symbol_catalogue.h"

#include <QLocale>

#include <initializer_list>

namespace {

bool containsAny(const QString &upper, std::initializer_list<const char *> texts) {
    for (const char *t : texts)
        if (upper.contains(QLatin1String(t)))
            return true;
    return false;
}

bool isIndex(const QString &upper) {
    return containsAny(upper, {"US30",  "US500",  "US100",  "NAS100", "USTEC", "DE30",  "DE40", "DAX", "UK100", "FTSE",
                               "JP225", "JPN225", "NIKKEI", "AU200",  "HK50",  "SP500", "SPX",  "DJI", "NDX",   "VIX"});
}

bool isMetal(const QString &upper) {
    return containsAny(upper, {"XAU", "XAG", "GOLD", "SILVER"});
}

bool isCrypto(const QString &upper) {
    return containsAny(upper, {"BTC", "ETH", "XRP", "LTC", "ADA", "DOT", "SOL", "DOGE"});
}

bool isCommodity(const QString &upper) {
    return containsAny(upper, {"OIL", "BRENT", "WTI", "NATGAS", "COPPER"});
}

int decimalsForSymbol(const QString &symbol) {
    if (symbol.isEmpty())
        return 5;
    const QString upper = symbol.toUpper();
    if (isIndex(upper))
        return 1;
    if (isMetal(upper) || isCrypto(upper))
        return 2;
    if (isCommodity(upper) || upper.contains(QLatin1String("JPY")))
        return 3;
    return 5;
}

} // namespace

QString formatSignalPrice(std::optional<double> price, const QString &symbol,
                          const std::optional<QString> &originalText) {
    if (originalText && !originalText->trimmed().isEmpty())
        return originalText->trimmed();
    if (!price)
        return QStringLiteral("-");
    return QString::number(*price, 'f', decimalsForSymbol(symbol));
}

QString priceWithStoredDigits(double price, int minDecimals) {
    const QString shortest = QString::number(price, 'f', QLocale::FloatingPointShortest);
    const qsizetype point = shortest.indexOf(u'.');
    const int stored = point < 0 ? 0 : int(shortest.size() - point - 1);
    return stored >= minDecimals ? shortest : QString::number(price, 'f', minDecimals);
}

std::optional<int> quoteDecimals(const QString &symbol) {
    const QString upper = symbol.trimmed().toUpper().remove(u'/');
    if (upper.isEmpty())
        return std::nullopt;
    if (const trading_sandbox::SymbolSpec *spec = trading_sandbox::symbol_catalogue::find(upper))
        return spec->digits;
    if (isIndex(upper))
        return 1;
    if (isMetal(upper) || isCrypto(upper))
        return 2;
    if (isCommodity(upper) || upper.contains(QLatin1String("JPY")))
        return 3;
    static const QStringList currencies{
        QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP"), QStringLiteral("CHF"),
        QStringLiteral("AUD"), QStringLiteral("NZD"), QStringLiteral("CAD"), QStringLiteral("PLN"),
        QStringLiteral("SEK"), QStringLiteral("NOK"), QStringLiteral("DKK"), QStringLiteral("CZK"),
        QStringLiteral("HUF"), QStringLiteral("TRY"), QStringLiteral("ZAR"), QStringLiteral("MXN"),
        QStringLiteral("SGD"), QStringLiteral("HKD"), QStringLiteral("CNH")};
    if (upper.size() == 6 && currencies.contains(upper.left(3)) && currencies.contains(upper.mid(3)))
        return 5;
    return std::nullopt;
}
