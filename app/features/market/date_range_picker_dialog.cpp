#include "features/market/date_range_picker_dialog.h"

#include "l10n/s.h"
#include "ui/orvanta_theme.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QWidget *calendarColumn(const QString &title, QCalendarWidget *calendar, QWidget *parent) {
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *label = new QLabel(title, column);
    label->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 13px;")));
    layout->addWidget(label);
    layout->addWidget(calendar);
    return column;
}

} // namespace

DateRangePickerDialog::DateRangePickerDialog(QDate firstDay, QDate lastDay, QDate initialStart, QDate initialEnd,
                                             QWidget *parent)
    : QDialog(parent), _start(new QCalendarWidget(this)), _end(new QCalendarWidget(this)) {
    const S &s = S::of(parent ? parent : this);
    setObjectName(QStringLiteral("date_range_picker"));
    setWindowTitle(s.pickDateRange());
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QDialog#date_range_picker { background: @deskSurface; }"
        "QCalendarWidget QWidget { background: @deskRaised; color: @deskText; }"
        "QCalendarWidget QAbstractItemView:enabled { background: @deskSurface; color: @deskText;"
        " selection-background-color: @deskAccent; selection-color: @onPrimary; }"
        "QCalendarWidget QAbstractItemView:disabled { color: @deskTextGrey/0.4; }")));
    for (QCalendarWidget *calendar : {_start, _end}) {
        calendar->setDateRange(firstDay, lastDay);
        calendar->setGridVisible(false);
        calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        calendar->setFirstDayOfWeek(Qt::Monday);
        calendar->setLocale(parent ? parent->locale() : locale());
    }
    _start->setSelectedDate(initialStart);
    _end->setSelectedDate(initialEnd);
    // The last day is never before the first.
    connect(_start, &QCalendarWidget::selectionChanged, this, [this] {
        _end->setMinimumDate(_start->selectedDate());
    });
    _end->setMinimumDate(_start->selectedDate());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    auto *title = new QLabel(s.pickDateRange(), this);
    title->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 17px; font-weight: 700;")));
    layout->addWidget(title);
    auto *calendars = new QHBoxLayout;
    calendars->setSpacing(16);
    calendars->addWidget(calendarColumn(s.rangeFrom(), _start, this));
    calendars->addWidget(calendarColumn(s.rangeTo(), _end, this));
    layout->addLayout(calendars);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(s.cancel(), this);
    cancel->setObjectName(QStringLiteral("range_cancel"));
    cancel->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { color: @deskText; background: transparent; border: 1px solid @deskBorder;"
        " border-radius: 10px; padding: 8px 18px; }")));
    auto *apply = new QPushButton(s.applyFilters(), this);
    apply->setObjectName(QStringLiteral("range_apply"));
    apply->setDefault(true);
    apply->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { color: @onPrimary; background: @primary; border: none; border-radius: 10px;"
        " padding: 8px 18px; font-weight: 700; }")));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
}

QDate DateRangePickerDialog::start() const {
    return _start->selectedDate();
}

QDate DateRangePickerDialog::end() const {
    return _end->selectedDate();
}
