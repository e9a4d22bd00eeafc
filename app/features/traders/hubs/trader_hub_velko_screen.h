#pragma once

#include <QPointer>
#include <QWidget>

class QStackedWidget;
class QTabBar;
class VelkoAnalysesChat;

namespace trader_hubs {
class TraderProfileCard;
}

// The first trader's hub: his trading-room feed, his trading rules and information about him (his
// community profile, a fixed biography and his contact cards). Without a session the whole screen
// is a sign-in prompt; the choice follows AuthProvider live, and the selected tab survives it. The
// three bodies live as long as the hub shows, so the feed keeps its channel, posts and scroll.
class TraderHubVelkoScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TraderHubVelkoScreen(QWidget *parent = nullptr);
    ~TraderHubVelkoScreen() override;

    bool showsLoginPrompt() const;
    int currentTab() const { return _tabs; }
    // Null while the prompt shows.
    QTabBar *tabBar() const;
    VelkoAnalysesChat *feed() const;
    trader_hubs::TraderProfileCard *profileCard() const;
    QStackedWidget *bodies() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_buildLoginPrompt();
    QWidget *_buildTraderHubContent();
    QWidget *buildInfoTab(QWidget *parent);
    void build();
    void selectTab(int index);
    void retranslate();

    int _tabs = 0; // the selected tab; kept while the prompt shows
    bool _hubShown = false;
    QStackedWidget *_views;
    QPointer<QWidget> _prompt;
    QPointer<QWidget> _hub;
    QPointer<QTabBar> _tabBar;
    QPointer<QStackedWidget> _bodies;
    QPointer<VelkoAnalysesChat> _feed;
    QPointer<trader_hubs::TraderProfileCard> _profileCard;
};
