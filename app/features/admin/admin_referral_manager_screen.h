#pragma once

#include "features/admin/referred_user.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class ProgressRing;

// The administrators' referral codes: create one for a member by e-mail, list every code with its
// owner, edit a code's contacts and broker link, see its referred members, copy and delete it. The
// screen checks no rights: the back end's procedures and policies decide, and their texts show.
class AdminReferralManagerScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AdminReferralManagerScreen(QWidget *parent = nullptr);
    ~AdminReferralManagerScreen() override;

    static constexpr int codeMaxLength = 30;

    // The contacts dialog's four fields as the update writes them: trimmed, an empty one as null.
    static QJsonObject contactValues(const QString &brokerLink, const QString &whatsapp, const QString &telegram,
                                     const QString &instagram);
    // The owner's names joined by one blank and trimmed, and their e-mail: empty when the code's
    // owner row is missing.
    static QString ownerName(const QJsonObject &codeRow);
    static QString ownerEmail(const QJsonObject &codeRow);

    bool isLoading() const { return _isLoading; }
    bool isBusy() const { return _isBusy; }
    QList<QJsonObject> codes() const { return _codes; }
    std::optional<QString> errorMessage() const { return _errorMessage; }
    std::optional<QString> successMessage() const { return _successMessage; }

private:
    QCoro::Task<> _loadExistingCodes();
    QCoro::Task<> _createReferralCode();
    QCoro::Task<> _editAffiliateContacts(QJsonObject row);
    QCoro::Task<> _deleteCode(QJsonObject row);
    QCoro::Task<> _viewAffiliateUsers(QString ownerId, QString code);
    QCoro::Task<bool> showUsersDialog(QString code, QList<referrals::ReferredUser> users);
    void copyCode(const QString &code);

    void render();
    void renderMessages();
    QWidget *buildCreationCard(QWidget *parent);
    QWidget *buildCodeCard(const QJsonObject &row, QWidget *parent);
    QString t(const char *pl, const char *en) const;

    bool _polish;
    bool _isBusy = false;
    bool _isLoading = true;
    std::optional<QString> _errorMessage;
    std::optional<QString> _successMessage;
    QList<QJsonObject> _codes;

    QLineEdit *_emailField = nullptr;
    QLineEdit *_codeField = nullptr;
    QFrame *_errorBox = nullptr;
    QLabel *_errorText = nullptr;
    QFrame *_successBox = nullptr;
    QLabel *_successText = nullptr;
    QPushButton *_createButton = nullptr;
    ProgressRing *_createRing = nullptr;
    QLabel *_heading = nullptr;
    QVBoxLayout *_listColumn = nullptr;
    QWidget *_listContent = nullptr;
};
