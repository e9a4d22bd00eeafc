#include "features/chat/realtime_message.h"

QString RealtimeMessage::op() const {
    const QJsonValue type = raw.value(QStringLiteral("eventType"));
    return type.isString() ? type.toString() : QStringLiteral("unknown");
}
