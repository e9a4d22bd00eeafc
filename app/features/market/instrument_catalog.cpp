#include "features/market/instrument_catalog.h"

const QHash<QString, InstrumentBundle> &instrumentCatalog() {
    // Copper is "HG (Copper)" for GLOBAL and USD but "Copper (HG)" for CNY; both are shown as written.
    static const QHash<QString, InstrumentBundle> catalog{
        {QStringLiteral("GLOBAL"),
         {{"EUR/USD", "USD/JPY", "GBP/USD", "USD/CAD", "AUD/USD", "NZD/USD", "USD/CHF", "DXY"},
          {"S&P 500", "NASDAQ 100", "Dow Jones", "Russell 2000", "Euro Stoxx 50"},
          {"XAUUSD (Gold)", "XAGUSD (Silver)", "WTI (Oil)", "Brent (Oil)", "HG (Copper)"}}},
        {QStringLiteral("USD"),
         {{"EUR/USD", "GBP/USD", "USD/JPY", "USD/CHF", "USD/CAD", "AUD/USD", "NZD/USD", "DXY"},
          {"S&P 500", "NASDAQ 100", "Dow Jones", "Russell 2000"},
          {"XAUUSD (Gold)", "XAGUSD (Silver)", "WTI (Oil)", "Brent (Oil)", "HG (Copper)"}}},
        {QStringLiteral("EUR"),
         {{"EUR/USD", "EUR/GBP", "EUR/JPY", "EUR/CHF"},
          {"Euro Stoxx 50", "DAX", "CAC 40"},
          {"XAUUSD (Gold)", "Brent (Oil)", "Gas (TTF)"}}},
        {QStringLiteral("GBP"), {{"GBP/USD", "EUR/GBP", "GBP/JPY"}, {"FTSE 100"}, {"Brent (Oil)", "XAUUSD (Gold)"}}},
        {QStringLiteral("JPY"),
         {{"USD/JPY", "EUR/JPY", "GBP/JPY"}, {"Nikkei 225", "TOPIX"}, {"XAUUSD (Gold)", "WTI (Oil)"}}},
        {QStringLiteral("CAD"), {{"USD/CAD", "CAD/JPY", "EUR/CAD"}, {"S&P/TSX"}, {"WTI (Oil)", "Gas (Henry Hub)"}}},
        {QStringLiteral("AUD"), {{"AUD/USD", "AUD/JPY", "EUR/AUD"}, {"ASX 200"}, {"Iron Ore", "XAUUSD (Gold)"}}},
        {QStringLiteral("NZD"),
         {{"NZD/USD", "AUD/NZD", "NZD/JPY"}, {"NZX 50"}, {"Milk Powder (proxy: futures)", "XAUUSD (Gold)"}}},
        {QStringLiteral("CHF"), {{"USD/CHF", "EUR/CHF", "GBP/CHF"}, {"SMI"}, {"XAUUSD (Gold)"}}},
        {QStringLiteral("CNY"),
         {{"USD/CNH", "EUR/CNH", "CNH/JPY"}, {"CSI 300", "Hang Seng"}, {"Copper (HG)", "Brent (Oil)"}}},
        {QStringLiteral("DEFAULT"),
         {{"EUR/USD", "USD/JPY", "GBP/USD", "USD/CHF"}, {"S&P 500", "NASDAQ 100"}, {"XAUUSD (Gold)", "WTI (Oil)"}}},
    };
    return catalog;
}

QString normalizeCurrency(const QString &code) {
    const QString upper = code.trimmed().toUpper();
    if (upper.isEmpty())
        return QStringLiteral("DEFAULT");
    if (upper == QLatin1String("ALL") || upper == QLatin1String("GLOBAL"))
        return QStringLiteral("GLOBAL");
    return upper;
}

const InstrumentBundle &instrumentsForCurrency(const QString &code) {
    const auto &catalog = instrumentCatalog();
    const auto found = catalog.constFind(normalizeCurrency(code));
    return found != catalog.constEnd() ? *found : *catalog.constFind(QStringLiteral("DEFAULT"));
}
