/*
 * Turns JSON documents into NewsEvent values and back, and gives the screens their display texts.
 * fromJson reads explanation documents as well as the form that toJson writes, taking the first
 * key present where several may carry a field. toJson writes null for an absent field and the
 * reader treats null like a missing key, so absent stays absent on the way through.
 */
#include "features/market/news_event.h"

#include "core/clock.h"
#include "core/iso_date_time.h"
#include "features/market/ai_document_keys.h"
#include "features/market/json_text.h"
#include "services/timezone_service.h"

namespace {

// A document's time: a zone-less text counts as UTC; anything unreadable as the moment of reading.
QDateTime documentTime(const QJsonValue &value) {
    if (value.isString())
        if (const auto parsed = parseIsoDateTime(value.toString(), ZonelessTime::Utc))
            return *parsed;
    return Clock::now().toUTC();
}

bool present(const QJsonObject &map, const QString &key) {
    // A missing key gives an undefined value and an explicit null gives a null one; both count as
    // absent. An empty text counts as present.
    const QJsonValue value = map.value(key);
    return !value.isUndefined() && !value.isNull();
}

std::optional<QString> firstText(const QJsonObject &map, std::initializer_list<QString> keys) {
    // The first key present decides, even if its text is empty; the later ones are then not tried.
    for (const QString &key : keys)
        if (present(map, key))
            return json_text::plain(map.value(key));
    return std::nullopt;
}

} // namespace

NewsEvent NewsEvent::fromJson(const QJsonObject &map) {
    // The generated time wins over the published one. If it is present but unreadable, the current
    // moment is used and the published time is not tried; with neither key, the time stays absent.
    NewsEvent item;
    if (present(map, ai_document::generatedAt))
        item.publishedAt = documentTime(map.value(ai_document::generatedAt));
    else if (present(map, ai_document::publishedAt))
        item.publishedAt = documentTime(map.value(ai_document::publishedAt));
    if (const auto numbers = json_text::objectMember(map, ai_document::numbers)) {
        // A value without a text form keeps its name and gets an empty text, which hasNumbers()
        // then does not count.
        QMap<QString, QString> figures;
        for (auto it = numbers->begin(); it != numbers->end(); ++it)
            figures.insert(it.key(), json_text::textForm(it.value()).value_or(QString()));
        item.numbers = figures;
    }
    // Kept as the raw object, so toJson can write it back unchanged.
    item.scenarios = json_text::objectMember(map, ai_document::scenarios);
    item.about = firstText(map, {ai_document::about, ai_document::summary, ai_document::description});
    item.title = firstText(map, {ai_document::eventName, ai_document::title}).value_or(QString());
    if (const auto context = json_text::objectMember(map, ai_document::marketContext))
        item.currency = json_text::textForm(context->value(ai_document::currency));
    return item;
}

QJsonObject NewsEvent::toJson() const {
    const auto orNull = [](const std::optional<QString> &text) {
        return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
    };
    QJsonObject map;
    map.insert(ai_document::eventName, title);
    // A default QJsonValue is null, the same as the explicit Null used elsewhere here.
    map.insert(ai_document::generatedAt, publishedAt ? QJsonValue(formatIsoDateTime(*publishedAt)) : QJsonValue());
    map.insert(ai_document::about, orNull(about));
    // An empty map becomes an empty object and an absent one becomes null, which keeps the two
    // apart in the document.
    if (numbers) {
        QJsonObject figures;
        for (auto it = numbers->begin(); it != numbers->end(); ++it)
            figures.insert(it.key(), it.value());
        map.insert(ai_document::numbers, figures);
    } else {
        map.insert(ai_document::numbers, QJsonValue::Null);
    }
    map.insert(ai_document::scenarios, scenarios ? QJsonValue(*scenarios) : QJsonValue());
    // Nested because fromJson looks for the currency inside this object; without a currency the
    // whole object is null.
    map.insert(ai_document::marketContext,
               currency ? QJsonValue(QJsonObject{{ai_document::currency, *currency}}) : QJsonValue());
    map.insert(ai_document::countryCode, orNull(countryCode));
    return map;
}

bool NewsEvent::hasNumbers() const {
    if (!numbers)
        return false;
    // One filled figure is enough: an empty "actual" beside a "forecast" of "2.1" gives true, an
    // empty "actual" alone gives false.
    for (const QString &value : *numbers)
        if (!value.isEmpty())
            return true;
    return false;
}

std::optional<QString> NewsEvent::formattedPublishedAt() const {
    if (!publishedAt)
        return std::nullopt;
    // A local time has no known zone to convert from, so it is shown as it stands. A UTC time is
    // moved: 08:05 UTC reads 09:05 for a user at +01:00.
    const QDateTime shown =
        publishedAt->timeSpec() == Qt::LocalTime ? *publishedAt : TimezoneService::toUserTimezone(*publishedAt);
    return shown.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString NewsEvent::number(const QString &name) const {
    // No map, an unknown name and an empty figure all give an empty text, so callers cannot tell
    // them apart here.
    return numbers ? numbers->value(name) : QString();
}
