#include "features/market/macro_event.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "features/market/json_text.h"
#include "services/timezone_service.h"

#include <QDebug>
#include <QJsonArray>

#include <stdexcept>

namespace {

std::optional<QString> textOf(const QJsonObject &row, const QString &key) {
    return json_text::textForm(row.value(key));
}

// A figure read as text and trimmed. Numbers and flags are read through their text form (the
// collector may send 1.5 for "1.5"); an object or a list is no figure and fails the row.
std::optional<QString> figureOf(const QJsonObject &row, const QString &key) {
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (value.isObject() || value.isArray())
        throw std::invalid_argument(QStringLiteral("\"%1\" must be text").arg(key).toStdString());
    return json_text::plain(value).trimmed();
}

// The current time is read only when a field needs it: a local time costs a zone look-up, and the
// cached-day path builds hundreds of records per frame.
QDateTime timeOrNow(const std::optional<QString> &text) {
    const auto parsed = text ? parseIsoDateTime(*text, ZonelessTime::Local) : std::nullopt;
    return parsed ? *parsed : Clock::now();
}

std::optional<int> fearGreedValue(const QJsonObject &row) {
    const auto text = textOf(row, QStringLiteral("fear_greed_index_value"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    if (!ok || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

std::optional<QString> documentOf(const QJsonObject &row, const QString &key) {
    const QJsonValue value = row.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return json_text::encode(value);
}

// The stored JSON text back as the value it encodes; a text that is no JSON stays a text.
QJsonValue decodedOrText(const std::optional<QString> &text) {
    if (!text)
        return QJsonValue::Null;
    const auto decoded = json_text::decode(*text);
    return decoded ? *decoded : QJsonValue(*text);
}

QJsonValue orNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue::Null;
}

QString orDash(const std::optional<QString> &text) {
    return text && !text->trimmed().isEmpty() ? *text : QStringLiteral("-");
}

MacroEvent fallbackRecord() {
    const QDateTime now = Clock::now();
    MacroEvent event;
    event.id = QStringLiteral("fallback-") + QString::number(now.toMSecsSinceEpoch());
    event.eventTime = now;
    event.eventName = QStringLiteral("Error Loading Event");
    event.createdAt = now;
    event.updatedAt = now;
    return event;
}

} // namespace

std::optional<QDateTime> MacroEvent::readEventTime(const QString &raw) {
    if (raw.isEmpty())
        return std::nullopt;
    QString text = raw;
    const bool plain = !text.contains(u'+') && (!text.contains(u'-') || text.size() <= 10);
    if (!plain) {
        // The forms the back end and older collectors write: "2024-03-14 13:30:00+00".
        if (text.contains(u' ') && !text.contains(u'T'))
            text.replace(text.indexOf(u' '), 1, QStringLiteral("T"));
        if (text.endsWith(QLatin1String("+00")) && !text.endsWith(QLatin1String("+00:00")))
            text.replace(QLatin1String("+00"), QLatin1String("+00:00"));
        if (text.endsWith(QLatin1String("-00")) && !text.endsWith(QLatin1String("-00:00")))
            text.replace(QLatin1String("-00"), QLatin1String("-00:00"));
    }
    return parseIsoDateTime(text, ZonelessTime::Local);
}

QDateTime MacroEvent::parseEventTime(const QString &raw) {
    const auto parsed = readEventTime(raw);
    if (!parsed)
        return Clock::now();
    // An instant keeps its UTC fields: the digits are Warsaw's, whatever the designator says.
    if (parsed->timeSpec() == Qt::UTC)
        return QDateTime(parsed->date(), parsed->time(), Qt::LocalTime);
    return *parsed;
}

std::optional<QString> MacroEvent::coerceAiPostPublication(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return std::nullopt;
    case QJsonValue::String: {
        const QString trimmed = value.toString().trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        for (const char *key : {"text", "content", "message", "summary"}) {
            const QJsonValue entry = object.value(QLatin1String(key));
            if (entry.isString() && !entry.toString().trimmed().isEmpty())
                return entry.toString().trimmed();
        }
        return json_text::plain(object);
    }
    case QJsonValue::Array: {
        const QJsonArray list = value.toArray();
        return list.isEmpty() ? QStringLiteral("[]") : json_text::plain(list.first());
    }
    default:
        return json_text::plain(value);
    }
}

MacroEvent MacroEvent::fromMap(const QJsonObject &row) {
    try {
        MacroEvent e;
        const auto id = textOf(row, QStringLiteral("id"));
        e.id = id ? *id : QStringLiteral("unknown-") + QString::number(Clock::nowMs());
        e.eventTime = parseEventTime(textOf(row, QStringLiteral("event_time")).value_or(QString()));
        e.eventName = textOf(row, QStringLiteral("event"));
        e.currency = textOf(row, QStringLiteral("currency")).value_or(QStringLiteral("UNKNOWN"));
        e.impact = textOf(row, QStringLiteral("impact")).value_or(QStringLiteral("LOW"));
        e.previous = textOf(row, QStringLiteral("previous"));
        e.forecast = textOf(row, QStringLiteral("forecast"));
        e.actual = textOf(row, QStringLiteral("actual"));
        e.previousDb = figureOf(row, QStringLiteral("previous"));
        e.forecastDb = figureOf(row, QStringLiteral("forecast"));
        e.actualDb = figureOf(row, QStringLiteral("actual"));
        e.descriptionAi = textOf(row, QStringLiteral("description_ai"));
        e.aiDefinition = textOf(row, QStringLiteral("ai_definition"));
        e.aiMarketImpact = textOf(row, QStringLiteral("ai_market_impact"));
        e.aiAssetReaction = textOf(row, QStringLiteral("ai_asset_reaction"));
        e.aiSentimentContext = textOf(row, QStringLiteral("ai_sentiment_context"));
        e.tradingReactionAi = textOf(row, QStringLiteral("trading_reaction_ai"));
        e.fearGreedIndexValue = fearGreedValue(row);
        e.fearGreedCommentAi = textOf(row, QStringLiteral("fear_greed_comment_ai"));
        e.aiResponse = textOf(row, QStringLiteral("ai_response"));
        e.aiExplanation = documentOf(row, QStringLiteral("ai_explanation"));
        const QJsonValue post = row.value(QStringLiteral("ai_post_publication"));
        e.aiPostPublication =
            post.isString() ? std::optional(post.toString()) : documentOf(row, QStringLiteral("ai_post_publication"));
        e.aiPostPublicationSimple = coerceAiPostPublication(post);
        e.aiExplanationEn = documentOf(row, QStringLiteral("ai_explanation_en"));
        e.aiPostPublicationEn = coerceAiPostPublication(row.value(QStringLiteral("ai_post_publication_en")));
        e.createdAt = timeOrNow(textOf(row, QStringLiteral("created_at")));
        e.updatedAt = timeOrNow(textOf(row, QStringLiteral("updated_at")));
        return e;
    } catch (const std::exception &) {
        return fallbackRecord();
    }
}

QJsonObject MacroEvent::toMap() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("event_time"), formatIsoDateTime(eventTime)},
        {QStringLiteral("event"), orNull(eventName)},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("impact"), impact},
        {QStringLiteral("previous"), orNull(previous)},
        {QStringLiteral("forecast"), orNull(forecast)},
        {QStringLiteral("actual"), orNull(actual)},
        {QStringLiteral("previous_db"), orNull(previousDb)},
        {QStringLiteral("forecast_db"), orNull(forecastDb)},
        {QStringLiteral("actual_db"), orNull(actualDb)},
        {QStringLiteral("created_at"), formatIsoDateTime(createdAt)},
        {QStringLiteral("updated_at"), formatIsoDateTime(updatedAt)},
        {QStringLiteral("description_ai"), orNull(descriptionAi)},
        {QStringLiteral("ai_definition"), orNull(aiDefinition)},
        {QStringLiteral("ai_market_impact"), orNull(aiMarketImpact)},
        {QStringLiteral("ai_asset_reaction"), orNull(aiAssetReaction)},
        {QStringLiteral("ai_sentiment_context"), orNull(aiSentimentContext)},
        {QStringLiteral("trading_reaction_ai"), orNull(tradingReactionAi)},
        {QStringLiteral("fear_greed_index_value"),
         fearGreedIndexValue ? QJsonValue(*fearGreedIndexValue) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("fear_greed_comment_ai"), orNull(fearGreedCommentAi)},
        {QStringLiteral("ai_response"), orNull(aiResponse)},
        {QStringLiteral("ai_explanation"), decodedOrText(aiExplanation)},
        {QStringLiteral("ai_post_publication"), decodedOrText(aiPostPublication)},
        {QStringLiteral("ai_post_publication_simple"), orNull(aiPostPublicationSimple)},
        {QStringLiteral("ai_explanation_en"), decodedOrText(aiExplanationEn)},
        {QStringLiteral("ai_post_publication_en"), orNull(aiPostPublicationEn)},
    };
}

MacroEvent MacroEvent::copyWith(const std::optional<QString> &newActual,
                                const std::optional<QString> &newSimple) const {
    MacroEvent copy = *this;
    if (newActual)
        copy.actual = newActual;
    if (newSimple)
        copy.aiPostPublicationSimple = newSimple;
    return copy;
}

QString MacroEvent::displayPrevious() const {
    return orDash(previous);
}

QString MacroEvent::displayForecast() const {
    return orDash(forecast);
}

QString MacroEvent::displayActual() const {
    return orDash(actual);
}

QString MacroEvent::formattedTime() const {
    return TimezoneService::fromPolishTimezoneToUserTimezone(eventTime).toString(QStringLiteral("HH:mm"));
}

std::optional<QString> MacroEvent::getAiExplanationJson(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return aiExplanationEn && !aiExplanationEn->isEmpty() ? aiExplanationEn : std::nullopt;
    return aiExplanation;
}

std::optional<QString> MacroEvent::getAiPostPublication(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return aiPostPublicationEn && !aiPostPublicationEn->isEmpty() ? aiPostPublicationEn : std::nullopt;
    return aiPostPublicationSimple;
}

QString MacroEvent::toDebugString() const {
    return QStringLiteral("MacroEvent(id: %1, eventTime: %2, eventName: %3, currency: %4, impact: %5)")
        .arg(id, formatIsoDateTime(eventTime), eventName.value_or(QStringLiteral("null")), currency, impact);
}

QDebug operator<<(QDebug debug, const MacroEvent &event) {
    QDebugStateSaver saver(debug);
    debug.noquote() << event.toDebugString();
    return debug;
}
