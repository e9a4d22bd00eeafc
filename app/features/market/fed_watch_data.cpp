#include "features/market/fed_watch_data.h"

#include "core/iso_date_time.h"
#include "core/json_fields.h"
#include "services/timezone_service.h"

#include <QJsonArray>

#include <algorithm>

namespace {

constexpr const char *kRecord = "FedWatchData";

// Ranges under 1 % go; the rest are rescaled to 100 when their sum lies outside 99 to 101 (both
// bounds kept as they are), then sorted most likely first.
QList<TargetRateProbability> cleaned(QList<TargetRateProbability> ranges) {
    ranges.removeIf([](const TargetRateProbability &range) { return range.probabilityNow < 1; });
    double sum = 0;
    for (const auto &range : ranges)
        sum += range.probabilityNow;
    if (sum > 0 && (sum < 99 || sum > 101))
        for (auto &range : ranges)
            range.probabilityNow = range.probabilityNow / sum * 100;
    std::stable_sort(ranges.begin(), ranges.end(), [](const auto &a, const auto &b) {
        return a.probabilityNow > b.probabilityNow;
    });
    return ranges;
}

} // namespace

TargetRateProbability TargetRateProbability::fromJson(const QJsonObject &object) {
    return {json_fields::requiredText(object, QStringLiteral("target_rate"), "TargetRateProbability"),
            json_fields::optionalNumber(object, QStringLiteral("probability_now"), "TargetRateProbability").value_or(0)};
}

FedWatchData FedWatchData::fromJson(const QJsonObject &row) {
    QList<TargetRateProbability> ranges;
    const QJsonValue list = row.value(QStringLiteral("target_rate_probabilities"));
    if (list.isArray())
        for (const QJsonValue &element : list.toArray()) {
            if (!element.isObject())
                json_fields::wrongKind(QStringLiteral("target_rate_probabilities"), "a list of objects", kRecord);
            ranges.append(TargetRateProbability::fromJson(element.toObject()));
        }

    if (!json_fields::optionalInt(row, QStringLiteral("id"), kRecord))
        json_fields::wrongKind(QStringLiteral("id"), "a whole number", kRecord);
    const auto meeting =
        parseIsoDateTime(json_fields::requiredText(row, QStringLiteral("meeting_date"), kRecord), ZonelessTime::Local);
    if (!meeting)
        json_fields::wrongKind(QStringLiteral("meeting_date"), "a date", kRecord);

    FedWatchData data;
    data.meetingDate = *meeting;
    data.easeProbability = json_fields::optionalNumber(row, QStringLiteral("ease_probability"), kRecord);
    data.noChangeProbability = json_fields::optionalNumber(row, QStringLiteral("no_change_probability"), kRecord);
    data.hikeProbability = json_fields::optionalNumber(row, QStringLiteral("hike_probability"), kRecord);
    if (const auto updated = json_fields::optionalText(row, QStringLiteral("last_updated"), kRecord)) {
        data.lastUpdated = parseIsoDateTime(*updated, ZonelessTime::Local);
        if (!data.lastUpdated)
            json_fields::wrongKind(QStringLiteral("last_updated"), "a date-time", kRecord);
    }
    data.currentRate = json_fields::optionalText(row, QStringLiteral("current_rate"), kRecord);
    data.targetRateProbabilities = cleaned(std::move(ranges));
    return data;
}

QDateTime FedWatchData::meetingDateTimePolish() const {
    return QDateTime(meetingDate.date(), QTime(decisionHourPolish, 0), Qt::LocalTime);
}

QDateTime FedWatchData::meetingDateTimeUserTimezone() const {
    return TimezoneService::fromPolishTimezoneToUserTimezone(meetingDateTimePolish());
}
