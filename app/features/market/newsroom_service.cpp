#include "features/market/newsroom_service.h"

#include "core/iso_date_time.h"
#include "core/log.h"
#include "core/stream.h"
#include "features/market/json_text.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <exception>

using supabase::SupabaseClient;

namespace {

const QString kNoTitle = QStringLiteral("No title");

QPointer<SupabaseClient> &overrideClient() {
    static QPointer<SupabaseClient> client;
    return client;
}

NewsEvent headlineOnly(const std::optional<QString> &headline, const QJsonObject &row,
                       std::optional<QString> about = std::nullopt) {
    NewsEvent item;
    item.title = headline.value_or(kNoTitle);
    item.publishedAt = NewsroomService::_parseTimestamp(row.value(QStringLiteral("timestamp")));
    item.about = std::move(about);
    return item;
}

} // namespace

void NewsroomService::useClient(SupabaseClient *client) {
    overrideClient() = client;
}

SupabaseClient &NewsroomService::_supabase() {
    if (SupabaseClient *client = overrideClient().data())
        return *client;
    return SupabaseClient::instance();
}

QCoro::Task<QList<NewsEvent>> NewsroomService::fetchNewsEvents(QString language, int limit, int offset) {
    Log::print(QStringLiteral("🔄 [NEWSROOM] Fetching news events (limit: %1, offset: %2, language: %3)")
                   .arg(limit)
                   .arg(offset)
                   .arg(language));
    std::exception_ptr failure;
    supabase::QueryResult result;
    try {
        result =
            co_await _supabase()
                .from(QStringLiteral("news"))
                .select(QStringLiteral("id, title, timestamp, country, currency, ai_explanation, ai_explanation_en"))
                .order(QStringLiteral("timestamp"), supabase::Order::Desc)
                .range(offset, offset + limit - 1) // both ends included
                .execute();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Log::print(QStringLiteral("❌ [NEWSROOM] Exception fetching news events: ") + streamErrorMessage(failure));
        throw supabase::BackendError::of(failure, supabase::BackendError::Source::Database);
    }
    if (!result.data.isArray()) {
        Log::print(QStringLiteral("❌ [NEWSROOM] Invalid response from Supabase"));
        throw supabase::BackendError::invalidAnswer(supabase::BackendError::Source::Database,
                                                    QStringLiteral("the news answer is not a list"));
    }
    const QJsonArray rows = result.data.toArray();
    QList<NewsEvent> items;
    for (const QJsonValue &row : rows) {
        if (!row.isObject()) {
            Log::print(QStringLiteral("❌ [NEWSROOM] Error parsing news event: row is not an object"));
            Log::print(QStringLiteral("❌ [NEWSROOM] Problematic row: ") + json_text::encode(row));
            continue;
        }
        if (auto item = _parseNewsEvent(row.toObject(), language))
            items.append(std::move(*item));
    }
    Log::print(QStringLiteral("✅ [NEWSROOM] Successfully parsed %1/%2 news events").arg(items.size()).arg(rows.size()));
    co_return items;
}

std::optional<NewsEvent> NewsroomService::_parseNewsEvent(const QJsonObject &row, const QString &language) {
    try {
        const std::optional<QString> headline = json_text::textForm(row.value(QStringLiteral("title")));
        QJsonValue explanation;
        if (language == QLatin1String("en")) {
            explanation = row.value(QStringLiteral("ai_explanation_en"));
            if (explanation.isUndefined() || explanation.isNull() ||
                (explanation.isString() && explanation.toString().trimmed().isEmpty()))
                return headlineOnly(headline, row);
        } else {
            explanation = row.value(QStringLiteral("ai_explanation"));
        }

        std::optional<QJsonObject> document;
        if (explanation.isString()) {
            QString error;
            const auto decoded = json_text::decode(explanation.toString(), &error);
            if (!decoded || !decoded->isObject()) {
                if (decoded)
                    error = QStringLiteral("the document is no JSON object");
                Log::print(QStringLiteral("⚠️ [NEWSROOM] Failed to parse ai_explanation as JSON: ") + error);
                return headlineOnly(headline, row, explanation.toString());
            }
            document = decoded->toObject();
        } else if (explanation.isObject()) {
            document = explanation.toObject();
        }

        if (!document)
            return headlineOnly(headline, row, json_text::textForm(explanation));

        NewsEvent item = NewsEvent::fromJson(*document);
        if (headline)
            item.title = *headline;
        if (!item.publishedAt)
            item.publishedAt = _parseTimestamp(row.value(QStringLiteral("timestamp")));
        item.countryCode.reset();
        return item;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [NEWSROOM] Error parsing news event: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

std::optional<QDateTime> NewsroomService::_parseTimestamp(const QJsonValue &value) {
    if (!value.isString())
        return std::nullopt;
    if (const auto parsed = parseIsoDateTime(value.toString(), ZonelessTime::Local))
        return parsed;
    Log::print(QStringLiteral("⚠️ [NEWSROOM] Failed to parse timestamp: ") + value.toString());
    return std::nullopt;
}
