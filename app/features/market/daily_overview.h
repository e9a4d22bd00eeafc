#pragma once

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// The administrators' briefing of one day in one language: macro data, market analysis and
// general context, each a list of lines. English is read only for the language "en", and then
// without falling back to Polish: empty English columns give empty lists.
struct DailyOverview {
    QStringList macroData;
    QStringList marketAnalysis;
    QStringList generalContext;

    // Throws std::invalid_argument when the row's date is not a text that reads as a date.
    static DailyOverview fromMap(const QJsonObject &row, const QString &language);

    bool operator==(const DailyOverview &) const = default;
};

// The reader of daily_market_overview, one row per date.
class DailyOverviewService final {
public:
    explicit DailyOverviewService(supabase::SupabaseClient &client) : _client(client) {}

    // The row of the day (its own calendar fields); none when there is no row. Every failure
    // (the back end, two rows, an unreadable date) reaches the caller as the thrown error.
    QCoro::Task<std::optional<DailyOverview>> fetchForDate(QDate day, QString language = QStringLiteral("pl")) const;

private:
    supabase::SupabaseClient &_client;
};
