#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace trading_sandbox {

// One of the twenty instruments the sandbox trades.
struct SymbolSpec {
    QString symbol; // the sandbox's own code, the key everywhere in the sandbox
    QString category;
    QString description;
    int digits = 5;        // decimals with which its prices are shown
    QString serviceSymbol; // the quotes service's name of it
    double spread = 0.0001;
    double referencePrice = 1;
};

// The one catalogue that the quotes source, the broker, the history simulation and the market
// watch all read. Uses nothing but Qt Core, so that the quotes stand-in shares it.
namespace symbol_catalogue {

// In catalogue order.
const QList<SymbolSpec> &all();
QStringList symbols();
const SymbolSpec *find(const QString &symbol);
// The sandbox symbol of a service symbol, none for one outside the catalogue.
std::optional<QString> fromServiceSymbol(const QString &serviceSymbol);

// For any symbol: outside the catalogue the description is the symbol itself, the category
// "Unknown", 5 digits, spread 0.0001 and reference price 1.
QString description(const QString &symbol);
QString category(const QString &symbol);
int digits(const QString &symbol);
double spread(const QString &symbol);
double referencePrice(const QString &symbol);

} // namespace symbol_catalogue

} // namespace trading_sandbox
