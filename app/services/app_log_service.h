#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// Writes client events into app_client_logs. safeLog and the moderation event never fail towards
// their caller.
class AppLogService final {
public:
    static AppLogService &instance();

    // One row, bounded at 2 seconds; every failure (the time-out too) is printed, not thrown.
    QCoro::Task<> log(const QString &event, const QJsonObject &payload);
    QCoro::Task<> safeLog(const QString &event, const QJsonObject &payload);

    struct ModerationDetails {
        std::optional<QString> messageId;
        std::optional<QString> offenderUserId;
        std::optional<QString> blockedUserId;
        std::optional<QString> reason;
        std::optional<QString> messageText;
    };
    QCoro::Task<> logModerationEvent(const QString &type, const ModerationDetails &details = {});
    // The payload logModerationEvent sends.
    static QJsonObject moderationPayload(const QString &type, const ModerationDetails &details);

private:
    AppLogService() = default;
};
