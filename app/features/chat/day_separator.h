#pragma once

#include <QString>
#include <QWidget>

// The row between two days of a message list: the day's label between two lines that fade out
// towards the sides, with 20 px of space above and below.
class DaySeparator final : public QWidget {
public:
    DaySeparator(const QString &label, QWidget *parent = nullptr);
};
