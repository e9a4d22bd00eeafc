#pragma once

#include "toolkit/change_notifier.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The ids the signed-in member has blocked, app-wide and change-notifying; provided at the root of
// the screen tree. Empty until a screen loads it; all back-end work goes through ModerationApi.
class BlockedUsersProvider final : public ChangeNotifier {
    Q_OBJECT
public:
    explicit BlockedUsersProvider(QObject *parent = nullptr) : ChangeNotifier(parent) {}

    const QStringList &blockedUserIds() const { return _blockedUserIds; }
    bool isLoading() const { return _isLoading; }
    bool isUserBlocked(const QString &userId) const { return _blockedUserIds.contains(userId); }

    // One load at a time: a load while one runs does nothing.
    QCoro::Task<> loadBlockedUsers();
    QCoro::Task<bool> blockUser(QString userId);
    QCoro::Task<bool> unblockUser(QString userId);

private:
    QStringList _blockedUserIds;
    bool _isLoading = false;
};
