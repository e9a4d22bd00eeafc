#pragma once

#include "features/chat/chat_room.h"
#include "features/traders/trader_profile.h"

#include <QColor>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AuthProvider;
class FriendsController;
class MockTraderRepository;
class QScrollArea;
class QVariantAnimation;
class SocialProvider;

// The social tab: the four fixed rooms of the interface language, the built-in traders leading to
// their hubs, the arena placeholder, and the streak ranking with the number of users. A room opens
// through the sign-in rule and the chat terms. With `openTradingRooms` set the page brings the
// traders into view once laid out and then calls `onTradingRoomsOpened` (once per request, also
// when it gives up).
class SocialHomePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sideColumnWidth = 320;
    static constexpr int twoColumnsAbove = 600;
    static constexpr int maxScrollAttempts = 8;
    static constexpr int secondScrollMs = 520;
    static constexpr int scrollMs = 450;
    static constexpr double scrollAlignment = 0.02;
    static constexpr int rankingLimit = 100;

    SocialHomePage(bool openTradingRooms, std::function<void()> onTradingRoomsOpened, QWidget *parent = nullptr);
    ~SocialHomePage() override;

    // The trader hubs' route for a trader id (or handle): a named hub, or "/trader-hub" with the id.
    struct TraderRoute {
        QString name;
        QVariant argument;
        bool operator==(const TraderRoute &) const = default;
    };
    static TraderRoute traderRoute(const QString &traderId);
    static QColor traderAccent(const QString &handle);
    static QString traderDesc(const QString &handle, bool polish);
    // 999 → "999", 1,000 → "1.0k", 999,999 → "1000.0k", 1,000,000 → "1.0M".
    static QString formatCount(int count);

    bool openTradingRooms() const { return _openTradingRooms; }
    // The shell's flag; a rising one starts a new scroll to the traders.
    void setOpenTradingRooms(bool open);
    int scrollAttempts() const { return _scrollAttempts; }

    const QList<ChatRoom> &rooms() const { return _rooms; }
    bool isSignedIn() const;
    bool isLoadingTraders() const { return _loadingTraders; }
    bool isLoadingRanking() const { return _loadingRanking; }
    // The last ranking read got no answer: the ranking shown stays and the card says why.
    bool isRankingUnreachable() const { return _rankingUnreachable; }
    int totalUsers() const { return _totalUsers; }
    QScrollArea *mainScroll() const { return _mainScroll; }
    SocialProvider *socialProvider() const { return _socialProvider.get(); }
    FriendsController *friendsController() const { return _friendsController.get(); }

    // What a tap on a room does.
    QCoro::Task<> handleRoomTap(ChatRoom room);
    void navigateToTrader(const QString &traderId);

Q_SIGNALS:
    // The traders were scrolled into view (not when the page gave up).
    void scrolledToTraders();
    // A room was opened, or its opening stopped (signed out, terms not accepted, a failure).
    void roomTapHandled();
    void loaded();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void start();
    void dependenciesChanged();
    void rebuild();
    QWidget *buildHeader();
    QScrollArea *buildMainColumn();
    QWidget *buildRoomsSection(QWidget *parent);
    QWidget *buildTradersSection(QWidget *parent);
    QWidget *buildArenaSection(QWidget *parent);
    QWidget *buildTraderCard(const TraderProfile &trader, QWidget *parent);
    QScrollArea *buildSideColumn();
    void showLoginRequiredDialog();
    void showNotificationsModal();
    void scheduleScrollToTradingRooms();
    void scrollToTradingRoomsIfNeeded();
    void finishTradingRoomsRequest();
    // Where the main column's scroll bar brings the traders' top to 2 % of the view.
    std::optional<int> tradersScrollGoal() const;

    static QCoro::Task<> loadTradersForDesktop(QPointer<SocialHomePage> self);
    static QCoro::Task<> loadStreakForDesktop(QPointer<SocialHomePage> self);

    bool _openTradingRooms;
    std::function<void()> _onTradingRoomsOpened;
    // Set once the callback ran for the current request.
    bool _requestAnswered = false;
    int _scrollAttempts = 0;

    std::unique_ptr<SocialProvider> _socialProvider;
    std::unique_ptr<FriendsController> _friendsController;
    std::unique_ptr<MockTraderRepository> _traderRepository;
    QPointer<AuthProvider> _auth;
    bool _listening = false;
    QString _languageCode;

    QList<ChatRoom> _rooms;
    QList<TraderProfile> _traders;
    bool _loadingTraders = true;
    QList<QJsonObject> _ranking;
    bool _loadingRanking = true;
    bool _rankingUnreachable = false;
    int _totalUsers = 0;

    QWidget *_content = nullptr;
    QScrollArea *_mainScroll = nullptr;
    QVariantAnimation *_scrollAnimation = nullptr;
    int _scrollStart = 0;
};
