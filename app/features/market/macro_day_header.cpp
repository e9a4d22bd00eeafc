#include "features/market/macro_day_header.h"

#include "services/timezone_service.h"
#include "ui/orvanta_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

QDate dayOf(const QDateTime &day) {
    return day.timeSpec() == Qt::LocalTime ? day.date() : TimezoneService::toUserTimezone(day).date();
}

} // namespace

MacroDayHeader::MacroDayHeader(const QDateTime &day, int count, QWidget *parent)
    : QFrame(parent), _day(day), _count(count) {
    setObjectName(QStringLiteral("macro_day_header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 14, 4, 8);
    row->setSpacing(0);
    _weekday = new QLabel(this);
    _weekday->setTextFormat(Qt::PlainText);
    _weekday->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 15px; font-weight: 700;")));
    _date = new QLabel(this);
    _date->setTextFormat(Qt::PlainText);
    _date->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 15px;")));
    row->addWidget(_weekday);
    row->addWidget(_date);
    row->addStretch();
    auto *pill = new QLabel(QString::number(count), this);
    pill->setObjectName(QStringLiteral("day_count"));
    pill->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "color: @deskAccent; font-size: 12px; font-weight: 700; background: @deskAccent/0.15;"
        " border-radius: 10px; padding: 2px 10px;")));
    row->addWidget(pill);
    refreshTexts();
}

QString MacroDayHeader::weekday(const QDateTime &day, const QLocale &locale) {
    return locale.toString(dayOf(day), QStringLiteral("dddd"));
}

QString MacroDayHeader::date(const QDateTime &day, const QLocale &locale) {
    // QLocale gives the month's format form here: the Polish genitive ("marca").
    return locale.toString(dayOf(day), QStringLiteral("d MMMM yyyy"));
}

QString MacroDayHeader::weekdayText() const {
    return _weekday->text();
}

QString MacroDayHeader::dateText() const {
    return _date->text();
}

void MacroDayHeader::refreshTexts() {
    _weekday->setText(weekday(_day, locale()) + QStringLiteral(", "));
    _date->setText(date(_day, locale()));
}

void MacroDayHeader::changeEvent(QEvent *event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        refreshTexts();
}
