#pragma once

#include "features/signals/signal.h"

#include "core/stream.h"

#include "toolkit/deferred_rebuild.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class DeskChatView;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ServerUnreachableNotice;
class TradingRoomReplay;

// The signals tab: for a signed-in member the Active and History tabs, a strip of statistics over
// every closed signal of both traders, a pair filter, a table or a list of cards, sorted by a
// column; for anyone else a prompt that leads to the profile gate.
//
// The closed signals of both traders are read once, when the screen is made; the active ones come
// live, through one subscription that the tab's count, its pair choices and its table share.
// Nothing here writes.
class SignalsScreen final : public QWidget {
    Q_OBJECT
public:
    enum Tab { Active = 0, History = 1 };

    struct Stats {
        int total = 0;
        int pips = 0; // pips and R multiples added into one figure
        int wins = 0;
        int losses = 0;
        bool operator==(const Stats &) const = default;
    };

    explicit SignalsScreen(QWidget *parent = nullptr);
    ~SignalsScreen() override;

    // Over every closed signal whatever the tab or filter: a text with "pips" is read as pips, any
    // other as an R multiple; "+" without "-" wins, any "-" loses.
    static Stats computeStats(const QList<Signal> &closed);
    // "+N" from 1 up, otherwise the plain integer.
    static QString totalPipsText(int pips);
    // The share of wins among wins and losses, no decimals, then "%"; "—%" with neither.
    static QString winRateText(int wins, int losses);
    // "ALL" and each symbol once, sorted by code units.
    static QStringList pairChoices(const QList<Signal> &signalList);
    // A copy sorted by "pair", "type", "result" (pips read from the result) or, for any other key,
    // the creation time; descending unless `ascending`.
    static QList<Signal> sortSignals(QList<Signal> signalList, const QString &key, bool ascending);
    // Newest closing first; a signal without a closing time counts as now.
    static QList<Signal> sortByClosing(QList<Signal> signalList);
    // +1 for a result beginning with "+" or reading as a number above 0, -1 likewise below, else 0.
    static int resultSign(const QString &result);

    int selectedTab() const { return _selectedTab; }
    bool tableView() const { return _tableView; }
    QString selectedPair() const { return _selectedPair; }
    QString sortKey() const { return _sortKey; }
    bool sortAscending() const { return _sortAscending; }
    const QList<Signal> &closedSignals() const { return _closedSignals; }
    bool closedLoaded() const { return _closedLoaded; }
    // The last read of the closed signals failed: the screen keeps what it had and says so.
    bool closedReadFailed() const { return _closedFailed; }
    // Reads both traders' closed signals (at start and from the notice's retry).
    QCoro::Task<> _loadAllClosedSignals();
    std::optional<QList<Signal>> activeSignals() const { return _active; }
    bool showsLoginPrompt() const;
    // What the table or card list shows now: the tab's signals, filtered and sorted.
    QList<Signal> shownSignals() const;
    QStringList currentChoices() const;

    // What the member's taps do.
    void selectTab(int tab);
    void setTableView(bool on);
    void selectPair(const QString &pair);
    void _toggleSort(const QString &key);

    // The History tab's trading-room replay: none shows the table, else "velko", "brast" or
    // "orvanta". Choosing the channel already chosen does nothing.
    std::optional<QString> selectedChannel() const;
    void _switchDeskChannel(const std::optional<QString> &key);
    TradingRoomReplay *replay() const { return _replay; }
    DeskChatView *deskChatView() const { return _deskView; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLoginPrompt();
    void buildContent();
    QWidget *buildHeader();
    QWidget *buildStatsStrip();
    void rebuild();
    void refreshHeader();
    void refreshStats();
    void refreshPairs();
    void refreshBody();
    QWidget *buildTable(const QList<Signal> &shown);
    QWidget *buildCards(const QList<Signal> &shown);
    // The copy of the closed signals the history page keeps, for a first read that failed.
    static QList<Signal> cachedClosedSignals();
    QWidget *_deskChannelSelector();
    QPushButton *_deskChannelChip(const std::optional<QString> &key, const QString &label);
    void refreshChannels();

    int _selectedTab = History;
    bool _tableView = true;
    QString _selectedPair = QStringLiteral("ALL");
    QString _sortKey = QStringLiteral("date");
    bool _sortAscending = false;
    QList<Signal> _closedSignals;
    bool _closedLoaded = false;
    bool _closedFailed = false;
    bool _activeFailed = false;
    std::optional<QList<Signal>> _active;
    StreamSubscription _activeSubscription;
    bool _listening = false;
    DeferredRebuild _setState{this, [this] {
                                  rebuild();
                              }};

    QStackedWidget *_pages = nullptr;
    QLabel *_title = nullptr;
    QPushButton *_activeTab = nullptr;
    QPushButton *_historyTab = nullptr;
    QComboBox *_pairs = nullptr;
    QPushButton *_tableButton = nullptr;
    QPushButton *_cardsButton = nullptr;
    QWidget *_statsBlock = nullptr;
    QList<QLabel *> _statLabels;
    QList<QLabel *> _statValues;
    QWidget *_channelRow = nullptr;
    QList<std::pair<std::optional<QString>, QPushButton *>> _channelChips;
    QWidget *_delayTag = nullptr;
    TradingRoomReplay *_replay = nullptr;
    DeskChatView *_deskView = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QWidget *_body = nullptr;
    ServerUnreachableNotice *_unreachable = nullptr;
    QLabel *_loginTitle = nullptr;
    QLabel *_loginText = nullptr;
    QPushButton *_loginButton = nullptr;
};
