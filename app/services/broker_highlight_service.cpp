#include "services/broker_highlight_service.h"

#include "core/iso_date_time.h"
#include "core/log.h"
#include "supabase/supabase_client.h"

#include <stdexcept>

namespace {

QString requiredText(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    if (!value.isString())
        throw std::invalid_argument(std::string(key) + " is missing or not text");
    return value.toString();
}

QDateTime requiredTime(const QJsonObject &row, const char *key) {
    const auto parsed = parseIsoDateTime(requiredText(row, key), ZonelessTime::Utc);
    if (!parsed)
        throw std::invalid_argument(std::string(key) + " is no ISO-8601 time");
    return *parsed;
}

} // namespace

BrokerHighlight BrokerHighlight::fromMap(const QJsonObject &row) {
    BrokerHighlight highlight;
    highlight.id = requiredText(row, "id");
    highlight.bonusText = requiredText(row, "bonus_text");
    highlight.createdAt = requiredTime(row, "created_at");
    highlight.updatedAt = requiredTime(row, "updated_at");
    return highlight;
}

BrokerHighlightService::BrokerHighlightService(supabase::SupabaseClient &client) : _client(&client) {}

QCoro::Task<std::optional<QString>> BrokerHighlightService::fetchLatest() {
    try {
        if (!_client)
            throw std::runtime_error("no back-end client");
        const auto result = co_await _client->from(QStringLiteral("broker_highlight"))
                                .select(QStringLiteral("id, bonus_text, created_at, updated_at"))
                                .order(QStringLiteral("updated_at"), supabase::Order::Desc)
                                .limit(1)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        if (!row)
            co_return std::nullopt;
        co_return BrokerHighlight::fromMap(*row).bonusText;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Error fetching broker highlight: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
