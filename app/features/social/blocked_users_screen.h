#pragma once

#include "features/social/profiles_repository.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace supabase {
class SupabaseClient;
}

// One row of the blocked-users screen.
struct BlockedUserInfo {
    QString userId;
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;
    std::optional<QString> displayName;
    bool operator==(const BlockedUserInfo &) const = default;
};

// The members the signed-in member blocked, with their nicknames and avatars, each with a way to
// unblock them. The ids and the unblocking belong to the root BlockedUsersProvider; the list is
// loaded once, after the first frame.
class BlockedUsersScreen final : public QWidget {
    Q_OBJECT
public:
    explicit BlockedUsersScreen(QWidget *parent = nullptr);
    // Over a client of its own for the profiles (tests); the screen keeps no ownership.
    explicit BlockedUsersScreen(supabase::SupabaseClient &client, QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    const QList<BlockedUserInfo> &rows() const { return _rows; }
    // The tile of a row's user (null when there is none).
    QWidget *tileOf(const QString &userId) const;

    // One row per id in the given order: the nickname as title and "@" line, the avatar address
    // when it is not blank.
    static QList<BlockedUserInfo> rowsFor(const QStringList &ids,
                                          const ProfilesRepository::ById<social::UserProfile> &profiles,
                                          const ProfilesRepository::ById<QString> &avatars);

Q_SIGNALS:
    // The list is in place (or the load failed and the previous one stays).
    void loaded();
    // An unblock ended, with its snack bar shown.
    void unblockFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> loadBlockedUsersWithProfiles(QPointer<BlockedUsersScreen> self);
    static QCoro::Task<> showUnblockDialog(QPointer<BlockedUsersScreen> self, QString userId);
    static QCoro::Task<> unblockUser(QPointer<BlockedUsersScreen> self, QString userId);
    QWidget *buildBlockedUserTile(const BlockedUserInfo &row, QWidget *parent);
    QWidget *buildUserAvatar(const BlockedUserInfo &row, QWidget *parent);
    QWidget *buildEmptyState();
    void rebuild();

    QPointer<supabase::SupabaseClient> _client;
    bool _loading = false;
    bool _started = false;
    QList<BlockedUserInfo> _rows;
    QStackedWidget *_stack = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_listLayout = nullptr;
};
