/*
 * Checks how raw JSON rows are turned into signal, update and take-profit records and back into
 * JSON. Rows go through fromMap() and the resulting fields are compared, many of them from tables
 * of input and expected value. Flags, prices, counts and dates of a signal tolerate odd values by
 * falling back to a default or to nothing, while texts of a wrong type and malformed updates throw
 * SignalFormatError. The fixture replaces the global clock and log sink, so a missing date has a
 * known value and log lines can be compared; both must be put back after each test.
 */
#include "core/clock.h"
#include "core/log.h"
#include "features/signals/signal.h"
#include "features/signals/take_profit_level.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

class SignalRecords : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTesting([] { return utc(2026, 1, 5, 9, 30).toMSecsSinceEpoch(); });
        // Setting a sink hands back the one in use before, which has to be kept for TearDown().
        _previousSink = Log::setSink([this](const QString &line) { _lines.append(line); });
    }
    // The installed sink captures this fixture, so leaving it in place would make later log calls
    // write into a destroyed object.
    void TearDown() override {
        Clock::setForTesting(nullptr);
        Log::setSink(_previousSink);
    }
    QStringList _lines;
    Log::Sink _previousSink;
};

} // namespace

TEST_F(SignalRecords, ARowWithOnlyAnIdGetsTheDefaults) {
    const Signal s = Signal::fromMap(row(R"({"id": 42})"));
    // A numeric id is accepted and becomes text.
    EXPECT_EQ(s.id, "42");
    EXPECT_EQ(s.symbol, "");
    EXPECT_EQ(s.entry, "");
    EXPECT_EQ(s.type, "BUY");
    EXPECT_FALSE(s.sl);
    EXPECT_FALSE(s.tp);
    EXPECT_EQ(s.note, "Past performance does not guarantee future results. Trading involves risk.");
    EXPECT_TRUE(s.isActive);
    EXPECT_EQ(s.createdAt, utc(2026, 1, 5, 9, 30));
    // Comparing two QDateTime values compares the moments and ignores the zone, so the zone needs
    // its own check: the default is in local time, whereas dates read from a row are in UTC.
    EXPECT_EQ(s.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(s.viewsCount, 0);
    EXPECT_FALSE(s.updates);
    ASSERT_EQ(_lines.size(), 1);
    EXPECT_EQ(_lines.first(), "[SIGNAL.fromMap] id=42, description_en in map: false, value: null");
}

TEST_F(SignalRecords, TheLogLineCutsALongEnglishDescription) {
    Signal::fromMap(row(R"({"id": "a", "description_en": "Breakout above the weekly high"})"));
    ASSERT_EQ(_lines.size(), 1);
    // The logged value ends after 20 characters, here in the middle of "weekly".
    EXPECT_EQ(_lines.first(), "[SIGNAL.fromMap] id=a, description_en in map: true, value: Breakout above the w");
}

TEST_F(SignalRecords, ActiveFlagTolerance) {
    // The listed spellings of false, zero and no switch a signal off, in any case of letters. What
    // cannot be understood, such as "maybe", null or an array, leaves it active. The number 0.5
    // counts as active too, so it is not cut down to 0 first.
    const QList<std::pair<QJsonValue, bool>> cases = {
        {false, false},
        {0, false},
        {"0", false},
        {"FALSE", false},
        {"No", false},
        {1, true},
        {"1", true},
        {"yes", true},
        {"maybe", true},
        {QJsonValue(0.5), true},
        {QJsonValue::Null, true},
        {QJsonArray{}, true},
        {true, true},
    };
    // The value is wrapped in an array for the failure message because a JSON document cannot hold
    // a bare value.
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(Signal::fromMap(QJsonObject{{"id", "x"}, {"is_active", value}}).isActive, expected)
            << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(SignalRecords, PriceAndViewCountTolerance) {
    struct Case {
        const char *value;
        std::optional<double> price;
        int views;
    };
    // One value is read both as a price and as a count. Numbers lose their fraction toward zero as
    // counts, 12.9 giving 12 and -3.7 giving -3, but the text "7.5" is no whole number and gives 0
    // views. The text "nan" is refused as a price, although number parsers commonly accept it.
    const QList<Case> cases = {
        {R"("1.0845")", 1.0845, 0}, {R"("abc")", std::nullopt, 0}, {"2", 2.0, 2},      {"12.9", 12.9, 12},
        {R"("7")", 7.0, 7},         {R"("7.5")", 7.5, 0},          {"-3.7", -3.7, -3}, {"null", std::nullopt, 0},
        {"true", std::nullopt, 0},  {R"("nan")", std::nullopt, 0},
    };
    for (const Case &c : cases) {
        const std::string json = std::string(R"({"sl": )") + c.value + R"(, "views_count": )" + c.value + "}";
        const Signal s = Signal::fromMap(row(json.c_str()));
        EXPECT_EQ(s.sl, c.price) << c.value;
        EXPECT_EQ(s.viewsCount, c.views) << c.value;
    }
}

TEST_F(SignalRecords, DatesWithoutAZoneAreUtc) {
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    // A space may replace the "T", and an offset is converted: 12:00 at +02:00 is 10:00 UTC.
    // Digits beyond milliseconds are dropped, .123456 becoming 123 ms.
    const QList<Case> cases = {
        {"2025-03-01T10:00:00", utc(2025, 3, 1, 10, 0)},
        {"2025-03-01T10:00:00Z", utc(2025, 3, 1, 10, 0)},
        {"2025-03-01T12:00:00+02:00", utc(2025, 3, 1, 10, 0)},
        {"2025-03-01 10:00:00", utc(2025, 3, 1, 10, 0)},
        {"2025-03-01T10:00:00.123456+00:00", utc(2025, 3, 1, 10, 0).addMSecs(123)},
        {"yesterday", std::nullopt},
    };
    for (const Case &c : cases) {
        const Signal s = Signal::fromMap(QJsonObject{{"created_at", c.text}, {"closed_at", c.text}});
        EXPECT_EQ(s.closedAt, c.expected) << c.text;
        if (c.expected) {
            EXPECT_EQ(s.createdAt, *c.expected) << c.text;
            EXPECT_EQ(s.createdAt.timeSpec(), Qt::UTC) << c.text;
        } else {
            // An unreadable creation date falls back to the clock, which stands still in this
            // fixture, so the two readings are equal. The closing date has no such fallback and
            // stays empty.
            EXPECT_EQ(s.createdAt, Clock::now()) << c.text;
        }
    }
}

TEST_F(SignalRecords, ANonTextInAnOptionalTextFieldFailsTheRow) {
    // Wrong types are refused, but null is as good as a missing key.
    for (const char *key : {"sl_original", "tp_original", "image_url", "chart_url", "note", "description",
                            "description_en", "legal_note", "entry_type", "result"}) {
        EXPECT_THROW(Signal::fromMap(QJsonObject{{"id", "x"}, {key, 5}}), SignalFormatError) << key;
        EXPECT_NO_THROW(Signal::fromMap(QJsonObject{{"id", "x"}, {key, QJsonValue::Null}})) << key;
    }
    // One bad update fails the whole signal: a text in place of the list, an entry that is no
    // object, or an entry without its timestamp.
    EXPECT_THROW(Signal::fromMap(QJsonObject{{"updates", "none"}}), SignalFormatError);
    EXPECT_THROW(Signal::fromMap(QJsonObject{{"updates", QJsonArray{1}}}), SignalFormatError);
    EXPECT_THROW(Signal::fromMap(row(R"({"updates": [{"id": "u", "signal_id": "s", "message": "m"}]})")),
                 SignalFormatError);
}

TEST_F(SignalRecords, UpdatesAreReadStrictly) {
    const QJsonObject good = row(R"({"id": "u1", "signal_id": "s1", "message": "SL: 1.0850",
                                     "timestamp": "2025-03-01 08:15:00"})");
    const SignalUpdate u = SignalUpdate::fromMap(good);
    EXPECT_EQ(u.timestamp, utc(2025, 3, 1, 8, 15));
    EXPECT_FALSE(u.messageEn);
    // Each of the four required fields is tried twice, once missing and once as a number, since
    // the two go wrong in different ways.
    for (const char *key : {"id", "signal_id", "message", "timestamp"}) {
        QJsonObject missing = good;
        missing.remove(key);
        EXPECT_THROW(SignalUpdate::fromMap(missing), SignalFormatError) << key;
        QJsonObject number = good;
        number.insert(key, 7);
        EXPECT_THROW(SignalUpdate::fromMap(number), SignalFormatError) << key;
    }
    // These may be absent, as the good row shows, but when present they must be text.
    for (const char *key : {"message_en", "text", "screenshot_url"}) {
        QJsonObject wrong = good;
        wrong.insert(key, true);
        EXPECT_THROW(SignalUpdate::fromMap(wrong), SignalFormatError) << key;
    }
    QJsonObject badTime = good;
    // Unlike a signal's creation date, an update's unreadable time is an error and is not replaced
    // by the current time.
    badTime.insert("timestamp", "soon");
    EXPECT_THROW(SignalUpdate::fromMap(badTime), SignalFormatError);
}

TEST_F(SignalRecords, EnglishTextsHaveNoFallBack) {
    Signal s;
    s.description = "Opis";
    // An empty English text counts as none, and the Polish one is not offered in its place.
    s.descriptionEn = "";
    EXPECT_FALSE(s.getDescription("en"));
    EXPECT_EQ(s.getDescription("pl"), "Opis");
    s.descriptionEn = "Text";
    EXPECT_EQ(s.getDescription("en"), "Text");

    SignalUpdate u;
    u.message = "Zabezpieczamy zyski";
    EXPECT_FALSE(u.getMessage("en"));
    EXPECT_EQ(u.getMessage("pl"), "Zabezpieczamy zyski");
    u.messageEn = "Securing profits";
    EXPECT_EQ(u.getMessage("en"), "Securing profits");
}

TEST_F(SignalRecords, AFullRowSurvivesTheCacheRoundTrip) {
    const QJsonObject full = row(R"({
        "id": "3f1c", "symbol": "EURUSD", "type": "SELL", "entry": "1.0900", "sl": 1.095, "tp": 1.08,
        "sl_original": "1.0950", "tp_original": "1.0800", "image_url": "https://img/x.png",
        "chart_url": "https://charts/x/abc", "note": "n", "description": "Setup TP2: 1.0750",
        "description_en": "Setup", "legal_note": "l", "entry_type": "sell limit", "is_active": false,
        "result": "+25 pips ✅", "created_at": "2025-03-01T10:00:00.250Z", "closed_at": "2025-03-02T11:00:00Z",
        "updated_at": "2025-03-02T11:00:00+01:00", "views_count": 9,
        "updates": [{"id": "u1", "signal_id": "3f1c", "message": "✅ TP1: +25 pips", "message_en": "TP1 hit",
                     "text": null, "screenshot_url": "https://s/1.png", "timestamp": "2025-03-02T09:00:00Z"}]})");
    const Signal s = Signal::fromMap(full);
    const QJsonObject map = s.toMap();
    // All 22 fields are written, the same number as in the row above.
    EXPECT_EQ(map.size(), 22);
    EXPECT_EQ(map.value("created_at").toString(), "2025-03-01T10:00:00.250Z");
    // Dates are written in UTC with milliseconds, so 11:00 at +01:00 comes back as 10:00:00.000Z.
    // The text changes but the moment does not, which is why the records still compare equal.
    EXPECT_EQ(map.value("updated_at").toString(), "2025-03-02T10:00:00.000Z");
    EXPECT_EQ(map.value("updates").toArray().first().toObject().value("timestamp").toString(),
              "2025-03-02T09:00:00.000Z");
    EXPECT_EQ(Signal::fromMap(map), s);

    const Signal sparse = Signal::fromMap(QJsonObject{{"id", "x"}, {"created_at", "2025-03-01T10:00:00Z"}});
    // A missing update list is written as null and not as an empty list, so that it is still
    // missing after reading it back.
    EXPECT_TRUE(sparse.toMap().value("updates").isNull());
    EXPECT_EQ(Signal::fromMap(sparse.toMap()), sparse);
}

TEST(TakeProfitLevelRecord, LabelAndStatusText) {
    TakeProfitLevel level;
    level.number = 3;
    EXPECT_EQ(level.label(), "TP3");
    EXPECT_EQ(toString(TakeProfitStatus::hit), "TakeProfitStatus.hit");
    EXPECT_EQ(toString(TakeProfitStatus::missed), "TakeProfitStatus.missed");
    EXPECT_EQ(toString(TakeProfitStatus::pending), "TakeProfitStatus.pending");
}
