// The growth dashboard's rules: the counts' answer forms, distinct devices, premium statuses, the
// two series (the one-day range, a week opened in the afternoon, days without sign-ups, rows that
// do not parse), the texts of its figures and the geometry of its charts.
#include "features/admin/back_office.h"
#include "features/admin/ceo_dashboard_rules.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

using namespace ceo_dashboard;

namespace {

const QTimeZone warsaw("Europe/Warsaw");

QJsonObject signup(const char *createdAt, const QJsonValue &status = QJsonValue::Null) {
    return {{"id", "x"}, {"created_at", createdAt}, {"membership_status", status}};
}

QJsonValue parsed(const char *json) {
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().first();
}

} // namespace

TEST(CeoDashboardCounts, AnswerForms) {
    struct Case {
        const char *answer;
        Counts expected;
    };
    const Case cases[] = {
        {R"([{"anon_count": 4, "free_count": 3, "premium_count": 1, "total_count": 4}])", {4, 3, 1}},
        {R"([{"anon_count": 4.9, "free_count": null}, {"anon_count": 100}])", {4, 0, 0}},
        {R"([{"anon_count": null, "free_count": null, "premium_count": null, "total_count": 12}])", {0, 0, 0}},
        {"7", {0, 0, 0}},
        {"[]", {0, 0, 0}},
        {"null", {0, 0, 0}},
        {R"({"anon_count": 4})", {0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(countsFromAnswer(parsed(c.answer)), c.expected) << c.answer;
}

TEST(CeoDashboardCounts, AFieldOfAnotherTypeFailsTheLoad) {
    for (const char *answer : {R"([{"free_count": "3"}])", R"([{"premium_count": true}])"}) {
        try {
            countsFromAnswer(parsed(answer));
            ADD_FAILURE() << answer << " was accepted";
        } catch (const back_office::ScreenError &e) {
            EXPECT_TRUE(e.message().contains("is not a number")) << e.message().toStdString();
        }
    }
}

TEST(CeoDashboardCounts, DistinctDevicesAndPremiumStatuses) {
    const QList<QJsonObject> rows{{{"device_id", "phone-a"}},
                                  {{"device_id", "phone-a"}},
                                  {{"device_id", "tablet-b"}},
                                  {{"device_id", QJsonValue::Null}},
                                  {},
                                  {{"device_id", 7}}};
    EXPECT_EQ(distinctDevices(rows), 3);
    EXPECT_EQ(distinctDevices({}), 0);

    for (const char *premium : {"PREMIUM", "premium", "Premium", "ACTIVE", "active", "aCtIvE"})
        EXPECT_TRUE(isPremiumStatus(QString::fromLatin1(premium))) << premium;
    for (const QJsonValue &free : {QJsonValue("FREE"), QJsonValue("free"), QJsonValue("CANCELED"), QJsonValue(""),
                                   QJsonValue(QJsonValue::Null), QJsonValue(QJsonValue::Undefined), QJsonValue(1)})
        EXPECT_FALSE(isPremiumStatus(free)) << free.toVariant().toString().toStdString();
}

TEST(CeoDashboardSeries, TheOneDayRangeHoldsTheCurrentCounts) {
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), warsaw);
    const Series series = singleDaySeries(now, 10, 4);
    ASSERT_EQ(series.daily.size(), 1);
    EXPECT_EQ(series.daily.first(), (DailySignupData{now, 10, 4, 14}));
    ASSERT_EQ(series.growth.size(), 1);
    EXPECT_EQ(series.growth.first(), (UserGrowthData{0, 14, now}));
}

// Opened on 10 March at 15:00 in Warsaw (14:00 UTC): the window starts on 3 March at 15:00 and
// sends that instant in UTC. Sign-ups fall on their Warsaw date; today's are in no entry.
TEST(CeoDashboardSeries, AWeekOpenedInTheAfternoon) {
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), warsaw);
    EXPECT_EQ(utcFilterValue(windowStart(now, 7)), "2026-03-03T14:00:00.000Z");
    EXPECT_EQ(utcFilterValue(startOfDay(now, warsaw)), "2026-03-09T23:00:00.000Z");

    const QList<QJsonObject> rows{
        signup("2026-03-03T14:30:00Z", "FREE"),               // 3 March
        signup("2026-03-05T23:30:00+00:00", "premium"),       // 6 March in Warsaw, 5 March in UTC
        signup("2026-03-09T10:00:00.123456+00:00", "Active"), // 9 March
        signup("2026-03-09T23:15:00Z"),                       // 10 March in Warsaw: today
        signup("2026-03-10T09:00:00Z", "PREMIUM"),            // today
        signup("not a date", "PREMIUM"),                      // skipped, still counted
    };
    const Series series = buildSeries(rows, now, 7, 20, 5, warsaw);
    ASSERT_EQ(series.daily.size(), 7);
    struct Day {
        int day;
        int free;
        int premium;
        int total;
    };
    // Starting total: 20 + 5 - 6 rows read = 19.
    const Day expected[] = {{3, 1, 0, 20}, {4, 0, 0, 20}, {5, 0, 0, 20}, {6, 0, 1, 21},
                            {7, 0, 0, 21}, {8, 0, 0, 21}, {9, 0, 1, 22}};
    for (int i = 0; i < 7; ++i) {
        const DailySignupData &entry = series.daily.at(i);
        EXPECT_EQ(entry.date.toTimeZone(warsaw).date(), QDate(2026, 3, expected[i].day)) << i;
        EXPECT_EQ(entry.freeSignups, expected[i].free) << i;
        EXPECT_EQ(entry.premiumSignups, expected[i].premium) << i;
        EXPECT_EQ(entry.cumulativeTotal, expected[i].total) << i;
        EXPECT_EQ(series.growth.at(i), (UserGrowthData{i, expected[i].total, entry.date})) << i;
    }
    EXPECT_EQ(series.daily.last().cumulativeTotal, 25 - 2 - 1) << "free + premium less today's and the unparsable";
}

TEST(CeoDashboardSeries, RangesWithoutSignUpsAndAcrossTheClockChange) {
    // No rows: every entry has both counters 0 and the totals stay flat.
    const QDateTime now(QDate(2026, 3, 10), QTime(0, 30), warsaw);
    const Series empty = buildSeries({}, now, 30, 8, 2, warsaw);
    ASSERT_EQ(empty.daily.size(), 30);
    EXPECT_EQ(empty.daily.first().date.date(), QDate(2026, 2, 8));
    EXPECT_EQ(empty.daily.last().date.date(), QDate(2026, 3, 9));
    for (const DailySignupData &day : empty.daily)
        EXPECT_EQ(day, (DailySignupData{day.date, 0, 0, 10}));

    // A week that spans the spring clock change (29 March): the window starts at 23:30 on 24 March,
    // and every date from there to yesterday has its entry, 29 March included.
    const QDateTime after(QDate(2026, 4, 1), QTime(0, 30), warsaw);
    const Series week = buildSeries({signup("2026-03-29T00:30:00Z", "free")}, after, 7, 1, 0, warsaw);
    ASSERT_EQ(week.daily.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(week.daily.at(i).date.date(), QDate(2026, 3, 24).addDays(i));
    EXPECT_EQ(week.daily.at(5).freeSignups, 1);
    EXPECT_EQ(week.daily.at(4).cumulativeTotal, 0);
    EXPECT_EQ(week.daily.last().cumulativeTotal, 1);
}

TEST(CeoDashboardSeries, TimeStampForms) {
    // Opened on 10 March at 15:00 in Warsaw; 8 March runs from 7 March 23:00 to 8 March 23:00 UTC.
    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0), warsaw);
    const std::pair<const char *, bool> forms[] = {
        {"2026-03-08T12:00:00Z", true},
        {"2026-03-08T12:00:00.5z", true},
        {"2026-03-08 12:00:00.123456789+00:00", true},
        {"2026-03-08T14:00:00+02", true},
        {"2026-03-08T05:00:00-0500", true},
        {"2026-03-07T23:00:00Z", true},
        {"2026-03-08T22:59:59.999Z", true},
        {"2026-03-08T12:00:00", true}, // no zone: a UTC time, as the back end writes them
        {"2026-03-07T24:00:00Z", true},
        {"2026-03-07T22:59:59.999Z", false},
        {"2026-03-08T23:00:00Z", false},
        {"2026-02-30T12:00:00Z", false},
        {"2026-03-08T12:00:00+25:00", false},
        {"", false},
    };
    for (const auto &[form, counted] : forms) {
        const Series series = buildSeries({signup(form)}, now, 3, 1, 0, warsaw);
        ASSERT_EQ(series.daily.size(), 3);
        EXPECT_EQ(series.daily.at(1).freeSignups, counted ? 1 : 0) << form;
    }
}

TEST(CeoDashboardTexts, NumbersAndLabels) {
    const std::pair<qint64, const char *> axis[] = {{0, "0"},          {999, "999"},        {1000, "1.0K"},
                                                    {15320, "15.3K"},  {999999, "1000.0K"}, {1000000, "1.0M"},
                                                    {1234567, "1.2M"}, {-5, "-5"}};
    for (const auto &[n, text] : axis)
        EXPECT_EQ(formatNumber(n), text) << n;
    const std::pair<qint64, const char *> spaced[] = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {999999, "999 999"}, {1000000, "1 000 000"}, {1234567, "1 234 567"}};
    for (const auto &[n, text] : spaced)
        EXPECT_EQ(formatNumberWithSpaces(n), text) << n;
    const std::pair<int, const char *> labels[] = {{1, "Dziś"},      {3, "3 dni"},   {7, "7 dni"},
                                                   {14, "14 dni"},   {30, "30 dni"}, {90, "3 mies."},
                                                   {180, "6 mies."}, {365, "Rok"},   {45, "45 dni"}};
    for (const auto &[days, text] : labels)
        EXPECT_EQ(formatDaysLabel(days), QString::fromUtf8(text)) << days;
}

TEST(CeoDashboardTexts, Percentages) {
    // Free 3, premium 1 and 4 signed-out devices: a total of 8.
    struct Case {
        qint64 part;
        qint64 total;
        int decimals;
        const char *expected;
    };
    const Case cases[] = {
        {3, 4, 0, "75"},   {1, 4, 0, "25"},    {3, 4, 1, "75.0"},  {1, 4, 1, "25.0"},  {3, 8, 1, "37.5"},
        {1, 8, 1, "12.5"}, {1, 8, 2, "12.50"}, {0, 0, 1, "empty"}, {5, 0, 2, "empty"}, {2, 3, 1, "66.7"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(percentage(c.part, c.total, c.decimals, "empty"), c.expected) << c.part << "/" << c.total;

    EXPECT_EQ(averageSignups({}), "0.0");
    const QList<DailySignupData> days{{{}, 1, 0, 0}, {{}, 0, 0, 0}, {{}, 2, 1, 0}};
    EXPECT_EQ(averageSignups(days), "1.3");
    EXPECT_EQ(signupsOf(days), 4);
}

TEST(CeoDashboardCharts, Geometry) {
    const std::tuple<int, int, int, int, bool> cases[] = {
        // entries, bar width, daily label step, growth label step, dots
        {1, 8, 1, 1, true},     {7, 8, 1, 1, true},      {14, 8, 1, 1, true},     {15, 8, 2, 3, false},
        {30, 8, 2, 5, false},   {31, 5, 5, 5, false},    {60, 5, 9, 9, false},    {61, 3, 9, 9, false},
        {90, 3, 13, 13, false}, {180, 3, 26, 26, false}, {365, 3, 53, 53, false},
    };
    for (const auto &[entries, width, dailyStep, growthStep, dots] : cases) {
        EXPECT_EQ(barWidth(entries), width) << entries;
        EXPECT_EQ(dailyLabelStep(entries), dailyStep) << entries;
        EXPECT_EQ(growthLabelStep(entries), growthStep) << entries;
        EXPECT_EQ(showsDots(entries), dots) << entries;
    }
}

TEST(CeoDashboardCharts, AxesAndTooltips) {
    const auto growth = [](std::initializer_list<int> totals) {
        QList<UserGrowthData> points;
        for (int total : totals)
            points.append({int(points.size()), total, {}});
        return points;
    };
    EXPECT_EQ(calculateInterval({}), 10);
    EXPECT_EQ(calculateInterval(growth({42, 42, 42})), 10);
    EXPECT_EQ(calculateInterval(growth({100, 137, 120})), 8);
    EXPECT_EQ(calculateInterval(growth({0, 5})), 1);

    EXPECT_DOUBLE_EQ(dailyAxisTop({}), 1);
    EXPECT_DOUBLE_EQ(dailyAxisTop({{{}, 0, 0, 0}, {{}, 0, 0, 0}}), 1) << "no sign-ups: the axis ends at 1";
    EXPECT_DOUBLE_EQ(dailyAxisTop({{{}, 3, 2, 0}, {{}, 1, 0, 0}}), 6);

    // Month names are Polish like the rest of the screen, whatever the language.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English));
    const QDateTime day(QDate(2026, 11, 27), QTime(0, 0), warsaw);
    EXPECT_EQ(growthTooltipDate(day), "27 lis 2026");
    EXPECT_EQ(dailyTooltipDate(day), "27 lis");
    QLocale::setDefault(before);
}

// The value axis starts where counts can: never below 0, also for a flat series.
TEST(CeoDashboardCharts, TheGrowthAxisNeverGoesBelowZero) {
    const auto growth = [](std::initializer_list<int> totals) {
        QList<UserGrowthData> points;
        for (int total : totals)
            points.append({int(points.size()), total, {}});
        return points;
    };
    const struct {
        QList<UserGrowthData> series;
        double low, high;
    } cases[] = {
        {growth({0, 0, 0}), 0, 10},      // a flat series at 0: not -10 to 10
        {growth({5, 5, 5}), 0, 10},      // flat, near 0
        {growth({68, 68}), 60, 70},      // flat, away from 0
        {growth({3, 20, 45}), 0, 45},    // step 9
        {growth({100, 137, 120}), 96, 144}, // step 8
        {growth({-4, 2}), 0, 2},         // a running total below 0 stays off the axis
    };
    for (const auto &c : cases) {
        const auto [low, high] = growthAxisRange(c.series, calculateInterval(c.series));
        EXPECT_DOUBLE_EQ(low, c.low) << c.series.first().runningTotal;
        EXPECT_DOUBLE_EQ(high, c.high) << c.series.first().runningTotal;
    }
}

// Each period in plain Polish, and each share says what it counts.
TEST(CeoDashboardTexts, PeriodsAndWhatEachShareCounts) {
    const std::tuple<int, const char *, const char *> periods[] = {
        {3, "Ostatnie 3 dni", "w ostatnie 3 dni"},
        {30, "Ostatnie 30 dni", "w ostatnie 30 dni"},
        {90, "Ostatnie 3 mies.", "w ostatnie 3 mies."},
        {365, "Ostatni rok", "w ostatnim roku"},
    };
    for (const auto &[days, last, within] : periods) {
        EXPECT_EQ(lastPeriodText(days), QString::fromUtf8(last)) << days;
        EXPECT_EQ(withinPeriodText(days), QString::fromUtf8(within)) << days;
    }
    EXPECT_EQ(cardSharesNote(73), QStringLiteral("% kart: udział we wszystkich 73 użytkownikach, z niezalogowanymi"));
    EXPECT_EQ(ringSharesNote(68), QStringLiteral("Udział wśród 68 kont FREE i PREMIUM, bez niezalogowanych"));
}
