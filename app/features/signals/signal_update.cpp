#include "features/signals/signal_update.h"

namespace signal_values {

QDateTime parseUtc(const QString &text) {
    QString iso = text.trimmed();
    // Postgres writes a space between the date and the time.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return {};
    if (parsed.timeSpec() == Qt::LocalTime)
        return QDateTime(parsed.date(), parsed.time(), Qt::UTC);
    return parsed.toUTC();
}

QString isoText(const QDateTime &when) {
    return when.toString(Qt::ISODateWithMs);
}

std::optional<QString> optionalText(const QJsonObject &row, const QString &key) {
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw SignalFormatError(QStringLiteral("\"%1\" is not a text").arg(key).toStdString());
    return value.toString();
}

QJsonValue orNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace signal_values

namespace {

QString requiredText(const QJsonObject &row, const QString &key) {
    const QJsonValue value = row.value(key);
    if (!value.isString())
        throw SignalFormatError(QStringLiteral("update \"%1\" is missing or not a text").arg(key).toStdString());
    return value.toString();
}

} // namespace

SignalUpdate SignalUpdate::fromMap(const QJsonObject &row) {
    using namespace signal_values;
    SignalUpdate update;
    update.id = requiredText(row, QStringLiteral("id"));
    update.signalId = requiredText(row, QStringLiteral("signal_id"));
    update.message = requiredText(row, QStringLiteral("message"));
    update.messageEn = optionalText(row, QStringLiteral("message_en"));
    update.text = optionalText(row, QStringLiteral("text"));
    update.screenshotUrl = optionalText(row, QStringLiteral("screenshot_url"));
    const QString timestamp = requiredText(row, QStringLiteral("timestamp"));
    update.timestamp = parseUtc(timestamp);
    if (!update.timestamp.isValid())
        throw SignalFormatError(QStringLiteral("update timestamp \"%1\" is no date-time").arg(timestamp).toStdString());
    return update;
}

QJsonObject SignalUpdate::toMap() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("signal_id"), signalId},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("message_en"), signal_values::orNull(messageEn)},
                       {QStringLiteral("text"), signal_values::orNull(text)},
                       {QStringLiteral("screenshot_url"), signal_values::orNull(screenshotUrl)},
                       {QStringLiteral("timestamp"), signal_values::isoText(timestamp)}};
}

std::optional<QString> SignalUpdate::getMessage(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return messageEn && !messageEn->isEmpty() ? messageEn : std::nullopt;
    return message;
}
