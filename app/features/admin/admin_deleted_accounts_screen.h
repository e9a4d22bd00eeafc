#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;
class QWidget;

// One account that its owner deleted, from its users_auth row.
struct DeletedAccountModel {
    QString id;
    QString email;
    std::optional<QString> realEmail;
    std::optional<QString> memberId;
    std::optional<QDateTime> deletedAt;
    std::optional<QString> membershipStatus;

    // Throws std::invalid_argument for an id that is not text, a deletion time that does not parse,
    // or a name that is neither text nor absent.
    static DeletedAccountModel fromJson(const QJsonObject &row);

    // The mail domain of the addresses an anonymising deletion writes ("deleted_<id>@<domain>"):
    // the setting ACCOUNT_ANONYMISATION_DOMAIN, which must equal the back end's. Ours keeps the
    // addresses, so none matches it.
    static QString anonymisationDomain();
    static void setAnonymisationDomain(const QString &domain);

    bool isAnonymized() const;
    bool canRestore() const;
    // The real address, else for an anonymised one its identifier (the first eight characters; a
    // shorter one whole), else the stored address.
    QString displayEmail() const;
};

// The accounts that their owners deleted, and the restore of one of them with a new sign-in address
// and password through the server function "account-restore", which checks the administrator.
class AdminDeletedAccountsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminDeletedAccountsScreen(QWidget *parent = nullptr);
    ~AdminDeletedAccountsScreen() override;

    static inline const QString columnsWithRealEmail = QStringLiteral(
        "id, email, real_email, member_id, first_name, last_name, deleted_at, membership_status, status");
    static inline const QString columnsWithoutRealEmail =
        QStringLiteral("id, email, member_id, first_name, last_name, deleted_at, membership_status, status");
    static inline const QString deletedFilter = QStringLiteral("status.eq.DELETED,deleted_at.not.is.null");

    // A deletion time as the back end's UTC time, "dd.MM.yyyy HH:mm".
    static QString deletionText(const QDateTime &time);

    // The restore form's checks, in order; none when the request may be sent. The address is
    // trimmed, the password is taken as typed.
    static std::optional<QString> restoreInputError(const QString &email, const QString &password, bool polish);
    // The body the server function gets.
    static QJsonObject restoreBody(const QString &accountId, const QString &email, const QString &password);
    // Throws back_office::ScreenError unless the answer's `ok` is true.
    static void requireRestored(const QJsonValue &answer);

    bool isLoading() const { return _isLoading; }
    std::optional<QString> errorText() const { return _error; }
    bool hasRealEmailColumn() const { return _hasRealEmailColumn; }
    const QList<DeletedAccountModel> &accounts() const { return _accounts; }

    QCoro::Task<> _loadDeletedAccounts();
    void reload();
    void _showAccountDetails(const DeletedAccountModel &account);

private:
    void build();
    void render();
    QWidget *buildInfoBox();
    QWidget *_buildAccountCard(const DeletedAccountModel &account, QWidget *parent);
    QString t(const char *pl, const char *en) const;

    bool _polish;
    QList<DeletedAccountModel> _accounts;
    bool _isLoading = true;
    std::optional<QString> _error;
    bool _hasRealEmailColumn = true;
    int _loadGeneration = 0;

    QStackedLayout *_body = nullptr;
    QLabel *_errorText = nullptr;
    QWidget *_migrationWarning = nullptr;
    QLabel *_count = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listContent = nullptr;
};
