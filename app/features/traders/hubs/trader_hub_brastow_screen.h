#pragma once

#include <QPointer>
#include <QWidget>

class BrastowAnalysesChat;
class QStackedWidget;
class QTabBar;

namespace trader_hubs {
class TraderProfileCard;
}

// The second trader's hub: his trading-room feed, his how-to guide (Markdown with pictures and a
// full-screen viewer) and information about him. Open to everyone; the how-to tab answers a user
// without a session with the login prompt and the tab bar goes back to the feed.
class TraderHubBrastowScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TraderHubBrastowScreen(QWidget *parent = nullptr);
    ~TraderHubBrastowScreen() override;

    int currentTab() const;
    QTabBar *tabBar() const { return _tabBar; }
    QStackedWidget *bodies() const { return _bodies; }
    BrastowAnalysesChat *feed() const { return _feed; }
    trader_hubs::TraderProfileCard *profileCard() const;

    // The body centred at most 800 px wide when `desktop` is set (the hub always sets it).
    static QWidget *_wrapDesktop(bool desktop, QWidget *body, QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildInfoTab(QWidget *parent);
    void onTabChanged(int index);
    void retranslate();

    QTabBar *_tabBar;
    QStackedWidget *_bodies;
    BrastowAnalysesChat *_feed;
    QPointer<trader_hubs::TraderProfileCard> _profileCard;
    bool _listening = false;
};
