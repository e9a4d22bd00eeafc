#pragma once

#include "features/signals/signal.h"

#include "toolkit/deferred_rebuild.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class HistoryReplayView;
class QColor;
class PremiumScreenHeader;
class PullToRefresh;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class TradingRoomReplay;

// The page of "/free-signals-history": the closed signals of both traders, newest closing first,
// five cards at a time under a card of statistics. The local copy shows at once and the back end
// then refreshes it; a failed read keeps what is shown, its statistics and the copy, and only
// without any copy shows the error. Pulling the list down reads it again from the back end.
class FreeSignalsHistoryScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageStep = 5;
    enum class View { Loading, Error, Empty, List };

    struct Totals {
        int total = 0; // the values added up
        int positive = 0;
        int negative = 0;
        bool operator==(const Totals &) const = default;
    };
    struct Processed {
        QList<Signal> signalList; // those with a closing time, newest closing first
        Totals totals;
    };

    explicit FreeSignalsHistoryScreen(QWidget *parent = nullptr);
    ~FreeSignalsHistoryScreen() override;

    // "pips" texts as pips, texts with " R" as R multiples, else the first integer (0 without one).
    static int resultValue(const QString &result);
    static Processed processSignals(const QList<Signal> &signalList);
    // "+35 PIPs" from 1 up, "0 PIPs", "-5 PIPs".
    static QString totalPipsText(int total);

    View view() const;
    const QList<Signal> &signalList() const { return _signals; }
    Totals totals() const { return _totals; }
    int shownCount() const { return _shownCount; }
    int cardCount() const;
    std::optional<QString> error() const { return _error; }
    bool isLoading() const { return _loading; }
    PullToRefresh *pullToRefresh() const { return _pull; }
    QScrollArea *scrollArea() const { return _scroll; }

    // The slot row: "free" shows the signal list as it was left, a trading-room slot ("velko",
    // "brast", "orvanta") its replay, read again each time the slot is chosen.
    void _switchSlot(const QString &key);
    std::optional<QString> selectedSlot() const;
    TradingRoomReplay *replay() const { return _replay; }
    HistoryReplayView *replayView() const { return _replayView; }

    // "Load more": five cards more.
    void loadMore();
    QCoro::Task<> _loadClosedSignals(bool forceRefresh = false);

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _loadClosedSignalsFromNetwork();
    QCoro::Task<> refreshInBackground();
    QCoro::Task<> pulled();
    void _processSignalsData(const QList<Signal> &signalList);
    void rebuild();
    QWidget *_buildSlotSelector();
    QPushButton *_buildSlotButton(const QString &key, const QString &label, const QColor &accent);
    void refreshSlots();
    void buildSkeleton(QVBoxLayout *column);
    QWidget *_buildStatisticsSection();
    void addCards(int from, int to);
    void rebuildFooter();
    QWidget *buildMessagePage(const QString &icon, const QColor &colour, const QString &name);

    QList<Signal> _signals;
    bool _loading = true;
    std::optional<QString> _error;
    Totals _totals;
    int _shownCount = pageStep;
    DeferredRebuild _setState{this, [this] {
                                  rebuild();
                              }};

    TradingRoomReplay *_replay = nullptr;
    QList<std::pair<QString, QPushButton *>> _slotButtons;
    QStackedWidget *_body = nullptr; // the signal list | the replay
    HistoryReplayView *_replayView = nullptr;
    PremiumScreenHeader *_header = nullptr;
    QStackedWidget *_views = nullptr;
    QScrollArea *_scroll = nullptr;
    PullToRefresh *_pull = nullptr;
    QWidget *_content = nullptr;
    QVBoxLayout *_cards = nullptr;
    QWidget *_footer = nullptr;
    QWidget *_errorPage = nullptr;
    QWidget *_emptyPage = nullptr;
};
