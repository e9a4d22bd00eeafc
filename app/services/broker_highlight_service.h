#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace supabase {
class SupabaseClient;
}

// One row of broker_highlight: the partner broker's current bonus.
struct BrokerHighlight {
    QString id;
    QString bonusText;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Throws std::invalid_argument when `id` or `bonus_text` is missing or not text, or when a time
    // stamp is missing or no ISO-8601 text.
    static BrokerHighlight fromMap(const QJsonObject &row);
};

// Reads the partner broker's bonus text for the partner-broker screen.
class BrokerHighlightService final {
public:
    explicit BrokerHighlightService(supabase::SupabaseClient &client);

    // The bonus text of the row updated last, or none: no row, a failed read and a malformed row
    // alike (only the log tells them apart). Never throws.
    QCoro::Task<std::optional<QString>> fetchLatest();

private:
    QPointer<supabase::SupabaseClient> _client;
};
