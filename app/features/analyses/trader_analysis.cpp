#include "features/analyses/trader_analysis.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"
#include "services/timezone_service.h"

#include <QJsonArray>

#include <cmath>

namespace {

constexpr auto kRecord = "TraderAnalysis";

QString textOr(const QJsonObject &json, const QString &key, const QString &fallback) {
    return json_fields::anyAsText(json, key).value_or(fallback);
}

std::optional<QString> textOrNull(const QJsonObject &json, const QString &key) {
    return json_fields::optionalText(json, key, kRecord);
}

// A damaged or missing stamp reads as the moment of reading, so that a row never fails on it.
QDateTime parseDate(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull())
        return QDateTime::currentDateTimeUtc();
    QString text;
    if (value.isString())
        text = value.toString();
    else
        text =
            json_fields::anyAsText(QJsonObject{{QStringLiteral("v"), value}}, QStringLiteral("v")).value_or(QString());
    if (const auto parsed = parseIsoDateTime(text, ZonelessTime::Local))
        return parsed->toUTC();
    return QDateTime::currentDateTimeUtc();
}

std::optional<int> truncatedNumber(const QJsonValue &value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = std::trunc(value.toDouble());
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(d);
}

QStringList readTags(const QJsonValue &value) {
    QStringList tags;
    if (!value.isArray())
        return tags;
    for (const QJsonValue &element : value.toArray()) {
        const QString text = json_fields::anyAsText(QJsonObject{{QStringLiteral("v"), element}}, QStringLiteral("v"))
                                 .value_or(QString());
        if (!text.isEmpty())
            tags.append(text);
    }
    return tags;
}

QJsonValue orNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<int> &number) {
    return number ? QJsonValue(*number) : QJsonValue(QJsonValue::Null);
}

QString utcText(const QDateTime &time) {
    return formatIsoDateTime(time.toUTC());
}

std::optional<QString> nonEmpty(const std::optional<QString> &text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

TraderAnalysis TraderAnalysis::fromJson(const QJsonObject &json) {
    TraderAnalysis a;
    a.id = textOr(json, QStringLiteral("id"), QString());
    a.title = textOr(json, QStringLiteral("title"), QString());
    a.subtitle = textOrNull(json, QStringLiteral("subtitle"));
    a.contentMd = textOr(json, QStringLiteral("content_md"), QString());
    a.visibility = textOr(json, QStringLiteral("visibility"), QStringLiteral("premium"));
    a.analysisType = textOr(json, QStringLiteral("analysis_type"), QStringLiteral("daily"));
    a.isPublished = json.value(QStringLiteral("is_published")) == QJsonValue(true);
    a.isActive = json.value(QStringLiteral("is_active")) != QJsonValue(false);
    a.isClosed = json.value(QStringLiteral("is_closed")) == QJsonValue(true);
    a.status = textOr(json, QStringLiteral("status"), QStringLiteral("open"));
    a.closedReason = textOrNull(json, QStringLiteral("closed_reason"));
    a.closeStatus = textOrNull(json, QStringLiteral("close_status"));
    a.closeNote = textOrNull(json, QStringLiteral("close_note"));
    a.publishedAt = parseDate(json.value(QStringLiteral("published_at")));
    a.createdAt = parseDate(json.value(QStringLiteral("created_at")));
    a.updatedAt = parseDate(json.value(QStringLiteral("updated_at")));
    const QJsonValue closedAt = json.value(QStringLiteral("closed_at"));
    if (!closedAt.isUndefined() && !closedAt.isNull())
        a.closedAt = parseDate(closedAt);
    a.coverUrl = textOrNull(json, QStringLiteral("cover_url"));
    a.tags = readTags(json.value(QStringLiteral("tags")));
    a.authorId = textOrNull(json, QStringLiteral("author_id"));
    a.readTimeMin = truncatedNumber(json.value(QStringLiteral("read_time_min")));
    a.pinOrder = truncatedNumber(json.value(QStringLiteral("pin_order")));
    a.titleEn = textOrNull(json, QStringLiteral("title_en"));
    a.subtitleEn = textOrNull(json, QStringLiteral("subtitle_en"));
    a.contentMdEn = textOrNull(json, QStringLiteral("content_md_en"));
    return a;
}

QJsonObject TraderAnalysis::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), orNull(subtitle)},
        {QStringLiteral("content_md"), contentMd},
        {QStringLiteral("visibility"), visibility},
        {QStringLiteral("analysis_type"), analysisType},
        {QStringLiteral("is_published"), isPublished},
        {QStringLiteral("is_active"), isActive},
        {QStringLiteral("is_closed"), isClosed},
        {QStringLiteral("status"), status},
        {QStringLiteral("closed_reason"), orNull(closedReason)},
        {QStringLiteral("close_status"), orNull(closeStatus)},
        {QStringLiteral("close_note"), orNull(closeNote)},
        {QStringLiteral("published_at"), utcText(publishedAt)},
        {QStringLiteral("created_at"), utcText(createdAt)},
        {QStringLiteral("updated_at"), utcText(updatedAt)},
        {QStringLiteral("closed_at"), closedAt ? QJsonValue(utcText(*closedAt)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("cover_url"), orNull(coverUrl)},
        {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
        {QStringLiteral("author_id"), orNull(authorId)},
        {QStringLiteral("read_time_min"), orNull(readTimeMin)},
        {QStringLiteral("pin_order"), orNull(pinOrder)},
        {QStringLiteral("title_en"), orNull(titleEn)},
        {QStringLiteral("subtitle_en"), orNull(subtitleEn)},
        {QStringLiteral("content_md_en"), orNull(contentMdEn)},
    };
}

QString TraderAnalysis::getTitle(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return nonEmpty(titleEn).value_or(QString());
    return title;
}

std::optional<QString> TraderAnalysis::getSubtitle(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return nonEmpty(subtitleEn);
    return subtitle;
}

std::optional<QString> TraderAnalysis::getContentMd(const QString &languageCode) const {
    if (languageCode == QLatin1String("en"))
        return nonEmpty(contentMdEn);
    return contentMd;
}

bool TraderAnalysis::isPremium() const {
    return visibility == QLatin1String("premium");
}

bool TraderAnalysis::isWeekly() const {
    return analysisType.toLower() == QLatin1String("weekly");
}

QString TraderAnalysis::formattedPublishedDate() const {
    return analysis_values::formatDayAndTime(publishedAt);
}

namespace analysis_values {

QString formatDayAndTime(const QDateTime &time) {
    const QDateTime shown = time.timeSpec() == Qt::UTC ? TimezoneService::toUserTimezone(time) : time;
    const auto two = [](int n) {
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    return two(shown.date().day()) + u'.' + two(shown.date().month()) + u'.' + QString::number(shown.date().year()) +
           QStringLiteral(" – ") + two(shown.time().hour()) + u':' + two(shown.time().minute());
}

} // namespace analysis_values
