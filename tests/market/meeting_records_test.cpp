// The daily overview's language and list rules, the rate-decision odds' cleaning and decision
// time, and the scheduled meeting record: defaults, audience, countdown text, slot and "today".

#include "features/market/daily_overview.h"
#include "features/market/fed_watch_data.h"
#include "features/market/scheduled_event.h"

#include "timezone_test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>

using timezone_testing::reading;
using timezone_testing::TimezoneTest;
using timezone_testing::utc;

namespace {

QJsonObject json(const char *text) {
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

// --- daily overview --------------------------------------------------------------------------

TEST(DailyOverview, OnlyExactlyEnReadsEnglishAndNeverFallsBackToPolish) {
    const QJsonObject row = json(R"({"date": "2025-06-18",
        "macro_data": ["pl macro"], "market_analysis": ["pl analysis"], "general_context": ["pl context"],
        "macro_data_en": ["en macro", "", null], "market_analysis_en": [], "general_context_en": null})");
    struct Case {
        const char *language;
        QStringList macro;
        QStringList analysis;
        QStringList context;
    } cases[] = {
        {"en", {"en macro"}, {}, {}}, // the empty text and the absent element go; no Polish fallback
        {"pl", {"pl macro"}, {"pl analysis"}, {"pl context"}},
        {"EN", {"pl macro"}, {"pl analysis"}, {"pl context"}},
        {"de", {"pl macro"}, {"pl analysis"}, {"pl context"}},
    };
    for (const Case &c : cases) {
        const DailyOverview overview = DailyOverview::fromMap(row, QString::fromLatin1(c.language));
        EXPECT_EQ(overview.macroData, c.macro) << c.language;
        EXPECT_EQ(overview.marketAnalysis, c.analysis) << c.language;
        EXPECT_EQ(overview.generalContext, c.context) << c.language;
    }
}

TEST(DailyOverview, ListsTakeEveryElementsTextFormAndNothingElse) {
    struct Case {
        const char *column;
        QStringList lines;
    } cases[] = {
        {R"(["a", 2.5, 3, true, "   "])", {"a", "2.5", "3", "true", "   "}}, // blank-only lines stay
        {R"("one line")", {}},
        {R"(42)", {}},
        {R"({"a": 1})", {}},
    };
    for (const Case &c : cases) {
        QJsonObject row{{"date", "2025-06-18"}};
        row.insert("macro_data", QJsonDocument::fromJson(QByteArray("[") + c.column + "]").array().first());
        EXPECT_EQ(DailyOverview::fromMap(row, "pl").macroData, c.lines) << c.column;
    }
}

TEST(DailyOverview, ARowWithoutAReadableDateFails) {
    for (const char *row : {R"({"date": "18.06.2025"})", R"({"date": 20250618})", R"({"macro_data": []})"})
        EXPECT_THROW(DailyOverview::fromMap(json(row), "pl"), std::invalid_argument) << row;
    EXPECT_NO_THROW(DailyOverview::fromMap(json(R"({"date": "2025-06-18T00:00:00Z"})"), "pl"));
}

// --- rate-decision odds ----------------------------------------------------------------------

TEST(FedWatchData, RangesUnderOnePercentGoAndOthersAreRescaledOnlyOutsideNinetyNineToHundredOne) {
    struct Case {
        QList<double> given;
        QList<double> expected; // most likely first
    } cases[] = {
        {{0.4, 2.6, 95.0}, {95.0 / 97.6 * 100, 2.6 / 97.6 * 100}}, // 97.34, 2.66
        {{40.5, 60.0}, {60.0, 40.5}},                               // 100.5 stays
        {{55, 55}, {50, 50}},
        {{60, 39}, {60, 39}}, // exactly 99 stays
        {{0.5, 0.9}, {}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        QJsonArray ranges;
        for (int i = 0; i < c.given.size(); ++i)
            ranges.append(QJsonObject{{"target_rate", QStringLiteral("r%1").arg(i)}, {"probability_now", c.given[i]}});
        const FedWatchData data = FedWatchData::fromJson(
            QJsonObject{{"id", 1}, {"meeting_date", "2025-06-18"}, {"target_rate_probabilities", ranges}});
        ASSERT_EQ(data.targetRateProbabilities.size(), c.expected.size());
        for (int i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(data.targetRateProbabilities[i].probabilityNow, c.expected[i], 1e-9) << i;
    }
    const FedWatchData rescaled = FedWatchData::fromJson(json(R"({"id": 1, "meeting_date": "2025-06-18",
        "target_rate_probabilities": [{"target_rate": "a", "probability_now": 2.6},
                                      {"target_rate": "b", "probability_now": 95.0}, {"target_rate": "c"}]})"));
    EXPECT_EQ(rescaled.targetRateProbabilities.first().targetRate, "b");
    EXPECT_EQ(rescaled.targetRateProbabilities.size(), 2) << "an absent chance reads as 0 and goes";
}

TEST(FedWatchData, ReadsChancesAsNumbersOrNoneAndRejectsColumnsOfTheWrongKind) {
    const FedWatchData data = FedWatchData::fromJson(json(R"({"id": 7, "meeting_date": "2025-06-18",
        "ease_probability": 25, "hike_probability": null, "current_rate": "4.25-4.50",
        "last_updated": "2025-06-01T12:00:00+00:00", "target_rate_probabilities": "none"})"));
    EXPECT_EQ(data.easeProbability, 25.0);
    EXPECT_EQ(data.noChangeProbability, std::nullopt);
    EXPECT_EQ(data.hikeProbability, std::nullopt);
    EXPECT_EQ(data.currentRate, "4.25-4.50");
    ASSERT_TRUE(data.lastUpdated);
    EXPECT_EQ(data.lastUpdated->toUTC(), utc("2025-06-01T12:00:00Z"));
    EXPECT_TRUE(data.targetRateProbabilities.isEmpty());

    for (const char *row : {
             R"({"meeting_date": "2025-06-18"})",
             R"({"id": "7", "meeting_date": "2025-06-18"})",
             R"({"id": 7.5, "meeting_date": "2025-06-18"})",
             R"({"id": 7, "meeting_date": "June"})",
             R"({"id": 7, "meeting_date": "2025-06-18", "ease_probability": "25"})",
             R"({"id": 7, "meeting_date": "2025-06-18", "last_updated": "yesterday"})",
             R"({"id": 7, "meeting_date": "2025-06-18", "current_rate": 4.5})",
             R"({"id": 7, "meeting_date": "2025-06-18", "target_rate_probabilities": [1]})",
             R"({"id": 7, "meeting_date": "2025-06-18", "target_rate_probabilities": [{"target_rate": 4}]})",
             R"({"id": 7, "meeting_date": "2025-06-18",
                 "target_rate_probabilities": [{"target_rate": "a", "probability_now": "5"}]})",
         })
        EXPECT_THROW(FedWatchData::fromJson(json(row)), std::invalid_argument) << row;
}

class FedWatchDecisionTime : public TimezoneTest {};

TEST_F(FedWatchDecisionTime, TheDecisionAtEightInWarsawReadsOnTheUsersClock) {
    initialize();
    const FedWatchData data = FedWatchData::fromJson(json(R"({"id": 1, "meeting_date": "2025-06-18"})"));
    EXPECT_EQ(reading(data.meetingDateTimePolish()), "2025-06-18 20:00:00");
    struct Case {
        const char *zone;
        const char *reading;
    } cases[] = {
        {"America/New_York", "2025-06-18 14:00:00"}, // summer time on both sides
        {"Europe/Warsaw", "2025-06-18 20:00:00"},
        {"Asia/Tokyo", "2025-06-19 03:00:00"},
    };
    for (const Case &c : cases) {
        timezone_testing::select(QString::fromLatin1(c.zone));
        EXPECT_EQ(reading(data.meetingDateTimeUserTimezone()), c.reading) << c.zone;
    }
    // A winter meeting: Warsaw is six hours ahead of New York then.
    timezone_testing::select(QStringLiteral("America/New_York"));
    const FedWatchData winter = FedWatchData::fromJson(json(R"({"id": 1, "meeting_date": "2025-01-29"})"));
    EXPECT_EQ(reading(winter.meetingDateTimeUserTimezone()), "2025-01-29 14:00:00");
}

// --- scheduled meetings ----------------------------------------------------------------------

TEST(ScheduledEvent, ARowWithOnlyIdAndStartTakesTheDefaults) {
    const ScheduledEvent event = ScheduledEvent::fromMap(json(R"({"id": "e1", "scheduled_at": "2025-06-18T18:00:00Z"})"));
    EXPECT_EQ(event.title, "Spotkanie");
    EXPECT_EQ(event.eventType, "zoom");
    EXPECT_EQ(event.durationMinutes, 60);
    EXPECT_EQ(event.unlockMinutesBefore, 15);
    EXPECT_EQ(event.targetAudience, QStringList({"ANON", "FREE", "PREMIUM"}));
    EXPECT_FALSE(event.isLiveNow);
    EXPECT_FALSE(event.isLinkActive);
    EXPECT_FALSE(event.hasMeetingLink);
    EXPECT_EQ(event.timeUntilStartFormatted(), "");
    EXPECT_EQ(event.scheduledAt, utc("2025-06-18T18:00:00Z"));
    EXPECT_EQ(event.toString(),
              "ScheduledEvent(id: e1, title: Spotkanie, scheduledAt: 2025-06-18T18:00:00.000Z, isLiveNow: false)");
}

TEST(ScheduledEvent, RowsOfTheWrongShapeFail) {
    for (const char *row : {
             R"({"scheduled_at": "2025-06-18T18:00:00Z"})",
             R"({"id": "e1"})",
             R"({"id": "e1", "scheduled_at": "tomorrow"})",
             R"({"id": "e1", "scheduled_at": "2025-06-18T18:00:00Z", "title": 5})",
             R"({"id": "e1", "scheduled_at": "2025-06-18T18:00:00Z", "duration_minutes": "60"})",
             R"({"id": "e1", "scheduled_at": "2025-06-18T18:00:00Z", "is_live_now": 1})",
         })
        EXPECT_THROW(ScheduledEvent::fromMap(json(row)), std::invalid_argument) << row;
}

TEST(ScheduledEvent, AStoredAudienceNamesItsLevelAndEveryLevelAboveIt) {
    const QStringList all{"ANON", "FREE", "PREMIUM"};
    struct Case {
        const char *stored;
        QStringList audience;
    } cases[] = {
        {"null", all},
        {R"("all")", all},
        {R"("Premium")", {"PREMIUM"}},
        {R"("FREE")", {"FREE", "PREMIUM"}},
        {R"("anon")", all},
        {R"("vip")", all},
        {R"(["free", "Premium"])", {"FREE", "PREMIUM"}}, // a list is not expanded
        {R"([])", {}},
    };
    for (const Case &c : cases) {
        const QJsonValue stored = QJsonDocument::fromJson(QByteArray("[") + c.stored + "]").array().first();
        EXPECT_EQ(ScheduledEvent::_parseTargetAudience(stored), c.audience) << c.stored;
    }
}

TEST(ScheduledEvent, TypeNamesAndIconsGoByTheLowerCasedType) {
    struct Case {
        const char *type;
        const char *name;
        const char *icon;
    } cases[] = {{"ZOOM", "Zoom Meeting", "📹"}, {"meet", "Google Meet", "🎥"}, {"Live", "Live Session", "🔴"},
                 {"webinar", "Webinar", "🎓"},   {"teams", "Spotkanie", "📅"}};
    for (const Case &c : cases) {
        ScheduledEvent event;
        event.eventType = QString::fromLatin1(c.type);
        EXPECT_EQ(event.eventTypeName(), QString::fromUtf8(c.name)) << c.type;
        EXPECT_EQ(event.eventTypeIcon(), QString::fromUtf8(c.icon)) << c.type;
    }
}

class ScheduledEventClock : public TimezoneTest {
protected:
    ScheduledEvent startingAt(const char *iso, int duration = 60) {
        ScheduledEvent event;
        event.id = "e1";
        event.scheduledAt = utc(iso);
        event.durationMinutes = duration;
        return event;
    }
};

TEST_F(ScheduledEventClock, TheCountdownTextByMinutesToTheStart) {
    setClock("2025-06-18T17:00:00Z"); // an hour before the start
    ScheduledEvent event = startingAt("2025-06-18T18:00:00Z");
    struct Case {
        int minutes;
        const char *text;
    } cases[] = {{59, "za 59 min"},       {60, "za 1h"},  {61, "za 1h 1min"}, {1439, "za 23h 59min"},
                 {1440, "za 1d"},         {1500, "za 1d 1h"}, {0, "Już trwa"}, {-5, "Już trwa"}};
    for (const Case &c : cases) {
        event.minutesUntilStart = c.minutes;
        EXPECT_EQ(event.timeUntilStartFormatted(), QString::fromUtf8(c.text)) << c.minutes;
    }
    event.minutesUntilStart = 0;
    event.isLiveNow = true;
    EXPECT_EQ(event.timeUntilStartFormatted(), "🔴 LIVE") << "the live flag";
    event.isLiveNow = false;
    setClock("2025-06-18T18:01:00Z");
    EXPECT_EQ(event.timeUntilStartFormatted(), "🔴 LIVE") << "inside the slot";
    setClock("2025-06-18T20:00:00Z");
    EXPECT_EQ(event.timeUntilStartFormatted(), "Już trwa") << "after the slot";
}

TEST_F(ScheduledEventClock, TheSlotExcludesBothEnds) {
    const ScheduledEvent event = startingAt("2025-06-18T18:00:00Z", 60);
    struct Case {
        const char *now;
        bool happening;
        bool ended;
    } cases[] = {
        {"2025-06-18T17:59:59Z", false, false}, {"2025-06-18T18:00:00Z", false, false},
        {"2025-06-18T18:00:01Z", true, false},  {"2025-06-18T18:59:59Z", true, false},
        {"2025-06-18T19:00:00Z", false, false}, {"2025-06-18T19:00:01Z", false, true},
    };
    for (const Case &c : cases) {
        setClock(c.now);
        EXPECT_EQ(event.isHappening(), c.happening) << c.now;
        EXPECT_EQ(event.hasEnded(), c.ended) << c.now;
    }
}

// The start is a true instant: "today" is the user's date, not the UTC one.
TEST_F(ScheduledEventClock, TodayIsTheDateOnTheUsersClock) {
    initialize();
    timezone_testing::select(QStringLiteral("Asia/Tokyo"));
    const ScheduledEvent event = startingAt("2025-06-18T16:00:00Z"); // 01:00 on the 19th in Tokyo
    setClock("2025-06-18T10:00:00Z");                                 // 19:00 on the 18th in Tokyo
    EXPECT_FALSE(event.isToday());
    setClock("2025-06-18T15:30:00Z"); // 00:30 on the 19th in Tokyo
    EXPECT_TRUE(event.isToday());
}

// --- demo data -------------------------------------------------------------------------------

// The demo's newest odds add up and agree with themselves, and the newsroom's Fed decision gives the
// rate those odds start from.
TEST(DemoOdds, TheNewestSnapshotAndTheNewsroomTellOneStory) {
    const QString root = qEnvironmentVariable("ORVANTA_SOURCE_DIR");
    ASSERT_FALSE(root.isEmpty());
    const auto read = [&](const char *path) {
        QFile file(root + QLatin1String(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return QString::fromUtf8(file.readAll());
    };
    const QString odds = read("/backend/seed/each_run/240_demo_overview_and_meetings.sql");
    // Each snapshot: (meeting, ease, no change, hike, 'current', 'targets', ...); the newest is the last.
    static const QRegularExpression snapshot(
        QStringLiteral(R"(\(current_date \+ 21, ([\d.]+), ([\d.]+), ([\d.]+), '([\d.]+)-([\d.]+)',\s*'(\[[^']*\])')"));
    QRegularExpressionMatch newest;
    for (const QRegularExpressionMatch &m : snapshot.globalMatch(odds))
        newest = m;
    ASSERT_TRUE(newest.hasMatch());
    const double ease = newest.captured(1).toDouble(), hold = newest.captured(2).toDouble(),
                 hike = newest.captured(3).toDouble();
    const double low = newest.captured(4).toDouble(), high = newest.captured(5).toDouble();
    EXPECT_NEAR(ease + hold + hike, 100, 0.05);
    double below = 0, at = 0, above = 0;
    for (const QJsonValue &target : QJsonDocument::fromJson(newest.captured(6).toUtf8()).array()) {
        const QStringList range = target[QStringLiteral("target_rate")].toString().split(u'-');
        const double p = target[QStringLiteral("probability_now")].toDouble();
        if (range.value(1).toDouble() <= low)
            below += p;
        else if (range.value(0).toDouble() >= high)
            above += p;
        else
            at += p;
    }
    EXPECT_NEAR(below, ease, 0.05) << "a cut is the targets below the current range";
    EXPECT_NEAR(at, hold, 0.05);
    EXPECT_NEAR(above, hike, 0.05) << "a hike is the targets above it";

    const QString news = read("/backend/seed/230_demo_news.sql");
    static const QRegularExpression fed(
        QStringLiteral(R"('Fed holds rates steady[^']*'.*?'([^']*)',\s*'([^']*)',\s*'([^']*)'\))"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch decision = fed.match(news);
    ASSERT_TRUE(decision.hasMatch());
    const QString rate = newest.captured(4) + u'-' + newest.captured(5) + u'%';
    EXPECT_EQ(decision.captured(1), rate) << "the rate held is the odds' current one";
    EXPECT_EQ(decision.captured(2), rate);
    EXPECT_EQ(decision.captured(3), rate);
}
