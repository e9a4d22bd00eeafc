#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The instruments that usually move with a currency, in display order.
struct InstrumentBundle {
    QStringList fx;
    QStringList indices;
    QStringList commodities;
};

// "GLOBAL", "DEFAULT" and nine currencies.
const QHash<QString, InstrumentBundle> &instrumentCatalog();

// Trimmed and upper-cased; empty gives "DEFAULT", "ALL" and "GLOBAL" give "GLOBAL". The result
// may have no catalogue entry.
QString normalizeCurrency(const QString &code);

// The bundle of a currency: its entry, else DEFAULT's.
const InstrumentBundle &instrumentsForCurrency(const QString &code);
