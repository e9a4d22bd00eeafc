#pragma once

#include <QDateTime>
#include <QFrame>

class QLabel;

// The line above one day of the calendar's week and range lists: the weekday and the date in the
// app's language ("czwartek, 14 marca 2024") and the day's number of events.
class MacroDayHeader final : public QFrame {
    Q_OBJECT
public:
    MacroDayHeader(const QDateTime &day, int count, QWidget *parent = nullptr);

    QString weekdayText() const;
    QString dateText() const;
    int count() const { return _count; }

    // The weekday in full and the date as "d MMMM yyyy" (a Polish month in the genitive). A day
    // that carries a zone is first brought to the user's; the calendar's day keys never do.
    static QString weekday(const QDateTime &day, const QLocale &locale);
    static QString date(const QDateTime &day, const QLocale &locale);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshTexts();

    QDateTime _day;
    int _count;
    QLabel *_weekday;
    QLabel *_date;
};
