#include "services/delayed_proof_service.h"

#include "core/clock.h"
#include "services/trading_rooms.h"
#include "supabase/supabase_client.h"

#include <QJsonArray>

#include <stdexcept>

using supabase::Order;
using supabase::QueryResult;
using supabase::SupabaseClient;

QString DelayedProofService::getRoomId(const QString &slotKey, const QString &languageCode) {
    return TradingRooms::forSlot(slotKey).forLanguage(languageCode);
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
