#pragma once

#include "features/analyses/feeds/trading_room_feed.h"
#include "features/signals/signal.h"

#include "core/stream.h"

#include <QList>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVariantAnimation;
class QVBoxLayout;

namespace feeds {
class SignalsButton;
}

// The first trader's trading-room feed: a switch between his posts and live lists of his active
// and closed signals. The signals button glows and carries a red "LIVE" badge while a signal is
// active. Both signal streams live as long as the feed, whichever view is shown.
class VelkoAnalysesChat final : public TradingRoomFeed {
    Q_OBJECT
public:
    explicit VelkoAnalysesChat(QWidget *parent = nullptr);
    ~VelkoAnalysesChat() override;

    bool showsChat() const { return _showChat; }
    void setShowChat(bool showChat);
    bool showsActiveSignals() const { return _showActiveSignals; }
    void setShowActiveSignals(bool active);
    const QList<Signal> &activeSignals() const { return _activeSignals; }
    const QList<Signal> &closedSignals() const { return _closedSignals; }
    QWidget *signalsButton() const;
    // Whether the signals button carries the "LIVE" badge, and how often the pulse repainted it.
    bool showsLiveBadge() const;
    int pulseRepaints() const;
    // The pulse's value, 0.4 to 1.0.
    qreal pulse() const { return _pulse; }

    void _subscribeToSignals();

protected:
    QWidget *buildHeader() override;
    QWidget *wrapChatView(QWidget *chatView) override;
    void onRoomBound() override;
    void rebuildExtras() override;

private:
    QWidget *buildSignalsView();
    void refreshSignalsList();
    void refreshSwitch();

    bool _showChat = true;
    bool _showActiveSignals = true;
    QList<Signal> _activeSignals;
    QList<Signal> _closedSignals;
    StreamSubscription _activeSignalsSubscription;
    StreamSubscription _closedSignalsSubscription;
    QVariantAnimation *_pulseController = nullptr;
    qreal _pulse = 0.4;
    bool _listDirty = true;
    QString _cardsLanguage; // the cards' frame texts follow the string table

    QPushButton *_chatButton = nullptr;
    feeds::SignalsButton *_signalsButton = nullptr;
    QStackedWidget *_views = nullptr;
    QPushButton *_activePill = nullptr;
    QPushButton *_closedPill = nullptr;
    QStackedWidget *_listOrEmpty = nullptr;
    QVBoxLayout *_cards = nullptr;
    QLabel *_emptyIcon = nullptr;
    QLabel *_emptyText = nullptr;
};
