#include "features/social/blocked_users_provider.h"

#include "core/log.h"
#include "services/moderation_api.h"

#include <QPointer>

QCoro::Task<> BlockedUsersProvider::loadBlockedUsers() {
    if (_isLoading)
        co_return;
    _isLoading = true;
    notifyListeners();
    QPointer<BlockedUsersProvider> self(this);
    try {
        const QStringList ids = co_await ModerationApi::getMyBlockedUsers();
        if (self)
            _blockedUserIds = ids;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[BlockedUsersProvider] Error loading blocked users: ") +
                   QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    _isLoading = false;
    notifyListeners();
}

QCoro::Task<bool> BlockedUsersProvider::blockUser(QString userId) {
    QPointer<BlockedUsersProvider> self(this);
    try {
        const bool blocked = co_await ModerationApi::blockUser(userId);
        if (blocked && self) {
            _blockedUserIds.append(userId);
            notifyListeners();
        }
        co_return blocked;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[BlockedUsersProvider] Error blocking user: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> BlockedUsersProvider::unblockUser(QString userId) {
    QPointer<BlockedUsersProvider> self(this);
    try {
        const bool unblocked = co_await ModerationApi::unblockUser(userId);
        if (unblocked && self) {
            _blockedUserIds.removeOne(userId);
            notifyListeners();
        }
        co_return unblocked;
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("[BlockedUsersProvider] Error unblocking user: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
}
