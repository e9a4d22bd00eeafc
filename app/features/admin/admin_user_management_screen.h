#pragma once

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace supabase {
class SupabaseClient;
}

// Every account of the system for an administrator: loaded through the server function
// "admin-list-users" (the back end checks the administrator) and, when that fails in any way, read
// from the account table page by page. The list is searched and filtered by status in memory.
class AdminUserManagementScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminUserManagementScreen(QWidget *parent = nullptr);
    ~AdminUserManagementScreen() override;

    static inline const QStringList statusFilters{QStringLiteral("all"), QStringLiteral("FREE"),
                                                  QStringLiteral("PREMIUM"), QStringLiteral("ACTIVE")};
    static constexpr int pageSize = 1000;

    // A row's status: `membership_status` upper-cased, a missing one "FREE".
    static QString statusOf(const QJsonObject &user);
    static QString _getStatusBadge(const QString &status);
    static QColor _getStatusColor(const QString &status);
    // The first and last name joined by a blank and trimmed; empty when neither is set.
    static QString nameLine(const QJsonObject &user);

    // Of the server function's answer: whether it is an object whose `ok` is true, and otherwise
    // its `error`, else its `message`, else the generic message.
    static bool _isOk(const QJsonValue &data);
    static QString _errorMsg(const QJsonValue &data, bool polish);
    // The account rows of the answer; throws back_office::ScreenError with the failure's message.
    static QList<QJsonObject> usersFromAnswer(const QJsonValue &data, bool polish);
    // The fallback: the account table, newest first, 1000 rows a request until a page is short.
    static QCoro::Task<QList<QJsonObject>> fetchAllPages(supabase::SupabaseClient &client);

    // `_applyFilters` over a list: the rows matching the search (already lower-cased) and the filter.
    static bool matches(const QJsonObject &user, const QString &loweredSearch, const QString &filter);
    static QList<QJsonObject> filtered(const QList<QJsonObject> &all, const QString &search, const QString &filter);

    // The same over keys made once per load, so that a keystroke reads no JSON.
    struct SearchKey {
        QString email;
        QString firstName;
        QString lastName;
        QString status;
    };
    static SearchKey searchKey(const QJsonObject &user);
    static bool matches(const SearchKey &key, const QString &loweredSearch, const QString &upperFilter);

    bool isLoading() const { return _loading; }
    std::optional<QString> errorText() const { return _error; }
    const QList<QJsonObject> &allUsers() const { return _allUsers; }
    const QList<QJsonObject> &shownUsers() const { return _shownUsers; }
    QString searchText() const { return _searchText; }
    QString statusFilter() const { return _statusFilter; }
    QListView *listView() const { return _list; }

    // What typing in the search field and tapping a chip do.
    void setSearchText(const QString &text);
    void setStatusFilter(const QString &filter);
    void reload();

private:
    void build();
    QWidget *buildTopPanel();
    void render();
    void _applyFilters();
    QCoro::Task<> _loadUsers();
    QString t(const char *pl, const char *en) const;

    bool _polish;
    QList<QJsonObject> _allUsers;
    QList<QJsonObject> _shownUsers;
    QList<SearchKey> _searchKeys; // one per account, in the same order
    bool _loading = true;
    std::optional<QString> _error;
    QString _searchText;
    QString _statusFilter = QStringLiteral("all");
    int _loadGeneration = 0;

    QToolButton *_refresh = nullptr;
    QLineEdit *_search = nullptr;
    QList<QPushButton *> _chips;
    QStackedLayout *_body = nullptr;
    QLabel *_errorText = nullptr;
    QLabel *_emptyTitle = nullptr;
    QLabel *_emptyLine = nullptr;
    QListView *_list = nullptr;
    class AdminUserListModel *_model = nullptr;
};
