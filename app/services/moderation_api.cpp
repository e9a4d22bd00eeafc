#include "services/moderation_api.h"

#include "core/detached.h"
#include "core/log.h"
#include "services/app_log_service.h"
#include "supabase/supabase_client.h"

#include <optional>

using supabase::SupabaseClient;

namespace {

const QString blocksTable = QStringLiteral("user_blocks");
const QString reportsTable = QStringLiteral("content_reports");

std::optional<QString> ownId() {
    if (!SupabaseClient::isInitialized())
        return std::nullopt;
    const auto user = SupabaseClient::instance().auth().currentUser();
    return user ? std::optional(user->id) : std::nullopt;
}

void log(const QString &message) {
    Log::print(QStringLiteral("[MODERATION] ") + message);
}

QString text(const std::exception &e) {
    return QString::fromUtf8(e.what());
}

} // namespace

QCoro::Task<bool> ModerationApi::blockUser(QString userId) {
    const auto me = ownId();
    if (!me) {
        log(QStringLiteral("Cannot block: user not authenticated"));
        co_return false;
    }
    if (userId == *me) {
        log(QStringLiteral("Cannot block yourself"));
        co_return false;
    }
    try {
        log(QStringLiteral("Blocking user: ") + userId);
        const QJsonObject row{{QStringLiteral("blocker_user_id"), *me}, {QStringLiteral("blocked_user_id"), userId}};
        co_await SupabaseClient::instance().from(blocksTable).insert(row).execute();
        AppLogService::ModerationDetails details;
        details.blockedUserId = userId;
        runDetached(AppLogService::instance().logModerationEvent(QStringLiteral("ugc_user_blocked"), details));
        log(QStringLiteral("User blocked successfully"));
        co_return true;
    } catch (const std::exception &e) {
        log(QStringLiteral("Error blocking user: ") + text(e));
        co_return false;
    }
}

QCoro::Task<bool> ModerationApi::unblockUser(QString userId) {
    const auto me = ownId();
    if (!me) {
        log(QStringLiteral("Cannot unblock: user not authenticated"));
        co_return false;
    }
    try {
        log(QStringLiteral("Unblocking user: ") + userId);
        const auto removed = co_await SupabaseClient::instance()
                                 .from(blocksTable)
                                 .remove()
                                 .eq(QStringLiteral("blocker_user_id"), *me)
                                 .eq(QStringLiteral("blocked_user_id"), userId)
                                 .select(QStringLiteral("blocked_user_id"))
                                 .execute();
        // Nothing removed means there was no block: that is no success to report.
        if (removed.rows().isEmpty()) {
            log(QStringLiteral("Cannot unblock: user was not blocked: ") + userId);
            co_return false;
        }
        log(QStringLiteral("User unblocked successfully"));
        co_return true;
    } catch (const std::exception &e) {
        log(QStringLiteral("Error unblocking user: ") + text(e));
        co_return false;
    }
}

QCoro::Task<QStringList> ModerationApi::getMyBlockedUsers() {
    const auto me = ownId();
    if (!me) {
        log(QStringLiteral("Cannot fetch blocks: user not authenticated"));
        co_return QStringList();
    }
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(blocksTable)
                                .select(QStringLiteral("blocked_user_id"))
                                .eq(QStringLiteral("blocker_user_id"), *me)
                                .execute();
        QStringList ids;
        for (const QJsonObject &row : result.rows())
            ids.append(row.value(QStringLiteral("blocked_user_id")).toString());
        log(QStringLiteral("Fetched ") + QString::number(ids.size()) + QStringLiteral(" blocked users"));
        co_return ids;
    } catch (const std::exception &e) {
        log(QStringLiteral("Error fetching blocked users: ") + text(e));
        throw supabase::BackendError::of(std::current_exception(), supabase::BackendError::Source::Database);
    }
}

QCoro::Task<bool> ModerationApi::reportMessage(QString messageId, QString messageText, QString offenderUserId,
                                               QString reason) {
    const auto me = ownId();
    if (!me) {
        log(QStringLiteral("Cannot report: user not authenticated"));
        co_return false;
    }
    if (offenderUserId == *me) {
        log(QStringLiteral("Cannot report own message"));
        co_return false;
    }
    log(QStringLiteral("Reporting message: ") + messageId + QStringLiteral(", reason: ") + reason);
    try {
        co_await SupabaseClient::instance().from(reportsTable).select(QStringLiteral("id")).limit(1).execute();
        log(QStringLiteral("Table content_reports exists, test query successful"));
    } catch (const std::exception &e) {
        log(QStringLiteral("ERROR: Table content_reports does not exist or RLS blocks access: ") + text(e));
        co_return false;
    }
    try {
        // The server copies the reported text and its author from the message itself.
        const QJsonObject row{{QStringLiteral("message_id"), messageId},
                              {QStringLiteral("reported_by"), *me},
                              {QStringLiteral("reason"), reason},
                              {QStringLiteral("status"), QStringLiteral("new")}};
        co_await SupabaseClient::instance().from(reportsTable).insert(row).execute();
        AppLogService::ModerationDetails details;
        details.messageId = messageId;
        details.offenderUserId = offenderUserId;
        details.reason = reason;
        details.messageText = messageText;
        runDetached(AppLogService::instance().logModerationEvent(QStringLiteral("ugc_report_submitted"), details));
        log(QStringLiteral("Report submitted successfully"));
        co_return true;
    } catch (const std::exception &e) {
        log(QStringLiteral("Error reporting message: ") + text(e));
        co_return false;
    }
}
