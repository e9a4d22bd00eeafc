// The journal's records: the time value both keep, the strict entry read and its round trip
// through the cache form, the lenient update read and the texts both show.

#include "core/iso_timestamp.h"
#include "features/journal/position_update.h"
#include "features/journal/trading_journal_entry.h"

#include "timezone_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using timezone_testing::DeviceZone;
using timezone_testing::TimezoneTest;

namespace {

// Feeds small JSON rows and time texts to the journal's record types and compares the fields,
// written forms and display texts that come out. Most rows start from one valid minimal row and
// change a key or two, so a failure points at that change. Case tables run in loops, with a trace
// naming the input where the input alone would not show in the failure. The last two tests use a
// fixture with a settable clock and a selectable zone, because there the result depends on the
// current time or on the chosen zone.
QJsonObject parseObject(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A row as the back end sends it, with only the required keys.
QJsonObject minimalRow() {
    return QJsonObject{{"user_id", "u1"},
                       {"trade_date", "2025-05-03"},
                       {"instrument", "EURUSD"},
                       {"position_size", 1},
                       {"setup_description", "Breakout"},
                       {"created_at", "2025-05-03T08:05:00.123456+00:00"},
                       {"updated_at", "2025-05-03T09:00:00+00:00"}};
}

// Goes through fromJson so that the other fields hold valid values, then overwrites the two
// results directly. An argument left out stays nullopt, which the display methods must tell apart
// from zero.
TradingJournalEntry withPnl(std::optional<double> pnl, std::optional<double> pips = std::nullopt) {
    TradingJournalEntry e = TradingJournalEntry::fromJson(minimalRow());
    e.netPnl = pnl;
    e.resultPips = pips;
    return e;
}

} // namespace

TEST(IsoTimestamp, ReadsInstantsAndWallClocksToTheMicrosecond) {
    // The zoneless mode matters for texts without a zone designator; a Z or an offset in the text
    // decides by itself.
    struct Case {
        const char *text;
        ZonelessTime zoneless;
        const char *written; // nullptr: unreadable
    };
    // Offsets are folded into UTC and may move the day: 01:30 at +02:00 becomes 23:30Z on the day
    // before, and 23:00 at -0130 becomes 00:30Z in the next year. A seventh fraction digit is cut,
    // not rounded, so .1234567 gives .123456. 24:00 is midnight of the following day. The written
    // form has three fraction digits when the value is whole milliseconds and six otherwise.
    const Case cases[] = {
        {"2025-05-03", ZonelessTime::Local, "2025-05-03T00:00:00.000"},
        {"2025-05-03T10:00:00.123456Z", ZonelessTime::Local, "2025-05-03T10:00:00.123456Z"},
        {"2025-05-03 10:00:00.5", ZonelessTime::Local, "2025-05-03T10:00:00.500"},
        {"2025-05-03T10:00:00.000001", ZonelessTime::Utc, "2025-05-03T10:00:00.000001Z"},
        {"2025-05-03T01:30:00+02:00", ZonelessTime::Local, "2025-05-02T23:30:00.000Z"},
        {"2025-12-31T23:00:00-0130", ZonelessTime::Local, "2026-01-01T00:30:00.000Z"},
        {"2025-05-03T10:00:00.1234567Z", ZonelessTime::Local, "2025-05-03T10:00:00.123456Z"},
        {"2025-05-03T24:00", ZonelessTime::Local, "2025-05-04T00:00:00.000"},
        {"2025-02-29", ZonelessTime::Local, nullptr},
        {"2025-05-03T25:00", ZonelessTime::Local, nullptr},
        {"2025-05-03T10:00+25:00", ZonelessTime::Local, nullptr},
        {"03.05.2025", ZonelessTime::Local, nullptr},
        {"", ZonelessTime::Local, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = IsoTimestamp::parse(QString::fromLatin1(c.text), c.zoneless);
        // Being fatal, this ends the test on a mismatch, so the lines below never build an
        // expected text from a null pointer.
        ASSERT_EQ(parsed.has_value(), c.written != nullptr);
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->toString(), QString::fromLatin1(c.written));
        // The same mode has to be passed again: a local wall clock is written without a
        // designator, and reading it back as UTC would give a different value.
        EXPECT_EQ(IsoTimestamp::parse(parsed->toString(), c.zoneless), parsed) << "written form reads back";
    }
}

TEST(IsoTimestamp, AWallClockIsNotTheSameValueAsTheInstantWithItsFields) {
    const auto local = IsoTimestamp::parse("2025-05-03T10:00:00", ZonelessTime::Local);
    const auto utc = IsoTimestamp::parse("2025-05-03T10:00:00Z", ZonelessTime::Local);
    EXPECT_NE(local, utc);
    // With the device on UTC, 10:00 local time and 10:00Z are the same instant. That is the one
    // setting in which comparing through QDateTime hides the difference that IsoTimestamp keeps.
    DeviceZone device("UTC");
    // QDateTime alone would call them equal here.
    EXPECT_EQ(local->toDateTime(), utc->toDateTime());
    EXPECT_EQ(utc->toDateTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(local->toDateTime().timeSpec(), Qt::LocalTime);
}

TEST(TradingJournalEntryRead, MissingOptionalKeysTakeTheirDefaults) {
    const TradingJournalEntry e = TradingJournalEntry::fromJson(minimalRow());
    EXPECT_EQ(e.tradeStatus, "open");
    EXPECT_TRUE(e.isOpen());
    EXPECT_EQ(e.orderType, "Market");
    EXPECT_FALSE(e.tradeType.has_value());
    // The row holds the integer 1; JSON numbers are read as doubles whether or not they have a
    // fraction.
    EXPECT_EQ(e.positionSize, 1.0);
    EXPECT_TRUE(e.timeframesUsed.isEmpty());
    EXPECT_FALSE(e.wasImpulsive || e.followedTradingPlan || e.alignedWithWeeklyTrend);
    EXPECT_FALSE(e.netPnl.has_value());
    // A bare date is local midnight of that day.
    EXPECT_EQ(e.tradeDate.date(), QDate(2025, 5, 3));
    EXPECT_FALSE(e.tradeDate.isUtc());
    // The remainder drops the whole seconds: 08:05:00.123456 is 29100 seconds and 123456
    // microseconds into the day. A value kept in milliseconds would leave 123000.
    EXPECT_EQ(e.createdAt.microsOfDay() % 1000000, 123456);
}

TEST(TradingJournalEntryRead, AValueOfTheWrongTypeFailsTheWholeRow) {
    struct Case {
        const char *key;
        QJsonValue value; // undefined: the key is removed
    };
    // Nothing is coerced here: a number in quotes, a 1 for a boolean or a numeric id all throw.
    // Required keys also throw when they are null or absent, while an optional one such as
    // trade_type may be null, as the next test shows.
    const Case cases[] = {
        {"entry_price", "1.0850"},
        {"net_pnl", "250"},
        {"was_impulsive", "true"},
        {"followed_trading_plan", 1},
        {"setup_rating", 5},
        {"trade_status", false},
        {"order_type", 1},
        {"id", 42},
        {"setup_description", QJsonValue::Null},
        {"setup_description", QJsonValue::Undefined},
        {"position_size", "1"},
        {"position_size", QJsonValue::Undefined},
        {"user_id", QJsonValue::Undefined},
        {"trade_date", "tomorrow"},
        {"trade_date", 20250503},
        {"created_at", QJsonValue::Null},
        {"updated_at", QJsonValue::Undefined},
    };
    for (const Case &c : cases) {
        QJsonObject row = minimalRow();
        if (c.value.isUndefined())
            row.remove(c.key);
        else
            row.insert(c.key, c.value);
        SCOPED_TRACE(QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString());
        // The unchanged minimal row reads without an exception in the test above, so the throw
        // must come from the one key altered here.
        EXPECT_THROW(TradingJournalEntry::fromJson(row), std::invalid_argument);
    }
}

TEST(TradingJournalEntryRead, NumbersAndListsFollowTheirRules) {
    QJsonObject row = minimalRow();
    row.insert("entry_price", 1);
    row.insert("trade_type", QJsonValue::Null);
    row.insert("timeframes_used", "[\"H4\",\"M15\"]");
    // Unlike other values in an entry, list elements are turned into text, and a null becomes the
    // word "null". PositionUpdate drops nulls from its emotions instead.
    row.insert("post_trade_emotions", QJsonArray{"Spokój", QJsonValue::Null, 2, true});
    row.insert("trade_status", "pending");
    const TradingJournalEntry e = TradingJournalEntry::fromJson(row);
    EXPECT_EQ(e.entryPrice, 1.0);
    EXPECT_FALSE(e.tradeType.has_value());
    // A list written out as text is no list.
    EXPECT_TRUE(e.timeframesUsed.isEmpty());
    EXPECT_EQ(e.postTradeEmotions, (QStringList{"Spokój", "null", "2", "true"}));
    // A status that is neither open nor closed is kept and answers no to both questions, so one
    // cannot be computed as the negation of the other.
    EXPECT_FALSE(e.isOpen());
    EXPECT_FALSE(e.isClosed());
}

TEST(TradingJournalEntryRead, TheCacheFormReadsBackAsTheSameEntry) {
    const QJsonObject full = parseObject(R"({
        "id": "e1", "user_id": "u1", "member_id": null, "trade_date": "2025-05-03", "instrument": "XAUUSD",
        "position_size": 0.25, "trade_type": "Short", "order_type": "Limit", "entry_price": 2345.5,
        "close_price": 2338, "sl_price": null, "tp_price": 2330.25, "setup_description": "Rejection",
        "setup_rating": "A+", "timeframes_used": ["H4", "M15"], "pre_trade_thesis": "Range top",
        "pre_trade_emotions": "Spokój", "pre_entry_screenshot_url": null, "post_trade_emotions": ["Ulga"],
        "post_trade_emotions_description": "ok", "post_trade_screenshot_url": null, "exit_reason": "Take Profit",
        "result_pips": 75, "net_pnl": 187.5, "followed_trading_plan": true, "followed_money_management": false,
        "perceived_risk": "Niskie", "macro_impact": true, "macro_description": "CPI", "was_impulsive": false,
        "part_of_weekly_plan": true, "aligned_with_weekly_trend": false, "would_take_trade_again": "NIE WIEM",
        "final_thoughts": "Dobrze", "trade_status": "closed", "ai_analysis": null,
        "created_at": "2025-05-03T08:05:00.123456+00:00", "updated_at": "2025-05-03T10:00:00.5+02:00"})");
    const TradingJournalEntry e = TradingJournalEntry::fromJson(full);
    const QJsonObject written = e.toJson();
    // The count and the loop together pin the key set: 38 keys, with each name from keys() among
    // them. Unset fields are written as null rather than left out.
    EXPECT_EQ(written.keys().size(), 38);
    for (const QString &key : TradingJournalEntry::keys())
        EXPECT_TRUE(written.contains(key)) << key.toStdString();
    // The bare date comes back as a local wall clock without a Z. Written as an instant, it could
    // fall on another day when read in a different zone.
    EXPECT_EQ(written.value("trade_date").toString(), "2025-05-03T00:00:00.000");
    EXPECT_EQ(written.value("created_at").toString(), "2025-05-03T08:05:00.123456Z");
    EXPECT_EQ(written.value("updated_at").toString(), "2025-05-03T08:00:00.500Z");
    EXPECT_TRUE(written.value("sl_price").isNull());
    const TradingJournalEntry again = TradingJournalEntry::fromJson(written);
    EXPECT_EQ(again, e);
    EXPECT_EQ(again.tradeDate.date(), QDate(2025, 5, 3));
}

TEST(TradingJournalEntryDisplay, ResultsInUsdAndThousandsFromTenThousand) {
    struct Case {
        std::optional<double> pnl;
        std::optional<const char *> shown;
    };
    // The switch to thousands goes by magnitude, so both signs change at 10000: 9999.99 keeps two
    // decimals and 12500 becomes 12.5k. Zero gets a plus sign, while a missing result gives no
    // text at all.
    const Case cases[] = {
        {250, "+250.00 USD"},      {-75.5, "-75.50 USD"},        {0, "+0.00 USD"},
        {9999.99, "+9999.99 USD"}, {-9999.99, "-9999.99 USD"},   {10000, "+10.0k USD"},
        {12500, "+12.5k USD"},     {-10000, "-10.0k USD"},       {-12345.6, "-12.3k USD"},
        {0.005, "+0.01 USD"},      {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto shown = withPnl(c.pnl).pnlDisplay();
        ASSERT_EQ(shown.has_value(), c.shown.has_value());
        if (shown) {
            EXPECT_EQ(*shown, QString::fromLatin1(*c.shown)) << *c.pnl;
        }
    }
    // Pips keep one decimal and the same sign rule, with zero shown as positive.
    EXPECT_EQ(withPnl(std::nullopt, 15).pipsDisplay(), "+15.0 pips");
    EXPECT_EQ(withPnl(std::nullopt, -3.5).pipsDisplay(), "-3.5 pips");
    EXPECT_EQ(withPnl(std::nullopt, 0).pipsDisplay(), "+0.0 pips");
    EXPECT_FALSE(withPnl(std::nullopt).pipsDisplay().has_value());
}

TEST(PositionUpdateRead, EmotionsComeInManyShapes) {
    struct Case {
        QJsonValue stored;
        QStringList read;
    };
    // Text that parses as a JSON array is unpacked into a list, whereas the entry reads such text
    // as an empty list. Other text, even a JSON object, is taken whole as one emotion. Nulls and
    // empty strings are dropped, and a bare number or boolean becomes its text.
    const Case cases[] = {
        {QJsonValue::Undefined, {}},
        {QJsonValue::Null, {}},
        {QJsonArray{"Strach", QJsonValue::Null, "", "Chciwość"}, {"Strach", "Chciwość"}},
        {"[\"Strach\",\"Spokój\"]", {"Strach", "Spokój"}},
        {"[\"Strach\",null,\"\"]", {"Strach"}},
        {"Spokój", {"Spokój"}},
        {"{\"a\":1}", {"{\"a\":1}"}},
        {"", {}},
        {5, {"5"}},
        {true, {"true"}},
    };
    for (const Case &c : cases) {
        QJsonObject row{{"id", "p1"}};
        if (!c.stored.isUndefined())
            row.insert("emotions_during", c.stored);
        SCOPED_TRACE(QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString());
        const PositionUpdate u = PositionUpdate::fromJson(row);
        EXPECT_EQ(u.emotionsDuring, c.read);
        // An empty list must give no display text rather than an empty string, so a caller can
        // tell that there is nothing to show.
        EXPECT_EQ(u.emotionsDisplay(), c.read.isEmpty() ? std::nullopt : std::optional(c.read.join(", ")));
    }
}

TEST_F(TimezoneTest, PositionUpdateTimesAreUtcAndUnreadableOnesAreNow) {
    // The clock must be set before the row is read, because an unreadable time takes the current
    // time at that moment.
    setClock("2025-06-01T12:00:00.250Z");
    const PositionUpdate u = PositionUpdate::fromJson(QJsonObject{{"id", 7},
                                                                  {"journal_entry_id", "e1"},
                                                                  {"update_time", "2025-05-03T08:05:00.123456"},
                                                                  {"created_at", "not a time"},
                                                                  {"update_text", QJsonValue::Null}});
    // A numeric id is accepted and turned into text here, whereas a journal entry throws on one.
    EXPECT_EQ(u.id, "7");
    EXPECT_EQ(u.updateText, "");
    EXPECT_FALSE(u.emotionsDescription.has_value());
    // No zone designator: the same fields, taken as UTC (not converted from local time).
    EXPECT_EQ(u.updateTime.toString(), "2025-05-03T08:05:00.123456Z");
    EXPECT_EQ(u.createdAt.toString(), "2025-06-01T12:00:00.250Z");
    // An empty object is enough to build an update, and a missing time is treated like an
    // unreadable one.
    EXPECT_EQ(PositionUpdate::fromJson({}).updateTime.toString(), "2025-06-01T12:00:00.250Z");
    const QJsonObject written = u.toJson();
    EXPECT_EQ(written.keys().size(), 8);
    // The fallback time was written out as a real timestamp, so reading it back gives an equal
    // record instead of asking the clock again.
    EXPECT_EQ(PositionUpdate::fromJson(written), u);
}

TEST_F(TimezoneTest, AnUpdateShowsItsTimeInTheUsersZone) {
    const PositionUpdate u = PositionUpdate::fromJson(QJsonObject{{"update_time", "2025-05-03T08:05:00Z"}});
    // Not initialised: the device's own zone, here UTC.
    EXPECT_EQ(u.formattedTime(), "08:05");
    initialize();
    timezone_testing::select(QStringLiteral("Etc/GMT-2")); // two hours ahead of UTC
    EXPECT_EQ(u.formattedTime(), "10:05");
    // An unknown zone name does not fail: the text returns to 08:05, the same as before the
    // service was initialised.
    timezone_testing::select(QStringLiteral("No/Such_Zone"));
    EXPECT_EQ(u.formattedTime(), "08:05");
}
