// The newsroom's records: a row of table news to an item in either language (headline-only
// fallbacks, texts that are no JSON, figures that are no object, missing titles), the two time
// rules, the figures test and the local form the news screen caches.

#include "timezone_test_support.h"

#include "core/clock.h"
#include "features/market/news_event.h"
#include "features/market/newsroom_service.h"
#include "services/timezone_service.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testing_support::LogCapture;
using timezone_testing::DeviceZone;
using timezone_testing::reading;

namespace {

// The figures mix filled values with a null "previous", so later tests can tell a null figure from
// text. The time, 09:05 UTC, differs from the 08:00 UTC of the row in kPolishOnly, which shows
// which of the two a parsed item took.
const QJsonObject kDocument{
    {"generated_at", "2025-03-07T09:05:00Z"},
    {"event_name", "CPI y/y"},
    {"about", "Inflacja spada."},
    {"numbers", QJsonObject{{"actual", "2.4%"}, {"forecast", "2.6%"}, {"previous", QJsonValue()}}},
    {"scenarios", QJsonObject{{"higher_than_forecast", QJsonObject{{"summary", "up"}}}}},
    {"market_context", QJsonObject{{"currency", "EUR"}}}};

// Matches by prefix because a message may go on with details after the fixed part; the count lets
// a test require exactly one line, not merely at least one.
int countLines(const LogCapture &log, const QString &prefix) {
    int n = 0;
    for (const QString &line : log.lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One row of input and what must come out of it. For a skipped row the title, about and hasNumbers
// values are not compared. In about, std::nullopt (no description) and an empty string (a
// description that is empty) are different results.
struct ParseCase {
    const char *name;
    QJsonObject row;
    const char *language;
    bool skipped;
    QString title;
    std::optional<QString> about;
    bool hasNumbers;
    const char *logged; // a console line the case prints, or null
};

// GoogleTest finds this overload by argument type and prints the case's name on failure; otherwise
// it would fall back on dumping the bytes of the struct.
void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << c.name;
}

class ParseNewsEvent : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNewsEvent, GivesTheItemOrSkipsTheRow) {
    const ParseCase &c = GetParam();
    // Must be in place before the row is parsed, or the warnings would go uncaptured.
    LogCapture log;
    const auto item = NewsroomService::_parseNewsEvent(c.row, QString::fromLatin1(c.language));
    // ASSERT leaves the test on a mismatch, so the lines below never read an item that is missing
    // unexpectedly.
    ASSERT_EQ(!item, c.skipped);
    // A null here leaves the console unchecked; it does not require silence.
    if (c.logged)
        EXPECT_EQ(countLines(log, QString::fromUtf8(c.logged)), 1) << log.lines().join(u'\n').toStdString();
    if (!item)
        return;
    EXPECT_EQ(item->title, c.title);
    EXPECT_EQ(item->about, c.about);
    EXPECT_EQ(item->hasNumbers(), c.hasNumbers);
    EXPECT_FALSE(item->countryCode);
}

// The English column holds blanks instead of being absent, so one row serves both languages: "en"
// must give a headline without description or figures, "pl" the whole document. Its timestamp is
// 65 minutes before the document's generated_at.
const QJsonObject kPolishOnly{{"title", "Headline"},
                              {"timestamp", "2025-03-07T08:00:00+00:00"},
                              {"ai_explanation", kDocument},
                              {"ai_explanation_en", "   "}};

// These objects are built at start-up in the order they are defined, so kDocument and kPolishOnly
// must stay above this table, which copies them. The close pairs matter most: an empty text and a
// blank one both become the description as they stand, and "[1, 2]", though valid JSON, is kept as
// text because it is no object.
const ParseCase kCases[] = {
    ParseCase{"English blank column gives the headline only, whatever the Polish one holds", kPolishOnly, "en", false,
              "Headline", std::nullopt, false, nullptr},
    ParseCase{"English null column gives the headline only",
              {{"title", "Headline"}, {"ai_explanation_en", QJsonValue()}},
              "en",
              false,
              "Headline",
              std::nullopt,
              false,
              nullptr},
    ParseCase{"Polish reads its document; the row's title wins", kPolishOnly, "pl", false, "Headline",
              "Inflacja spada.", true, nullptr},
    ParseCase{"Polish empty text: warned, about is the empty text",
              {{"title", "T"}, {"ai_explanation", ""}},
              "pl",
              false,
              "T",
              QString(""),
              false,
              "⚠️ [NEWSROOM] Failed to parse ai_explanation as JSON: "},
    ParseCase{"Polish blank text: about is those spaces",
              {{"title", "T"}, {"ai_explanation", "   "}},
              "pl",
              false,
              "T",
              QString("   "),
              false,
              nullptr},
    ParseCase{"a JSON list as text: about is that text",
              {{"title", "T"}, {"ai_explanation", "[1, 2]"}},
              "pl",
              false,
              "T",
              QString("[1, 2]"),
              false,
              "⚠️ [NEWSROOM] Failed to parse ai_explanation as JSON: "},
    ParseCase{"a document as JSON text is read like an object",
              {{"title", QJsonValue()}, {"ai_explanation_en", compact(kDocument)}},
              "en",
              false,
              "CPI y/y",
              "Inflacja spada.",
              true,
              nullptr},
    ParseCase{"figures as text skip the row with one line",
              {{"title", "T"}, {"ai_explanation", QJsonObject{{"numbers", "1.5%"}}}},
              "pl",
              true,
              {},
              {},
              false,
              "❌ [NEWSROOM] Error parsing news event: "},
    ParseCase{"no title and no document",
              {{"ai_explanation", QJsonValue()}},
              "pl",
              false,
              "No title",
              std::nullopt,
              false,
              nullptr},
    ParseCase{"no title, a document without a name: the empty title",
              {{"ai_explanation", QJsonObject{{"about", "x"}}}},
              "pl",
              false,
              "",
              QString("x"),
              false,
              nullptr},
    ParseCase{"an explanation of another kind is its text form",
              {{"title", "T"}, {"ai_explanation", 5}},
              "pl",
              false,
              "T",
              QString("5"),
              false,
              nullptr},
    ParseCase{"figures under other names only still count",
              {{"title", "T"}, {"ai_explanation", QJsonObject{{"numbers", QJsonObject{{"revised", "0.3%"}}}}}},
              "pl",
              false,
              "T",
              std::nullopt,
              true,
              nullptr},
    ParseCase{"figures that are all empty do not",
              {{"title", "T"},
               {"ai_explanation", QJsonObject{{"numbers", QJsonObject{{"actual", ""}, {"forecast", QJsonValue()}}}}}},
              "pl",
              false,
              "T",
              std::nullopt,
              false,
              nullptr}};

INSTANTIATE_TEST_SUITE_P(Rows, ParseNewsEvent, ::testing::ValuesIn(kCases));

TEST(NewsTimes, ADocumentTimeWithoutZoneIsUtcARowTimeWithoutZoneIsLocal) {
    // Warsaw is one hour ahead of UTC on this winter date, so reading a time by the wrong rule
    // shifts the result by an hour and cannot pass unnoticed.
    DeviceZone device("Europe/Warsaw");
    const NewsEvent fromDocument = NewsEvent::fromJson({{"generated_at", "2025-03-07T09:05:00"}});
    ASSERT_TRUE(fromDocument.publishedAt);
    EXPECT_EQ(fromDocument.publishedAt->timeSpec(), Qt::UTC);
    EXPECT_EQ(fromDocument.publishedAt->toUTC().toString(Qt::ISODate), "2025-03-07T09:05:00Z");

    // The same text as above, now as a row time: 09:05 on the Warsaw clock is the instant 08:05
    // UTC.
    const auto fromRow = NewsroomService::_parseTimestamp(QJsonValue("2025-03-07T09:05:00"));
    ASSERT_TRUE(fromRow);
    EXPECT_EQ(reading(*fromRow), "2025-03-07 09:05:00") << "local wall clock, not UTC";
    EXPECT_EQ(fromRow->toUTC().toString(Qt::ISODate), "2025-03-07T08:05:00Z");

    // An explicit offset overrides both rules: 09:05 at +02:00 is 07:05 UTC, neither the device's
    // reading nor the UTC one.
    const auto zoned = NewsroomService::_parseTimestamp(QJsonValue("2025-03-07T09:05:00+02:00"));
    ASSERT_TRUE(zoned);
    EXPECT_EQ(zoned->toUTC().toString(Qt::ISODate), "2025-03-07T07:05:00Z");

    // A row without a document time takes the row's; the document's wins over it.
    const auto item = NewsroomService::_parseNewsEvent(
        {{"title", "T"}, {"timestamp", "2025-03-07T10:00:00+00:00"}, {"ai_explanation", QJsonObject{{"about", "a"}}}},
        "pl");
    ASSERT_TRUE(item && item->publishedAt);
    EXPECT_EQ(item->publishedAt->toUTC().toString(Qt::ISODate), "2025-03-07T10:00:00Z");
    // Here both times exist, 08:00 in the row and 09:05 in the document, and the latter must come
    // out.
    EXPECT_EQ(NewsroomService::_parseNewsEvent(kPolishOnly, "pl")->publishedAt->toUTC().toString(Qt::ISODate),
              "2025-03-07T09:05:00Z");
}

TEST(NewsTimes, UnreadableTimes) {
    const qint64 now = QDateTime(QDate(2025, 3, 8), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    // A pinned clock makes the fallback moment comparable to the millisecond.
    Clock::setForTesting([now] { return now; });
    EXPECT_EQ(NewsEvent::fromJson({{"generated_at", "soon"}}).publishedAt->toMSecsSinceEpoch(), now)
        << "a document time that does not parse is the moment of reading";
    // The second key that can carry the document's time; a number under it counts as present but
    // unreadable, so it also becomes the moment of reading.
    EXPECT_EQ(NewsEvent::fromJson({{"published_at", 17}}).publishedAt->toMSecsSinceEpoch(), now);
    // Null counts as no time given, so there is no fallback to the clock.
    EXPECT_FALSE(NewsEvent::fromJson({{"generated_at", QJsonValue()}}).publishedAt);
    Clock::setForTesting(nullptr);

    LogCapture log;
    // A row time follows another rule: what cannot be read gives no value at all, with a warning
    // for text.
    EXPECT_FALSE(NewsroomService::_parseTimestamp(QJsonValue("yesterday")));
    EXPECT_EQ(countLines(log, "⚠️ [NEWSROOM] Failed to parse timestamp: yesterday"), 1);
    EXPECT_FALSE(NewsroomService::_parseTimestamp(QJsonValue(12)));
    EXPECT_FALSE(NewsroomService::_parseTimestamp(QJsonValue()));
}

TEST(NewsTimes, TheShownTimeIsInTheUsersZoneForInstantsOnly) {
    // With the device on UTC, the two 09:05 values below name the same instant, so only their time
    // spec can explain why one is shifted and the other is not.
    DeviceZone device("UTC");
    TimezoneService::resetForTesting();
    testing_support::TemporaryPreferences prefs;
    testing_support::runTask(TimezoneService::initialize());
    // Tokyo is nine hours ahead, which turns 09:05 UTC into 18:05.
    timezone_testing::select(QStringLiteral("Asia/Tokyo"));
    NewsEvent item;
    item.publishedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::UTC);
    EXPECT_EQ(item.formattedPublishedAt(), "2025-03-07 18:05");
    item.publishedAt = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime);
    EXPECT_EQ(item.formattedPublishedAt(), "2025-03-07 09:05") << "a local time stands as it is";
    item.publishedAt.reset();
    EXPECT_FALSE(item.formattedPublishedAt());
    // The service is shared by the whole process, so the Tokyo choice must not reach the next
    // test.
    TimezoneService::resetForTesting();
}

TEST(NewsLocalForm, RoundTripsAndRefusesFiguresThatAreNoObject) {
    const NewsEvent item = NewsEvent::fromJson(kDocument);
    const QJsonObject local = item.toJson();
    EXPECT_EQ(QStringList(local.keys()).size(), 7);
    // The currency is a plain field of the item but goes back under market_context, where fromJson
    // looks for it again.
    EXPECT_EQ(local.value("market_context").toObject().value("currency").toString(), "EUR");
    const NewsEvent back = NewsEvent::fromJson(local);
    EXPECT_EQ(back.title, "CPI y/y");
    EXPECT_EQ(back.about, item.about);
    EXPECT_EQ(back.numbers, item.numbers);
    EXPECT_EQ(back.number("previous"), "") << "a null figure reads as the empty text";
    EXPECT_EQ(back.scenarios, item.scenarios);
    EXPECT_EQ(back.currency, "EUR");
    EXPECT_EQ(back.publishedAt, item.publishedAt);

    // An array is JSON but no object, so each of the three sections throws. At row level the same
    // kind of mistake ends in a skipped row, as the table above shows for figures given as text.
    for (const char *key : {"numbers", "scenarios", "market_context"})
        EXPECT_THROW(NewsEvent::fromJson({{key, QJsonArray{1}}}), std::invalid_argument) << key;
}

} // namespace
