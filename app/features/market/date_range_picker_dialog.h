#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

// The calendar's range picker: a first and a last day between two limits, in the dark look.
class DateRangePickerDialog final : public QDialog {
    Q_OBJECT
public:
    DateRangePickerDialog(QDate firstDay, QDate lastDay, QDate initialStart, QDate initialEnd,
                          QWidget *parent = nullptr);

    QDate start() const;
    QDate end() const;
    QCalendarWidget *startCalendar() const { return _start; }
    QCalendarWidget *endCalendar() const { return _end; }

private:
    QCalendarWidget *_start;
    QCalendarWidget *_end;
};
