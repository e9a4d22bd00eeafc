#include "features/analyses/trader_analysis_update.h"

#include "features/analyses/trader_analysis_section.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"

#include <QHash>

namespace {

constexpr auto kRecord = "TraderAnalysisUpdate";

} // namespace

TraderAnalysisUpdate TraderAnalysisUpdate::fromJson(const QJsonObject &json) {
    using namespace json_fields;
    TraderAnalysisUpdate u;
    u.id = requiredText(json, QStringLiteral("id"), kRecord);
    u.analysisId = requiredText(json, QStringLiteral("analysis_id"), kRecord);
    u.messageMd = requiredText(json, QStringLiteral("message_md"), kRecord);
    u.createdAt = analysis_values::strictDate(json, QStringLiteral("created_at"), kRecord);
    u.messageMdEn = optionalText(json, QStringLiteral("message_md_en"), kRecord);
    return u;
}

QJsonObject TraderAnalysisUpdate::toJson() const {
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("analysis_id"), analysisId},
        {QStringLiteral("message_md"), messageMd},
        {QStringLiteral("created_at"), formatIsoDateTime(createdAt)},
        {QStringLiteral("message_md_en"), messageMdEn ? QJsonValue(*messageMdEn) : QJsonValue(QJsonValue::Null)},
    };
}

bool TraderAnalysisUpdate::operator==(const TraderAnalysisUpdate &o) const {
    return id == o.id && analysisId == o.analysisId && messageMd == o.messageMd &&
           analysis_values::sameMoment(createdAt, o.createdAt) && messageMdEn == o.messageMdEn;
}

QString TraderAnalysisUpdate::toString() const {
    using analysis_values::printed;
    return QStringLiteral("TraderAnalysisUpdate(id: ") + id + QStringLiteral(", analysisId: ") + analysisId +
           QStringLiteral(", messageMd: ") + messageMd + QStringLiteral(", createdAt: ") + printed(createdAt) +
           QStringLiteral(", messageMdEn: ") + printed(messageMdEn) + u')';
}

size_t qHash(const TraderAnalysisUpdate &u, size_t seed) {
    seed = qHashMulti(seed, QStringLiteral("TraderAnalysisUpdate"), u.id, u.analysisId, u.messageMd);
    seed = analysis_values::hashMoment(u.createdAt, seed);
    return qHashMulti(seed, u.messageMdEn ? qHash(*u.messageMdEn) + 1 : size_t(0));
}
