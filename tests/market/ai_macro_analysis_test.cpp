// The calendar's reading of the AI explanation document: which texts give no record, which say
// so on the console, and the percent and list rules.

#include "features/market/ai_macro_analysis.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using testing_support::LogCapture;

namespace {

int errorLines(const LogCapture &log) {
    int count = 0;
    for (const QString &line : log.lines())
        count += line.startsWith(QStringLiteral("❌ [AI_MACRO] Error parsing JSON: "));
    return count;
}

QString text(const QJsonObject &document) {
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(AiMacroAnalysis, RefusedTextsAndWhetherTheyAreReported) {
    struct Case {
        const char *name;
        QString text;
        int consoleLines;
    } cases[] = {
        {"blank", "  \n ", 0},
        {"empty", "", 0},
        {"empty list", "[]", 0},
        {"JSON text", "\"about\"", 0},
        {"JSON number", "3", 0},
        {"JSON null", "null", 0},
        {"lone brace", "{", 1},
        {"not JSON", "about: CPI", 1},
        {"numbers as text", text({{"numbers", "3.1%"}}), 1},
        {"market context as text", text({{"market_context", "USD"}}), 1},
        {"scenarios as list", text({{"scenarios", QJsonArray{}}}), 1},
        {"a scenario as text", text({{"scenarios", QJsonObject{{"equal_to_forecast", "flat"}}}}), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(AiMacroAnalysis::tryParse(c.text), std::nullopt);
        EXPECT_EQ(errorLines(log), c.consoleLines);
    }
}

TEST(AiMacroAnalysis, ReadsADocumentLeniently) {
    LogCapture log;
    const auto empty = AiMacroAnalysis::tryParse("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->numbers, std::nullopt);
    EXPECT_EQ(empty->about, std::nullopt);
    EXPECT_EQ(empty->scenarios, std::nullopt);
    EXPECT_TRUE(empty->watchlist.isEmpty());

    const auto full = AiMacroAnalysis::tryParse(text({
        {"version", 2},
        {"generated_at", "whenever"},
        {"event_name", "CPI"},
        {"market_context", QJsonObject{{"currency", "USD"}, {"impact", 3}}},
        {"numbers", QJsonObject{{"previous", "3.1%"}, {"forecast", 3}, {"actual", ""}}},
        {"about", "Inflacja"},
        {"scenarios", QJsonObject{{"equal_to_forecast", QJsonObject{{"summary", "Bez zmian"}}},
                                  {"lower_than_forecast", QJsonValue::Null}}},
        {"watchlist", "DXY, ,EUR/USD"},
        {"disclaimer", QJsonValue::Null},
        {"unknown", QJsonObject{}},
    }));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->numbers, (NumbersData{"3.1%", "3.00%", "—"}));
    EXPECT_EQ(full->about, "Inflacja");
    ASSERT_TRUE(full->scenarios);
    EXPECT_EQ(full->scenarios->lowerThanForecast, std::nullopt);
    EXPECT_EQ(full->scenarios->higherThanForecast, std::nullopt);
    EXPECT_EQ(full->scenarios->equalToForecast, (ScenarioData{QStringLiteral("Bez zmian"), {}, {}, {}}));
    EXPECT_EQ(full->watchlist, QStringList({"DXY", "EUR/USD"}));
    // An about of another kind is read in its text form.
    EXPECT_EQ(AiMacroAnalysis::tryParse(text({{"about", 12}}))->about, "12");
    EXPECT_EQ(errorLines(log), 0);
}

TEST(AiMacroAnalysis, PercentRule) {
    struct Case {
        std::optional<QString> in;
        QString out;
    } cases[] = {
        {std::nullopt, "—"}, {"", "—"},          {"   ", "—"},       {"3", "3.00%"},
        {"-0.2", "-0.20%"},  {"0.5", "0.50%"},   {" 3.1% ", "3.1%"}, {"1.2K", "1.2K"},
        {"175K", "175K"},    {"1e2", "100.00%"}, {"-1.2B", "-1.2B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.value_or("none").toStdString());
        EXPECT_EQ(AiMacroAnalysis::fmtPercent(c.in), c.out);
    }
    // A JSON number goes through its text form.
    const auto doc = AiMacroAnalysis::tryParse(R"({"numbers":{"previous":0.5,"forecast":-2}})");
    ASSERT_TRUE(doc && doc->numbers);
    EXPECT_EQ(doc->numbers->previous, "0.50%");
    EXPECT_EQ(doc->numbers->forecast, "-2.00%");
    EXPECT_EQ(doc->numbers->actual, "—");
}

TEST(AiMacroAnalysis, ListRule) {
    struct Case {
        const char *name;
        QJsonValue in;
        QStringList out;
    } cases[] = {
        {"array", QJsonArray{"DXY", 5, QJsonValue::Null, true}, {"DXY", "5", "null", "true"}},
        {"array keeps blanks", QJsonArray{"", " a "}, {"", " a "}},
        {"comma text", "DXY, US10Y,, złoto", {"DXY", "US10Y", "złoto"}},
        {"number", 5, {}},
        {"object", QJsonObject{{"a", 1}}, {}},
        {"null", QJsonValue::Null, {}},
        {"missing", QJsonValue::Undefined, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AiMacroAnalysis::toList(c.in), c.out);
    }
    const auto doc = AiMacroAnalysis::tryParse(
        R"({"scenarios":{"higher_than_forecast":{"summary":"Up","indices":"S&P 500, DAX","fx":["EUR/USD"],"commodities":7}}})");
    ASSERT_TRUE(doc && doc->scenarios && doc->scenarios->higherThanForecast);
    EXPECT_EQ(doc->scenarios->higherThanForecast->indices, QStringList({"S&P 500", "DAX"}));
    EXPECT_EQ(doc->scenarios->higherThanForecast->fx, QStringList({"EUR/USD"}));
    EXPECT_TRUE(doc->scenarios->higherThanForecast->commodities.isEmpty());
}
