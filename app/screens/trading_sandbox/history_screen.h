#pragma once

#include "core/iso_timestamp.h"
#include "core/stream.h"
#include "models/trading_sandbox/account_info.h"
#include "models/trading_sandbox/history_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class DeferredRebuild;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace trading_sandbox {

class TradingApi;

// The sandbox's History tab: deposit, total profit and balance over the closed trades, newest
// first. It reads the broker once and then follows its history and account updates for as long as
// it lives, hidden or not. Its texts follow the app's language.
class HistoryScreen final : public QWidget {
    Q_OBJECT
public:
    // The texts of one language.
    struct Texts;

    explicit HistoryScreen(TradingApi &broker, QWidget *parent = nullptr);
    ~HistoryScreen() override;

    // "09:05": the local hour and minute of the close, without the date.
    static QString closeTimeText(const IsoTimestamp &closeTime);

    const QList<HistoryItem> &history() const { return _history; }
    const std::optional<AccountInfo> &account() const { return _account; }
    // The sum of every item's profit.
    double totalProfit() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    const Texts &texts() const;

    void _subscribe();
    QCoro::Task<> _loadData();

    void build();
    QWidget *buildSummary(QWidget *parent);
    QWidget *buildHeadings(QWidget *parent);
    QWidget *buildRow(const HistoryItem &item, int index, QWidget *parent);
    void rebuild();

    TradingApi &_broker;
    QList<HistoryItem> _history;
    std::optional<AccountInfo> _account;
    StreamSubscription _historySubscription;
    StreamSubscription _accountSubscription;
    bool _historyUpdated = false;
    bool _accountUpdated = false;
    bool _disposed = false;
    int _historyGeneration = 0;
    int _rowsGeneration = 0;
    std::unique_ptr<DeferredRebuild> _setState;

    QLabel *_depositLabel = nullptr;
    QLabel *_depositValue = nullptr;
    QLabel *_profitLabel = nullptr;
    QLabel *_profitValue = nullptr;
    QLabel *_balanceLabel = nullptr;
    QLabel *_balanceValue = nullptr;
    QLabel *_entryHeading = nullptr;
    QLabel *_closeHeading = nullptr;
    QLabel *_timeHeading = nullptr;
    QLabel *_empty = nullptr;
    QScrollArea *_list = nullptr;
    QWidget *_rows = nullptr;
    QVBoxLayout *_rowLayout = nullptr;
};

} // namespace trading_sandbox
