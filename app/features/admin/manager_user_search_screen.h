#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class ProgressRing;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The managers' tool for the second trader's referral code "brastow": the accounts referred with
// it (filtered by status and searched), an account found by its e-mail, its assignment to the code,
// and each account's broker account number (Vantage ID). All its texts are Polish. The back end's
// policies decide what a caller may read and write.
class ManagerUserSearchScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ManagerUserSearchScreen(QWidget *parent = nullptr);

    bool isLoading() const { return _loading; }
    bool isProcessing() const { return _processing; }
    QString viewMode() const { return _viewMode; }
    QString statusFilter() const { return _statusFilter; }
    std::optional<QJsonObject> foundUser() const { return _foundUser; }
    QList<QJsonObject> referralUsers() const { return _referralUsers; }
    QList<QJsonObject> filteredReferralUsers() const;
    std::optional<QString> errorMessage() const { return _errorMessage; }
    std::optional<QString> successMessage() const { return _successMessage; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> _loadBrastowUsers();
    QCoro::Task<> _searchUser();
    QCoro::Task<> _assignToBrastow();
    QCoro::Task<> _editUserVantageId(QString userId, QString currentId, QString label);
    QCoro::Task<bool> _showConfirmDialog(const QString &title, const QString &message);

    void setViewMode(const QString &mode);
    void setStatusFilter(const QString &filter);

    QWidget *_buildModeSwitch(QWidget *parent);
    QWidget *_buildEmailSearchBox(QWidget *parent);
    QWidget *_buildReferralSearchBox(QWidget *parent);
    QWidget *_buildBanner(const QString &name, const QString &icon, const QColor &colour, const QString &text,
                          QWidget *parent);
    QWidget *_buildStatusFilterButtons(QWidget *parent);
    QWidget *_buildFilterButton(const QString &label, const QString &value, int count, const QColor &colour,
                                QWidget *parent);
    QWidget *_buildUserCard(const QJsonObject &row, bool showAssignButton, QWidget *parent);
    QWidget *_buildEmptyResults(QWidget *parent);
    void render();
    void appendCards();

    bool _polish;
    bool _loading = false;
    bool _processing = false;
    bool _started = false;
    std::optional<QJsonObject> _foundUser;
    QList<QJsonObject> _referralUsers;
    std::optional<QString> _errorMessage;
    std::optional<QString> _successMessage;
    QString _listSearchText;
    QString _statusFilter;
    QString _viewMode;

    QPushButton *_modeEmail = nullptr;
    QPushButton *_modeReferral = nullptr;
    QWidget *_emailBox = nullptr;
    QLineEdit *_emailField = nullptr;
    QPushButton *_searchButton = nullptr;
    ProgressRing *_searchRing = nullptr;
    QWidget *_referralBox = nullptr;
    QLabel *_referralCount = nullptr;
    QToolButton *_refreshButton = nullptr;
    ProgressRing *_refreshRing = nullptr;
    QLineEdit *_listSearch = nullptr;
    QLabel *_searchShown = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_content = nullptr;
    QWidget *_dynamic = nullptr;
    // Cards of the filtered list are built a batch at a time as the list scrolls.
    QVBoxLayout *_cardsColumn = nullptr;
    QList<QJsonObject> _shownRows;
    int _cardsShown = 0;
};
