#pragma once

#include <utility>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QTimeZone>

// What the growth dashboard computes from the back end's answers, kept free of widgets: the counts,
// the devices seen today, the two series, the texts of its figures and the geometry of its charts.
namespace ceo_dashboard {

// One day of the daily series: its date (only the calendar date is shown), the sign-ups of that
// day and the running total of accounts at its end.
struct DailySignupData {
    QDateTime date;
    int freeSignups = 0;
    int premiumSignups = 0;
    int cumulativeTotal = 0;
    bool operator==(const DailySignupData &) const = default;
};

// One point of the growth line.
struct UserGrowthData {
    int dayIndex = 0;
    int runningTotal = 0;
    QDateTime date;
    bool operator==(const UserGrowthData &) const = default;
};

struct Series {
    QList<DailySignupData> daily;
    QList<UserGrowthData> growth;
};

struct Counts {
    int anon = 0;
    int free = 0;
    int premium = 0;
    bool operator==(const Counts &) const = default;
};

// The counts of get_total_users_count's first row: a real number cut towards zero, a missing or
// null field 0. An answer that is not a non-empty list gives all three 0; a field of any other
// type throws ScreenError.
Counts countsFromAnswer(const QJsonValue &answer);

// The number of distinct non-null `device_id`s among the rows.
int distinctDevices(const QList<QJsonObject> &rows);

// A stored membership status that counts as premium: PREMIUM or ACTIVE in any letter case.
bool isPremiumStatus(const QJsonValue &status);

// The instant `days` whole 24-hour periods before `now`.
QDateTime windowStart(const QDateTime &now, int days);
// The local midnight that began the day of `now` in `zone`.
QDateTime startOfDay(const QDateTime &now, const QTimeZone &zone);
// An instant as the filters send it: UTC, milliseconds and "Z".
QString utcFilterValue(const QDateTime &instant);

// The one-day range: one entry holding the current counts.
Series singleDaySeries(const QDateTime &now, int free, int premium);
// The series of a range of `days` (more than one) from the sign-up rows read since the window
// start. Each sign-up is bucketed by its calendar date in `zone`; the entries run from the window
// start's date to yesterday's, today's sign-ups in none of them. The running total starts at
// free + premium less every row read, an unparsable one included.
Series buildSeries(const QList<QJsonObject> &rows, const QDateTime &now, int days, int free, int premium,
                   const QTimeZone &zone);

// Texts.
QString formatDaysLabel(int days);
// The growth chart's subtitle for a range of more than a day: "Ostatnie 30 dni", "Ostatni rok".
QString lastPeriodText(int days);
// The hero card's period: "w ostatnie 30 dni", "w ostatnim roku".
QString withinPeriodText(int days);
// What the two kinds of share count: the cards' shares are of every user (signed-out devices
// included), the ring's of the accounts alone.
QString cardSharesNote(qint64 total);
QString ringSharesNote(qint64 accounts);
QString formatNumber(qint64 n);
QString formatNumberWithSpaces(qint64 n);
// part / total × 100 with `decimals` decimals; `whenEmpty` when the total is below 1.
QString percentage(qint64 part, qint64 total, int decimals, const QString &whenEmpty);
// The average free + premium sign-ups per entry, one decimal; "0.0" for no entries.
QString averageSignups(const QList<DailySignupData> &daily);
int signupsOf(const QList<DailySignupData> &daily);

// Chart geometry.
int barWidth(int entries);
// Daily chart: labels under entries whose position is a multiple of this.
int dailyLabelStep(int entries);
// Growth chart: the same for its points.
int growthLabelStep(int points);
bool showsDots(int points);
// The growth chart's grid step.
double calculateInterval(const QList<UserGrowthData> &growth);
// The growth chart's value axis, whole grid steps around the series; never below 0, as no count is.
std::pair<double, double> growthAxisRange(const QList<UserGrowthData> &growth, double interval);
// The daily chart's value axis top: 1.2 × the largest day, 1 when no day has sign-ups.
double dailyAxisTop(const QList<DailySignupData> &daily);

// Tooltip lines; month names are Polish abbreviations, as every other text of the screen is Polish.
QString growthTooltipDate(const QDateTime &date);
QString dailyTooltipDate(const QDateTime &date);

} // namespace ceo_dashboard
