#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Members' own moderation tools over the process-wide back-end client: a private block list and
// reports of messages to the administrators. Nothing here throws; failures answer false or an
// empty list and are logged with the prefix "[MODERATION] ".
class ModerationApi final {
public:
    static QCoro::Task<bool> blockUser(QString userId);
    static QCoro::Task<bool> unblockUser(QString userId);
    static QCoro::Task<QStringList> getMyBlockedUsers();
    // The report starts with the status "new".
    static QCoro::Task<bool> reportMessage(QString messageId, QString messageText, QString offenderUserId,
                                           QString reason);
};
