// The calendar's records: reading event_time as a Warsaw wall clock, the value coercions and the
// fallback record, the day cache's form, the language getters, the saved filters and the pure
// parts of the calendar service (bounds, currency lists, the filter).

#include "features/market/json_text.h"
#include "features/market/macro_calendar_service.h"
#include "features/market/macro_event.h"
#include "features/market/macro_filters.h"

#include "timezone_test_support.h"

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

using timezone_testing::DeviceZone;
using timezone_testing::reading;

namespace {

const qint64 kNowMs = QDateTime(QDate(2025, 6, 2), QTime(9, 15), Qt::UTC).toMSecsSinceEpoch();

class MacroRecords : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setForTesting([] { return kNowMs; });
        TimezoneService::resetForTesting();
    }
    void TearDown() override {
        Clock::setForTesting(nullptr);
        TimezoneService::resetForTesting();
    }
    static QString now() { return reading(QDateTime::fromMSecsSinceEpoch(kNowMs, Qt::LocalTime)); }

    // The device's zone differs from Warsaw and UTC: the fields must not move with it.
    DeviceZone device{"America/New_York"};
};

QJsonObject row(QJsonObject values) {
    if (!values.contains("id"))
        values.insert("id", "e1");
    return values;
}

} // namespace

TEST_F(MacroRecords, EventTimeKeepsTheWarsawDigitsOfEveryStoredForm) {
    struct Case {
        QJsonValue stored;
        QString expected; // "now" for the current time
    } cases[] = {
        {"2024-03-14 13:30:00+00", "2024-03-14 13:30:00"},
        {"2024-03-14T13:30:00+00:00", "2024-03-14 13:30:00"},
        {"2024-03-14T13:30:00Z", "2024-03-14 13:30:00"},
        {"2024-03-14T13:30:00", "2024-03-14 13:30:00"},
        {"2024-03-14 13:30:00-00", "2024-03-14 13:30:00"},
        {"2024-03-14T13:30:00.123456+00:00", "2024-03-14 13:30:00"},
        {"2024-03-14T13:30:00+01:00", "2024-03-14 12:30:00"},
        {"2024-03-14T13:30:00+0530", "2024-03-14 08:00:00"},
        {"2024-03-14", "2024-03-14 00:00:00"},
        // A time the device's own clock skips (New York, 10 March 2024) is still a Warsaw time.
        {"2024-03-10 14:30:00+00", "2024-03-10 14:30:00"},
        {"", "now"},
        {"yesterday", "now"},
        {"2024-13-40 10:00:00+00", "now"},
        {QJsonValue::Null, "now"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        const MacroEvent e = MacroEvent::fromMap(row({{"event_time", c.stored}, {"event", "CPI"}}));
        EXPECT_EQ(reading(e.eventTime), c.expected == "now" ? now() : c.expected);
        // The rest of the row is read as usual.
        EXPECT_EQ(e.id, "e1");
        EXPECT_EQ(e.eventName, "CPI");
    }
    EXPECT_EQ(MacroEvent::parseEventTime("2024-03-14T13:30:00.250Z").time().msec(), 250);
}

TEST_F(MacroRecords, FiguresAreReadThroughTheirTextForm) {
    struct Case {
        const char *name;
        QJsonValue stored;
        std::optional<QString> shown;   // previous
        std::optional<QString> trimmed; // previousDb
    } cases[] = {
        {"text", " 2.1% ", " 2.1% ", "2.1%"},
        {"fraction", 1.5, "1.5", "1.5"},
        {"whole number", 3, "3", "3"},
        {"negative", -0.25, "-0.25", "-0.25"},
        {"null", QJsonValue::Null, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MacroEvent e =
            MacroEvent::fromMap(row({{"previous", c.stored}, {"forecast", c.stored}, {"actual", c.stored}}));
        EXPECT_EQ(e.eventName, std::nullopt);
        EXPECT_EQ(e.previous, c.shown);
        EXPECT_EQ(e.forecast, c.shown);
        EXPECT_EQ(e.actual, c.shown);
        EXPECT_EQ(e.previousDb, c.trimmed);
        EXPECT_EQ(e.forecastDb, c.trimmed);
        EXPECT_EQ(e.actualDb, c.trimmed);
    }
}

TEST_F(MacroRecords, AFigureWithoutTextFormGivesTheFallbackRecord) {
    for (const QJsonValue bad : {QJsonValue(QJsonObject{{"v", 1}}), QJsonValue(QJsonArray{1, 2})}) {
        for (const char *column : {"previous", "forecast", "actual"}) {
            SCOPED_TRACE(column);
            const MacroEvent e = MacroEvent::fromMap(row({{column, bad},
                                                          {"event", "CPI"},
                                                          {"currency", "USD"},
                                                          {"impact", "High"},
                                                          {"ai_explanation", QJsonObject{{"about", "x"}}}}));
            EXPECT_EQ(e.id, "fallback-" + QString::number(kNowMs));
            EXPECT_EQ(e.eventName, "Error Loading Event");
            EXPECT_EQ(e.currency, "UNKNOWN");
            EXPECT_EQ(e.impact, "LOW");
            EXPECT_EQ(e.eventTime.toMSecsSinceEpoch(), kNowMs);
            EXPECT_EQ(e.createdAt, e.updatedAt);
            EXPECT_EQ(e.createdAt.toMSecsSinceEpoch(), kNowMs);
            EXPECT_EQ(e.aiExplanation, std::nullopt);
            EXPECT_EQ(e.previous, std::nullopt);
        }
    }
}

TEST_F(MacroRecords, MissingFieldsGiveTheirDefaults) {
    const MacroEvent e =
        MacroEvent::fromMap(QJsonObject{{"created_at", "soon"}, {"updated_at", "2024-03-14T10:00:00Z"}});
    EXPECT_EQ(e.id, "unknown-" + QString::number(kNowMs));
    EXPECT_EQ(e.currency, "UNKNOWN");
    EXPECT_EQ(e.impact, "LOW");
    EXPECT_EQ(e.createdAt.toMSecsSinceEpoch(), kNowMs);
    EXPECT_EQ(e.updatedAt, QDateTime(QDate(2024, 3, 14), QTime(10, 0), Qt::UTC));
    // A number id is read through its text form.
    EXPECT_EQ(MacroEvent::fromMap(QJsonObject{{"id", 42}}).id, "42");
}

TEST_F(MacroRecords, FearGreedValueIsAWholeNumberFromZeroToHundred) {
    struct Case {
        QJsonValue stored;
        std::optional<int> expected;
    } cases[] = {
        {"100", 100},           {"0", 0},
        {" 42 ", 42},           {55, 55},
        {"101", std::nullopt},  {"-1", std::nullopt},
        {"55.5", std::nullopt}, {55.5, std::nullopt},
        {"abc", std::nullopt},  {QJsonValue::Null, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toVariant().toString().toStdString());
        EXPECT_EQ(MacroEvent::fromMap(row({{"fear_greed_index_value", c.stored}})).fearGreedIndexValue, c.expected);
    }
}

TEST_F(MacroRecords, PostPublicationValuesBecomeOnePlainText) {
    struct Case {
        const char *name;
        QJsonValue stored;
        std::optional<QString> simple;
    } cases[] = {
        {"null", QJsonValue::Null, std::nullopt},
        {"text", "  Rates held  ", "Rates held"},
        {"blank text", "   ", std::nullopt},
        {"content entry", QJsonObject{{"content", "  Rates held  "}}, "Rates held"},
        {"text before content", QJsonObject{{"content", "b"}, {"text", "a"}}, "a"},
        {"blank text entry skipped", QJsonObject{{"text", " "}, {"message", "m"}}, "m"},
        {"entry of another kind skipped", QJsonObject{{"text", 5}, {"summary", "s"}}, "s"},
        {"no usable entry", QJsonObject{{"summary", ""}}, "{summary: }"},
        {"list", QJsonArray{"a", "b"}, "a"},
        {"list keeps its first text untrimmed", QJsonArray{" a "}, " a "},
        {"empty list", QJsonArray{}, "[]"},
        {"number", 2.5, "2.5"},
        {"flag", true, "true"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MacroEvent::coerceAiPostPublication(c.stored), c.simple);
        const MacroEvent e =
            MacroEvent::fromMap(row({{"ai_post_publication", c.stored}, {"ai_post_publication_en", c.stored}}));
        EXPECT_EQ(e.aiPostPublicationSimple, c.simple);
        EXPECT_EQ(e.aiPostPublicationEn, c.simple);
    }
    // The stored form: a text as it is, anything else as JSON text.
    EXPECT_EQ(MacroEvent::fromMap(row({{"ai_post_publication", " x "}})).aiPostPublication, " x ");
    EXPECT_EQ(MacroEvent::fromMap(row({{"ai_post_publication", QJsonArray{"a"}}})).aiPostPublication, "[\"a\"]");
}

TEST_F(MacroRecords, TheDayCacheFormReadsBackTheSameRecord) {
    const QJsonObject stored{
        {"id", "3f1c"},
        {"event_time", "2024-03-14 13:30:00+00"},
        {"event", "CPI y/y"},
        {"currency", "USD"},
        {"impact", "High"},
        {"previous", " 3.1% "},
        {"forecast", 3.2},
        {"actual", QJsonValue::Null},
        {"description_ai", "d"},
        {"ai_definition", "def"},
        {"ai_market_impact", "mi"},
        {"ai_asset_reaction", "ar"},
        {"ai_sentiment_context", "sc"},
        {"trading_reaction_ai", "tr"},
        {"fear_greed_index_value", 61},
        {"fear_greed_comment_ai", "fg"},
        {"ai_response", "fallback text"},
        {"ai_explanation", QJsonObject{{"about", "O inflacji"}, {"numbers", QJsonObject{{"previous", "3.1%"}}}}},
        {"ai_explanation_en", QJsonObject{{"about", "About inflation"}}},
        {"ai_post_publication", QJsonArray{"Wyżej", "od prognoz"}},
        {"ai_post_publication_en", "Higher than expected"},
        {"created_at", "2024-03-10T08:00:00.000+00:00"},
        {"updated_at", "2024-03-14T13:31:00Z"},
    };
    const MacroEvent first = MacroEvent::fromMap(stored);
    const QJsonObject cached = first.toMap();
    // The cache holds the documents decoded and the times in ISO form.
    EXPECT_EQ(cached.value("event_time").toString(), "2024-03-14T13:30:00.000");
    EXPECT_EQ(cached.value("created_at").toString(), "2024-03-10T08:00:00.000Z");
    EXPECT_TRUE(cached.value("ai_explanation").isObject());
    EXPECT_TRUE(cached.value("ai_post_publication").isArray());
    EXPECT_TRUE(cached.value("actual").isNull());
    EXPECT_EQ(cached.value("fear_greed_index_value").toInt(), 61);
    EXPECT_EQ(cached.value("ai_post_publication_simple").toString(), "Wyżej");

    const MacroEvent again = MacroEvent::fromMap(cached);
    EXPECT_EQ(reading(again.eventTime), "2024-03-14 13:30:00");
    EXPECT_EQ(again.eventName, first.eventName);
    EXPECT_EQ(again.currency, "USD");
    EXPECT_EQ(again.impact, "High");
    EXPECT_EQ(again.previous, " 3.1% ");
    EXPECT_EQ(again.previousDb, "3.1%");
    EXPECT_EQ(again.forecast, "3.2");
    EXPECT_EQ(again.actual, std::nullopt);
    for (auto field : {&MacroEvent::descriptionAi, &MacroEvent::aiDefinition, &MacroEvent::aiMarketImpact,
                       &MacroEvent::aiAssetReaction, &MacroEvent::aiSentimentContext, &MacroEvent::tradingReactionAi,
                       &MacroEvent::fearGreedCommentAi, &MacroEvent::aiResponse, &MacroEvent::aiExplanation,
                       &MacroEvent::aiExplanationEn, &MacroEvent::aiPostPublication,
                       &MacroEvent::aiPostPublicationSimple, &MacroEvent::aiPostPublicationEn})
        EXPECT_EQ(again.*field, first.*field);
    EXPECT_EQ(again.fearGreedIndexValue, 61);
    EXPECT_EQ(again.createdAt, first.createdAt);
    EXPECT_EQ(again.updatedAt, first.updatedAt);
}

TEST_F(MacroRecords, APostPublicationJsonTextIsDecodedOnlyOnceCached) {
    const QString raw = QStringLiteral(" {\"text\": \"  Stopy bez zmian \"} ");
    const MacroEvent fromBackEnd = MacroEvent::fromMap(row({{"ai_post_publication", raw}}));
    EXPECT_EQ(fromBackEnd.aiPostPublicationSimple, raw.trimmed());
    const MacroEvent fromCache = MacroEvent::fromMap(fromBackEnd.toMap());
    EXPECT_EQ(fromCache.aiPostPublicationSimple, "Stopy bez zmian");
}

TEST_F(MacroRecords, LanguageGettersHaveNoPolishFallback) {
    MacroEvent e = MacroEvent::fromMap(
        row({{"ai_explanation", QJsonObject{{"about", "pl"}}}, {"ai_post_publication", "Po publikacji"}}));
    EXPECT_EQ(e.getAiExplanationJson("en"), std::nullopt);
    EXPECT_EQ(e.getAiExplanationJson("pl"), "{\"about\":\"pl\"}");
    EXPECT_EQ(e.getAiPostPublication("en"), std::nullopt);
    EXPECT_EQ(e.getAiPostPublication("pl"), "Po publikacji");
    e.aiExplanationEn = QString();
    EXPECT_EQ(e.getAiExplanationJson("en"), std::nullopt);
    e.aiExplanationEn = QStringLiteral("{}");
    e.aiPostPublicationEn = QStringLiteral("After");
    EXPECT_EQ(e.getAiExplanationJson("en"), "{}");
    EXPECT_EQ(e.getAiPostPublication("en"), "After");
}

TEST_F(MacroRecords, DisplayValuesShowADashForBlanks) {
    MacroEvent e;
    EXPECT_EQ(e.displayPrevious(), "-");
    e.actual = QStringLiteral("   ");
    EXPECT_EQ(e.displayActual(), "-");
    e.actual = QStringLiteral("2.1%");
    EXPECT_EQ(e.displayActual(), "2.1%");
    e.forecast = QStringLiteral(" 3 ");
    EXPECT_EQ(e.displayForecast(), " 3 ");
}

TEST_F(MacroRecords, FormattedTimeShowsTheWarsawTimeInTheUsersZone) {
    testing_support::TemporaryPreferences prefs;
    const MacroEvent e = MacroEvent::fromMap(row({{"event_time", "2024-03-14 13:30:00+00"}}));
    // Before the zone database is loaded the Warsaw digits stand.
    EXPECT_EQ(e.formattedTime(), "13:30");
    testing_support::runTask(TimezoneService::initialize());
    timezone_testing::select(QStringLiteral("America/New_York"));
    EXPECT_EQ(e.formattedTime(), "08:30");
    timezone_testing::select(QStringLiteral("Asia/Tokyo"));
    EXPECT_EQ(e.formattedTime(), "21:30");
}

TEST_F(MacroRecords, RecordsAreTheSameEventByIdAlone) {
    MacroEvent a = MacroEvent::fromMap(row({{"event", "CPI"}, {"actual", "1"}}));
    const MacroEvent b = MacroEvent::fromMap(row({{"event", "GDP"}, {"currency", "EUR"}}));
    const MacroEvent c = MacroEvent::fromMap(QJsonObject{{"id", "e2"}, {"event", "CPI"}, {"actual", "1"}});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(QSet<MacroEvent>({a, b, c}).size(), 2);
    EXPECT_TRUE(a.toDebugString().startsWith("MacroEvent(id: e1, eventTime: "));

    // copyWith changes the two realtime fields and keeps everything else.
    a.aiPostPublication = QStringLiteral("raw");
    a.aiExplanationEn = QStringLiteral("{}");
    const MacroEvent updated = a.copyWith(QStringLiteral("2.0"), QStringLiteral("Simple"));
    EXPECT_EQ(updated.actual, "2.0");
    EXPECT_EQ(updated.aiPostPublicationSimple, "Simple");
    EXPECT_EQ(updated.aiPostPublication, "raw");
    EXPECT_EQ(updated.aiExplanationEn, "{}");
    EXPECT_EQ(updated.eventName, "CPI");
    EXPECT_EQ(updated.actualDb, a.actualDb);
    const MacroEvent kept = a.copyWith();
    EXPECT_EQ(kept.actual, "1");
    EXPECT_EQ(kept.aiPostPublicationSimple, a.aiPostPublicationSimple);
}

TEST_F(MacroRecords, SavedFiltersRoundTripAndRefuseBadText) {
    SavedMacroFilters saved;
    saved.filters = MacroFilters{{"USD", "EUR"}, {"high"}};
    saved.customStartDate = QDateTime(QDate(2024, 3, 10), QTime(15, 0), Qt::LocalTime);
    const QString text = saved.toJson();
    EXPECT_EQ(text, R"({"currencies":["EUR","USD"],"customStartDate":"2024-03-10","impacts":["high"]})");
    const auto back = SavedMacroFilters::fromJson(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->filters, saved.filters);
    EXPECT_EQ(reading(*back->customStartDate), "2024-03-10 00:00:00");
    EXPECT_EQ(back->customEndDate, std::nullopt);

    const auto empty = SavedMacroFilters::fromJson("{}");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->filters.isDefault());
    for (const char *bad :
         {R"({"currencies":["USD",5]})", R"({"impacts":"high"})", R"({"customEndDate":"soon"})", "[]", "not json"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SavedMacroFilters::fromJson(QString::fromLatin1(bad)), std::nullopt);
    }
}

TEST_F(MacroRecords, FilterMatchesCurrencyExactlyAndImpactLowerCased) {
    const auto event = [](const char *id, const char *currency, const char *impact) {
        return MacroEvent::fromMap(QJsonObject{{"id", id}, {"currency", currency}, {"impact", impact}});
    };
    const QList<MacroEvent> events{event("a", "USD", "HIGH"), event("b", "usd", "high"), event("c", "USD", "Low"),
                                   event("d", "EUR", "High")};
    const auto ids = [](const QList<MacroEvent> &list) {
        QStringList out;
        for (const MacroEvent &e : list)
            out.append(e.id);
        return out;
    };
    EXPECT_EQ(ids(MacroCalendarService::filterEventsWithFilters(events, MacroFilters{{"USD"}, {"high"}})),
              QStringList({"a"}));
    EXPECT_EQ(ids(MacroCalendarService::filterEventsWithFilters(events, MacroFilters{})),
              QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(ids(MacroCalendarService::filterEventsWithFilters(events, MacroFilters{{}, {"high"}})),
              QStringList({"a", "b", "d"}));
}

TEST_F(MacroRecords, CurrencyListsAreTrimmedUpperCasedAndSorted) {
    const QList<QJsonObject> rows{{{"currency", " usd "}}, {{"currency", "USD"}}, {{"currency", "ALL"}},
                                  {{"currency", "all"}},   {{"currency", ""}},    {{"currency", "EUR"}},
                                  {{"other", 1}},          {{"currency", "cny"}}};
    EXPECT_EQ(MacroCalendarService::uniqueCurrencies(rows), QStringList({"CNY", "EUR", "USD"}));
}

TEST(MacroBounds, DaysWeeksAndRangesAreLocalDaysWrittenWithoutZone) {
    DeviceZone warsaw("Europe/Warsaw");
    using B = MacroCalendarService::Bounds;
    // Midnight to midnight: a day with a clock change has 23 or 25 hours, and each event of it lies in
    // that day alone.
    EXPECT_EQ(MacroCalendarService::dayBounds(QDate(2024, 3, 14)),
              (B{"2024-03-14T00:00:00.000", "2024-03-15T00:00:00.000"}));
    EXPECT_EQ(MacroCalendarService::dayBounds(QDate(2024, 3, 31)),
              (B{"2024-03-31T00:00:00.000", "2024-04-01T00:00:00.000"}));
    EXPECT_EQ(MacroCalendarService::dayBounds(QDate(2024, 10, 27)),
              (B{"2024-10-27T00:00:00.000", "2024-10-28T00:00:00.000"}));
    EXPECT_EQ(MacroCalendarService::cacheKey(QDate(2024, 3, 4)), "date_2024-03-04");

    const auto at = [](int y, int m, int d, int h) {
        return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::LocalTime);
    };
    const B week{"2024-03-11T00:00:00.000", "2024-03-18T00:00:00.000"};
    EXPECT_EQ(MacroCalendarService::weekBounds(at(2024, 3, 13, 10)), week); // a Wednesday
    EXPECT_EQ(MacroCalendarService::weekBounds(at(2024, 3, 17, 23)), week); // a Sunday
    EXPECT_EQ(MacroCalendarService::weekBounds(at(2024, 3, 11, 0)), week);  // Monday's first moment
    EXPECT_EQ(MacroCalendarService::currencyWeekBounds(at(2024, 3, 13, 10)), week);
    // Across the clock change both weeks end on the next Monday's midnight.
    EXPECT_EQ(MacroCalendarService::weekBounds(at(2024, 3, 27, 10)),
              (B{"2024-03-25T00:00:00.000", "2024-04-01T00:00:00.000"}));
    EXPECT_EQ(MacroCalendarService::currencyWeekBounds(at(2024, 3, 27, 10)),
              (B{"2024-03-25T00:00:00.000", "2024-04-01T00:00:00.000"}));
    // The last hour of the Sunday that ends summer time still belongs to the week from Monday.
    EXPECT_EQ(MacroCalendarService::weekBounds(at(2024, 10, 27, 23)),
              (B{"2024-10-21T00:00:00.000", "2024-10-28T00:00:00.000"}));

    EXPECT_EQ(MacroCalendarService::rangeBounds(QDate(2024, 3, 14), QDate(2024, 3, 14)),
              (B{"2024-03-14T00:00:00.000", "2024-03-15T00:00:00.000"}));
    EXPECT_EQ(MacroCalendarService::rangeBounds(QDate(2024, 3, 30), QDate(2024, 3, 31)),
              (B{"2024-03-30T00:00:00.000", "2024-04-01T00:00:00.000"}));
}

TEST(JsonText, BareValuesRoundTrip) {
    struct Case {
        QJsonValue value;
        QString text;
    } cases[] = {
        {3, "3"},
        {1.5, "1.5"},
        {"a\"b", R"("a\"b")"},
        {true, "true"},
        {QJsonValue::Null, "null"},
        {QJsonArray{1, "x"}, R"([1,"x"])"},
        {QJsonObject{{"k", 1}}, R"({"k":1})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(json_text::encode(c.value), c.text);
        EXPECT_EQ(json_text::decode(c.text), c.value);
    }
    for (const char *bad : {"", "{", "1,2", "Rates held"}) {
        SCOPED_TRACE(bad);
        QString error;
        EXPECT_EQ(json_text::decode(QString::fromLatin1(bad), &error), std::nullopt);
        EXPECT_FALSE(error.isEmpty());
    }
}
