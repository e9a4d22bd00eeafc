#pragma once

#include "features/analyses/trader_analysis.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QGridLayout;
class ProgressRing;
class ServerUnreachableNotice;

namespace screens {

class NewsroomSidePanel;

// The analyses tab of the desktop shell: the published analyses of the chosen type, eight at a
// time, the newest as a featured card and the rest as a two-column grid that loads the next page
// near its end. A click opens the article after the access guard.
//
// The first page is cached per type and language; when the back end fails it shows the cached
// page (younger than 900 s) instead of an empty list, and leaves the cache as it was. A result for
// a filter or language no longer chosen is dropped and the current choice loads instead.
class TraderAnalysesScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 8;
    static constexpr int loadMoreWithinPx = 200;
    enum Filter { All = 0, Daily = 1, Weekly = 2 };
    enum class Content { Spinner, Empty, List };

    explicit TraderAnalysesScreen(QWidget *parent = nullptr);
    ~TraderAnalysesScreen() override;

    // None for All (every type).
    static std::optional<QString> analysisTypeFor(int filter);
    // "daily_all_pl", "weekly_all_en", "all_all_pl".
    static QString cacheKeyFor(int filter, const QString &language);

    const QList<TraderAnalysis> &analyses() const { return _analyses; }
    bool isLoading() const { return _isLoading; }
    // The last first-page read failed: the list kept (or the copy) shows under a notice.
    bool readFailed() const { return _readFailed; }
    bool hasMore() const { return _hasMore; }
    int filter() const { return _analysisTypeFilter; }
    QString language() const { return _language; }
    Content content() const;
    QWidget *featuredCard() const { return _featured; }
    QList<QWidget *> articleCards() const { return _cards; }
    QPushButton *chip(int filter) const;
    QLabel *countLabel() const { return _count; }
    QScrollArea *scrollArea() const { return _scroll; }
    NewsroomSidePanel *newsPanel() const { return _newsPanel; }
    // The newsroom stands under the articles in a window too narrow for both side by side.
    bool newsUnderArticles() const;

    // What a click on a chip does.
    void selectFilter(int filter);
    // Reads the first page of the current choice again (the notice's retry).
    void retry();
    // What a click on a card does: the guard, then the detail route.
    QCoro::Task<> openAnalysis(TraderAnalysis analysis);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildBody(QVBoxLayout *column);
    void dependenciesChanged();
    QCoro::Task<> loadInitial();
    QCoro::Task<> loadNext();
    void onScrolled(int value);
    void rebuildList();
    void clearColumn();
    void retranslate();

    QList<TraderAnalysis> _analyses;
    bool _isLoading = false;
    bool _readFailed = false;
    QString _shownKey; // the choice (cache key) the list on screen belongs to
    ServerUnreachableNotice *_unreachable = nullptr;
    bool _hasMore = true;
    QString _language = QStringLiteral("pl");
    int _analysisTypeFilter = All;
    quint64 _generation = 0;
    bool _started = false;

    QLabel *_title = nullptr;
    QList<QPushButton *> _chips;
    QLabel *_count = nullptr;
    QStackedWidget *_body = nullptr;
    QLabel *_empty = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_column = nullptr;
    QVBoxLayout *_columnLayout = nullptr;
    QWidget *_featured = nullptr;
    QList<QWidget *> _cards;
    ProgressRing *_moreSpinner = nullptr;
    NewsroomSidePanel *_newsPanel = nullptr;
    QBoxLayout *_columns = nullptr;
    QWidget *_divider = nullptr;
};

} // namespace screens
