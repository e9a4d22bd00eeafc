#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

// The payload the router gets for a desktop notification, built from an outbox row's event type and
// its record payload. Every value is text: a value taken from the record is its text form, the
// empty text when the record lacks it or holds null.
namespace desktop_payload {

// Written on every desktop payload; nothing reads it.
inline const QString clickAction = QStringLiteral("ORVANTA_NOTIFICATION_CLICK");

QMap<QString, QString> forOutboxEvent(const QString &eventType, const QJsonObject &payload);

} // namespace desktop_payload
