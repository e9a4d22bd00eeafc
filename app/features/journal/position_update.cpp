#include "features/journal/position_update.h"

#include "core/json_fields.h"
#include "services/timezone_service.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// A time without a zone is UTC with the same fields; one that cannot be read is now.
IsoTimestamp lenientTime(const QJsonObject &row, const QString &key) {
    const auto parsed = IsoTimestamp::parse(json_fields::anyAsText(row, key).value_or(QString()), ZonelessTime::Utc);
    return parsed ? *parsed : IsoTimestamp::nowUtc();
}

QStringList fromArray(const QJsonArray &array) {
    QStringList items;
    for (const QJsonValue &item : array) {
        const QString text = json_fields::valueAsText(item).value_or(QString());
        if (!text.isEmpty())
            items.append(text);
    }
    return items;
}

// Stored in many shapes over time: an array, an array written out as JSON text, a single word.
QStringList emotionList(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull())
        return {};
    if (v.isArray())
        return fromArray(v.toArray());
    if (v.isString() && !v.toString().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isArray())
            return fromArray(doc.array());
        return {v.toString()};
    }
    const QString text = json_fields::valueAsText(v).value_or(QString());
    return text.isEmpty() ? QStringList() : QStringList{text};
}

QJsonValue orNull(const std::optional<QString> &v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

} // namespace

PositionUpdate PositionUpdate::fromJson(const QJsonObject &row) {
    PositionUpdate u;
    u.id = json_fields::anyAsText(row, "id");
    u.journalEntryId = json_fields::anyAsText(row, "journal_entry_id");
    u.updateTime = lenientTime(row, "update_time");
    u.updateText = json_fields::anyAsText(row, "update_text").value_or(QString());
    u.emotionsDuring = emotionList(row.value("emotions_during"));
    u.emotionsDescription = json_fields::anyAsText(row, "emotions_description");
    u.screenshotUrl = json_fields::anyAsText(row, "screenshot_url");
    u.createdAt = lenientTime(row, "created_at");
    return u;
}

QJsonObject PositionUpdate::toJson() const {
    return QJsonObject{
        {"id", orNull(id)},
        {"journal_entry_id", orNull(journalEntryId)},
        {"update_time", updateTime.toString()},
        {"update_text", updateText},
        {"emotions_during", QJsonArray::fromStringList(emotionsDuring)},
        {"emotions_description", orNull(emotionsDescription)},
        {"screenshot_url", orNull(screenshotUrl)},
        {"created_at", createdAt.toString()},
    };
}

std::optional<QString> PositionUpdate::emotionsDisplay() const {
    if (emotionsDuring.isEmpty())
        return std::nullopt;
    return emotionsDuring.join(QStringLiteral(", "));
}

QString PositionUpdate::formattedTime() const {
    return TimezoneService::toUserTimezone(updateTime.toDateTime()).toString(QStringLiteral("HH:mm"));
}
