#include "services/delayed_proof_service.h"

#include "core/clock.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

#include <stdexcept>

using supabase::Order;
using supabase::QueryResult;
using supabase::SupabaseClient;

namespace {

struct TradingRoom {
    const char *slot;
    const char *english;
    const char *other;
};

constexpr TradingRoom tradingRooms[] = {
    {"velko", "e5f6a7b8-9012-34ab-cdef-555555555555", "b2c3d4e5-6789-0abc-def1-234567890abc"},
    {"brast", "f7a8b9c0-1234-56ab-cdef-777777777777", "a1b2c3d4-5678-9abc-def0-123456789abc"},
    {"orvanta", "e6f7a8b9-0123-45ab-cdef-666666666666", "c4d5e6f7-8901-2abc-def3-456789012abc"},
};

} // namespace

QString DelayedProofService::getRoomId(const QString &slotKey, const QString &languageCode) {
    const TradingRoom *room = &tradingRooms[0];
    for (const TradingRoom &candidate : tradingRooms)
        if (slotKey == QLatin1String(candidate.slot))
            room = &candidate;
    return QLatin1String(languageCode == u"en" ? room->english : room->other);
}

QString DelayedProofService::_cutoffIso() {
    return Clock::now().toUTC().addSecs(-delaySeconds).toString(Qt::ISODateWithMs);
}

QCoro::Task<QList<ChatMessage>> DelayedProofService::fetchDelayedMessages(QString roomId,
                                                                          std::optional<QString> beforeIso) {
    const QString bound = beforeIso.value_or(_cutoffIso());
    const QueryResult answer = co_await SupabaseClient::instance()
                                   .from(QStringLiteral("chat_messages_v"))
                                   .select()
                                   .eq(QStringLiteral("chat_id"), roomId)
                                   .lt(QStringLiteral("created_at"), bound)
                                   .order(QStringLiteral("created_at"), Order::Desc)
                                   .limit(pageSize)
                                   .execute();
    if (!answer.data.isArray())
        throw std::runtime_error("the delayed messages query did not answer a list");
    QList<ChatMessage> messages;
    for (const QJsonValue &row : answer.data.toArray()) {
        if (!row.isObject())
            throw std::invalid_argument("a delayed message row is not an object");
        messages.append(ChatMessage::fromMap(row.toObject()));
    }
    co_return messages;
}
