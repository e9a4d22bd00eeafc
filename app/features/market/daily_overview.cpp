#include "features/market/daily_overview.h"

#include "core/iso_date_time.h"
#include "features/market/json_text.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

#include <stdexcept>

namespace {

// Every element in its text form, empty ones dropped; anything but a list gives no lines. Lines
// of spaces only are kept: the editor already split the text into its non-blank lines.
QStringList toList(const QJsonValue &value) {
    QStringList lines;
    if (!value.isArray())
        return lines;
    for (const QJsonValue &element : value.toArray()) {
        const QString text = element.isNull() || element.isUndefined() ? QString() : json_text::plain(element);
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines;
}

} // namespace

DailyOverview DailyOverview::fromMap(const QJsonObject &row, const QString &language) {
    const bool english = language == QLatin1String("en");
    const QJsonValue date = row.value(QStringLiteral("date"));
    if (!date.isString() || !parseIsoDateTime(date.toString(), ZonelessTime::Local))
        throw std::invalid_argument("daily overview: date is not a date text");
    const auto column = [&](const char *name) {
        return toList(row.value(QString::fromLatin1(name) + (english ? QStringLiteral("_en") : QString())));
    };
    DailyOverview overview;
    overview.macroData = column("macro_data");
    overview.marketAnalysis = column("market_analysis");
    overview.generalContext = column("general_context");
    return overview;
}

QCoro::Task<std::optional<DailyOverview>> DailyOverviewService::fetchForDate(QDate day, QString language) const {
    const supabase::QueryResult result =
        co_await _client.from(QStringLiteral("daily_market_overview"))
            .select(QStringLiteral("date, macro_data, market_analysis, general_context, macro_data_en, "
                                   "market_analysis_en, general_context_en"))
            .eq(QStringLiteral("date"), day.toString(QStringLiteral("yyyy-MM-dd")))
            .maybeSingle()
            .execute();
    const auto row = result.row();
    if (!row)
        co_return std::nullopt;
    // JSON carries dates as text, so a text date is all the reader needs to accept here.
    co_return DailyOverview::fromMap(*row, language);
}
