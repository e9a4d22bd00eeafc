#include "features/analyses/trader_analysis_section.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"

#include <QHash>

#include <cmath>

namespace {

constexpr auto kRecord = "TraderAnalysisSection";

QJsonValue orNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> nonEmpty(const std::optional<QString> &text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

namespace analysis_values {

bool sameMoment(const QDateTime &a, const QDateTime &b) {
    return a == b && a.timeSpec() == b.timeSpec();
}

bool sameMoment(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
    if (!a || !b)
        return !a && !b;
    return sameMoment(*a, *b);
}

size_t hashMoment(const QDateTime &time, size_t seed) {
    return qHashMulti(seed, time.isValid() ? time.toMSecsSinceEpoch() : 0, int(time.timeSpec()));
}

QDateTime strictDate(const QJsonObject &json, const QString &key, const char *record) {
    const QString text = json_fields::requiredText(json, key, record);
    const auto parsed = parseIsoDateTime(text, ZonelessTime::Local);
    if (!parsed)
        throw std::invalid_argument(QStringLiteral("%1: \"%2\" is no ISO-8601 date-time: %3")
                                        .arg(QLatin1String(record), key, text)
                                        .toStdString());
    return *parsed;
}

QString printed(const std::optional<QString> &text) {
    return text ? *text : QStringLiteral("null");
}

QString printed(const QDateTime &time) {
    return formatIsoDateTime(time);
}

} // namespace analysis_values

TraderAnalysisSection TraderAnalysisSection::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    TraderAnalysisSection s;
    s.id = requiredText(json, QStringLiteral("id"), kRecord);
    s.analysisId = requiredText(json, QStringLiteral("analysis_id"), kRecord);
    s.title = optionalText(json, QStringLiteral("title"), kRecord);
    s.contentMd = optionalText(json, QStringLiteral("content_md"), kRecord);
    s.imageUrl = optionalText(json, QStringLiteral("image_url"), kRecord);
    const QJsonValue order = json.value(QStringLiteral("display_order"));
    if (!order.isDouble() || !std::isfinite(order.toDouble()) || std::abs(order.toDouble()) > 2147483647.0)
        wrongKind(QStringLiteral("display_order"), "a number", kRecord);
    s.displayOrder = static_cast<int>(std::trunc(order.toDouble()));
    s.createdAt = analysis_values::strictDate(json, QStringLiteral("created_at"), kRecord);
    const QJsonValue updated = json.value(QStringLiteral("updated_at"));
    if (!updated.isUndefined() && !updated.isNull())
        s.updatedAt = analysis_values::strictDate(json, QStringLiteral("updated_at"), kRecord);
    s.titleEn = optionalText(json, QStringLiteral("title_en"), kRecord);
    s.contentMdEn = optionalText(json, QStringLiteral("content_md_en"), kRecord);
    return s;
}

QJsonObject TraderAnalysisSection::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("analysis_id"), analysisId},
        {QStringLiteral("title"), orNull(title)},
        {QStringLiteral("content_md"), orNull(contentMd)},
        {QStringLiteral("image_url"), orNull(imageUrl)},
        {QStringLiteral("display_order"), displayOrder},
        {QStringLiteral("created_at"), formatIsoDateTime(createdAt)},
        {QStringLiteral("updated_at"),
         updatedAt ? QJsonValue(formatIsoDateTime(*updatedAt)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("title_en"), orNull(titleEn)},
        {QStringLiteral("content_md_en"), orNull(contentMdEn)},
    };
}

std::optional<QString> TraderAnalysisSection::getTitle(const QString &languageCode) const {
    return languageCode == QLatin1String("en") ? nonEmpty(titleEn) : title;
}

std::optional<QString> TraderAnalysisSection::getContentMd(const QString &languageCode) const {
    return languageCode == QLatin1String("en") ? nonEmpty(contentMdEn) : contentMd;
}

bool TraderAnalysisSection::operator==(const TraderAnalysisSection &o) const {
    using analysis_values::sameMoment;
    return id == o.id && analysisId == o.analysisId && title == o.title && contentMd == o.contentMd &&
           imageUrl == o.imageUrl && displayOrder == o.displayOrder && sameMoment(createdAt, o.createdAt) &&
           sameMoment(updatedAt, o.updatedAt) && titleEn == o.titleEn && contentMdEn == o.contentMdEn;
}

QString TraderAnalysisSection::toString() const {
    using analysis_values::printed;
    return QStringLiteral("TraderAnalysisSection(id: ") + id + QStringLiteral(", analysisId: ") + analysisId +
           QStringLiteral(", title: ") + printed(title) + QStringLiteral(", contentMd: ") + printed(contentMd) +
           QStringLiteral(", imageUrl: ") + printed(imageUrl) + QStringLiteral(", displayOrder: ") +
           QString::number(displayOrder) + QStringLiteral(", createdAt: ") + printed(createdAt) +
           QStringLiteral(", updatedAt: ") + (updatedAt ? printed(*updatedAt) : QStringLiteral("null")) +
           QStringLiteral(", titleEn: ") + printed(titleEn) + QStringLiteral(", contentMdEn: ") + printed(contentMdEn) +
           u')';
}

size_t qHash(const TraderAnalysisSection &s, size_t seed) {
    const auto text = [](const std::optional<QString> &t) {
        return t ? qHash(*t) + 1 : size_t(0);
    };
    seed = qHashMulti(seed, QStringLiteral("TraderAnalysisSection"), s.id, s.analysisId, text(s.title),
                      text(s.contentMd), text(s.imageUrl), s.displayOrder);
    seed = analysis_values::hashMoment(s.createdAt, seed);
    seed = s.updatedAt ? analysis_values::hashMoment(*s.updatedAt, seed) : qHashMulti(seed, 0);
    return qHashMulti(seed, text(s.titleEn), text(s.contentMdEn));
}
