#pragma once

#include "core/stream.h"
#include "features/market/news_event.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

class GateScaffold;
class NewsExpandableTile;
class PremiumScreenHeader;
class ProgressRing;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ReadStatusService;
class RefreshScrollArea;

// The newsroom ("/newsroom"): market news items, newest first, ten at a time as the reader
// scrolls, each a tile that opens in place. Opening an item marks it read, a long press flips its
// mark; the bell mutes the newsroom's notifications. Guests see a sign-in prompt while the loads
// still run behind it.
//
// The first page is read from the back end on entry and after a language change; the copy cached
// for 2 hours stands in only for an unforced first page and when a first page fails. A page that
// belongs to a language no longer chosen is dropped and never cached; an item already shown (same
// title and time) is not shown twice; while the loaded items cannot fill the list and more may
// exist, the next page loads at once.
class NewsScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 10;
    static constexpr int loadMoreWithinPx = 100;
    enum class Feed { skeleton, empty, list };

    explicit NewsScreen(QWidget *parent = nullptr);
    ~NewsScreen() override;

    const QList<NewsEvent> &news() const { return _news; }
    bool isLoading() const { return _loading; }
    bool hasMore() const { return _hasMore; }
    int offset() const { return _offset; }
    bool isMuted() const { return _muted; }
    bool isSettingLoading() const { return _settingLoading; }
    QString languageCode() const { return _languageCode; }
    Feed feed() const;
    bool showsLoginPrompt() const;
    bool showsLoadingRow() const;
    QList<NewsExpandableTile *> tiles() const { return _tiles; }
    QToolButton *muteButton() const { return _muteButton; }
    QScrollArea *scrollArea() const;
    GateScaffold *loginPrompt() const { return _gate; }

    QCoro::Task<> fetchNews(bool force);
    QCoro::Task<> _toggleNotificationSetting();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class PageResult { applied, stale, failed };

    void buildMemberView();
    void buildLoginPrompt();
    void didChangeDependencies();
    QCoro::Task<PageResult> _fetchNewsFromNetwork(quint64 generation, QString language, int offset);
    bool showCachedFirstPage(const QString &language);
    void showFirstPage(const QList<NewsEvent> &items);
    void appendPage(const QList<NewsEvent> &items);
    void _onScroll();
    void loadOnWhileShort();
    QCoro::Task<> _loadNotificationSetting();
    void render();
    void renderHeader();
    void replaceTiles();
    void addTiles(qsizetype from);
    void retranslate();

    QList<NewsEvent> _news;
    bool _loading = false;
    bool _hasMore = true;
    int _offset = 0;
    quint64 _generation = 0;
    bool _muted = false;
    bool _settingLoading = true;
    QString _languageCode = QStringLiteral("pl");
    bool _started = false;
    ReadStatusService &_readSvc;
    StreamSubscription _readSubscription;

    QStackedWidget *_views = nullptr;
    PremiumScreenHeader *_header = nullptr;
    ProgressRing *_settingRing = nullptr;
    QToolButton *_muteButton = nullptr;
    QStackedWidget *_feed = nullptr;
    RefreshScrollArea *_skeleton = nullptr;
    QLabel *_empty = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QWidget *_loadingRow = nullptr;
    QList<NewsExpandableTile *> _tiles;
    GateScaffold *_gate = nullptr;
};
