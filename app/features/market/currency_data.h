#pragma once

#include <QList>
#include <QString>

class QWidget;

// The three groups of the filters screen's currency list, in the order it shows them.
enum class CurrencyGroup { majors, commodity, others };

// One currency the calendar's filters offer: its code, flag, symbol and group.
struct CurrencyData {
    QString code;
    QString flag;
    QString symbol;
    CurrencyGroup group;

    // The nine offered currencies, in their fixed order.
    static const QList<CurrencyData> &table();
    static const CurrencyData *find(const QString &code);
    // The currency's name in the widget's language; the code itself outside the table.
    static QString getDescription(const QString &code, const QWidget *context);
    QString getDescription(const QWidget *context) const { return getDescription(code, context); }
    static QString groupTitle(CurrencyGroup group, const QWidget *context);
};
