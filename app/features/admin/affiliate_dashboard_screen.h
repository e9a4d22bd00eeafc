#pragma once

#include "features/admin/referred_user.h"

#include <QCoroTask>
#include <QHash>
#include <QIcon>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;
class RefreshScrollArea;

// An affiliate's own panel: their referral code to copy, the three contacts their referred members
// see, the counts of those members by status, and the members with a search and their Vantage IDs.
// It checks no rights itself: the back end's policies and procedures decide.
class AffiliateDashboardScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AffiliateDashboardScreen(QWidget *parent = nullptr);
    ~AffiliateDashboardScreen() override;

    // The contacts of the code's row, in the order the panel lists them.
    enum class Contact { WhatsApp, Telegram, Instagram };
    static QString columnOf(Contact contact);

    bool isLoading() const { return _isLoading; }
    bool hasCode() const { return _hasCode; }
    QString code() const { return _code.value_or(QString()); }
    std::optional<QString> contact(Contact contact) const;
    QList<referrals::ReferredUser> allUsers() const { return _allUsers; }
    QList<referrals::ReferredUser> shownUsers() const { return _shownUsers; }

    // Starts a load (the refresh button, the pull gesture).
    void reload();

private:
    class CodeCard;

    QCoro::Task<> _loadData();
    void _filterUsers();
    QCoro::Task<> _editContact(Contact contact);
    QCoro::Task<> _deleteContact(Contact contact);
    QCoro::Task<> _updateContact(Contact contact, QJsonValue value);
    QCoro::Task<> _editUserVantageId(referrals::ReferredUser user);
    void copyCode();

    void render();
    void renderUsers();
    // Cards are built a batch at a time as the list scrolls, so a keystroke over thousands of
    // members builds only what can be seen.
    void appendUserCards();
    QWidget *_buildReferralCodeCard(QWidget *parent);
    QWidget *_buildContactsSection(QWidget *parent);
    QWidget *_buildContactRow(Contact contact, QWidget *parent);
    QWidget *_buildStatsSection(QWidget *parent);
    QWidget *_buildSearchBar(QWidget *parent);
    QWidget *_buildUserCard(const referrals::ReferredUser &user, QWidget *parent);
    QWidget *_buildEmptyState(const QString &title, const QString &text, QWidget *parent);
    QString t(const char *pl, const char *en) const;

    bool _polish;
    bool _isLoading = true;
    bool _hasCode = false;
    std::optional<QString> _code;
    std::optional<QString> _contacts[3];
    QList<referrals::ReferredUser> _allUsers;
    QList<referrals::ReferredUser> _shownUsers;

    static constexpr int cardsPerBatch = 20;
    int _cardsShown = 0;
    QVBoxLayout *_cardsColumn = nullptr;
    RefreshScrollArea *_scroll = nullptr;

    QIcon _idIcon;
    QToolButton *_refresh = nullptr;
    QStackedLayout *_body = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_content = nullptr;
    QLineEdit *_search = nullptr;
    QWidget *_usersContent = nullptr;
    QWidget *_emptyState = nullptr;
    // The cards built since the list was last loaded, by member, and those in the list now.
    QHash<QString, QWidget *> _cardCache;
    QSet<QWidget *> _placedCards;
    QLabel *_usersCounter = nullptr;
    QVariantAnimation *_pulseController = nullptr;
    QVariantAnimation *_shimmerController = nullptr;
};
