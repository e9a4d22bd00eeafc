#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

// Members' own moderation tools over the process-wide back-end client: a private block list and
// reports of messages to the administrators. Failures are logged with the prefix "[MODERATION] ";
// the writes answer false.
class ModerationApi final {
public:
    static QCoro::Task<bool> blockUser(QString userId);
    static QCoro::Task<bool> unblockUser(QString userId);
    // Whom the signed-in member blocked; nobody when signed out. A failed read throws BackendError,
    // so that it is never taken for an empty list (which would show the blocked members again).
    static QCoro::Task<QStringList> getMyBlockedUsers();
    // The report starts with the status "new".
    static QCoro::Task<bool> reportMessage(QString messageId, QString messageText, QString offenderUserId,
                                           QString reason);
};
