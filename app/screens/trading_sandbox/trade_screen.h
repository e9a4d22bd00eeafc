#pragma once

#include "core/iso_timestamp.h"
#include "core/stream.h"
#include "models/trading_sandbox/account_info.h"
#include "models/trading_sandbox/pending_order.h"
#include "models/trading_sandbox/position.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class DeferredRebuild;
class ProgressRing;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace trading_sandbox {

class TradingApi;
struct OrderResult;

// The sandbox's Trade tab: the account's live figures, a card with a Close button per open
// position and one with a Cancel button per pending order. It reads the broker once and then
// follows its account, position and pending-order updates for as long as it lives, hidden or not.
// Its texts follow the app's language.
class TradeScreen final : public QWidget {
    Q_OBJECT
public:
    // The texts of one language.
    struct Texts;

    explicit TradeScreen(TradingApi &broker, QWidget *parent = nullptr);
    ~TradeScreen() override;

    // "5/3 9:07": day/month hour:minute of the local time, the minute with two digits.
    static QString expiryText(const IsoTimestamp &expiration);

    // Every icon the tab shows.
    static QStringList iconNames();

    const std::optional<AccountInfo> &account() const { return _account; }
    const QList<Position> &positions() const { return _positions; }
    const QList<PendingOrder> &pendingOrders() const { return _pendingOrders; }

protected:
    void changeEvent(QEvent *event) override;

private:
    class PositionCard;
    class PendingCard;

    const Texts &texts() const;

    void _subscribe();
    QCoro::Task<> _loadData();
    void _closePosition(const QString &id);
    void _cancelOrder(const QString &id);
    // Sends `call` and says how it went, `done` or the broker's refusal (else `failed`).
    QCoro::Task<> _runOrderCall(std::function<QCoro::Task<OrderResult>(TradingApi &)> call, QString Texts::*done,
                                QString Texts::*failed);

    void build();
    QWidget *buildProfitHeader(QWidget *parent);
    QWidget *buildAccountCard(QWidget *parent);
    QWidget *buildPositionsSection(QWidget *parent);
    QWidget *buildPendingSection(QWidget *parent);
    void rebuild();
    void rebuildAccount(const AccountInfo &account);
    void rebuildPositions();
    void rebuildPending();

    TradingApi &_broker;
    std::optional<AccountInfo> _account;
    QList<Position> _positions;
    QList<PendingOrder> _pendingOrders;
    StreamSubscription _accountSubscription;
    StreamSubscription _positionsSubscription;
    StreamSubscription _pendingSubscription;
    // An update that came before a first read's answer is newer than that answer.
    bool _accountUpdated = false;
    bool _positionsUpdated = false;
    bool _pendingUpdated = false;
    bool _disposed = false;
    std::unique_ptr<DeferredRebuild> _setState;

    ProgressRing *_spinner = nullptr;
    QScrollArea *_content = nullptr;
    QLabel *_profitTitle = nullptr;
    QLabel *_profitValue = nullptr;
    QLabel *_profitIcon = nullptr;
    QLabel *_accountHeading = nullptr;
    QToolButton *_addButton = nullptr;
    struct Figure {
        QLabel *label = nullptr;
        QLabel *value = nullptr;
    };
    Figure _balance, _equity, _floating, _freeMargin, _margin, _marginLevel;
    QLabel *_positionsTitle = nullptr;
    QLabel *_noPositions = nullptr;
    QVBoxLayout *_positionList = nullptr;
    QHash<QString, PositionCard *> _positionCards;
    QLabel *_pendingTitle = nullptr;
    QLabel *_noPending = nullptr;
    QVBoxLayout *_pendingList = nullptr;
    QHash<QString, PendingCard *> _pendingCards;
};

} // namespace trading_sandbox
