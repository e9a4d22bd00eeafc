#pragma once

#include "features/market/news_event.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ProgressRing;

namespace screens {

// The right-hand column of the analyses list: the newest newsroom items in the content language,
// twenty at a time, more near the end of its own scroll; a click opens a tile in place (any
// number may be open) to show its description and the non-empty figures as chips.
//
// Reloading the first page closes every tile, since positions then hold other items; a page for a
// language no longer chosen is dropped. While the items cannot fill the column and more may exist,
// the next page loads at once.
class NewsroomSidePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 340;
    static constexpr int pageSize = 20;
    static constexpr int loadMoreWithinPx = 200;
    enum class Content { spinner, empty, list };

    explicit NewsroomSidePanel(QWidget *parent = nullptr);
    ~NewsroomSidePanel() override;

    // Started by the list at start and on every language change.
    QCoro::Task<> loadFirstPage(QString language);
    QCoro::Task<> loadNextPage();

    const QList<NewsEvent> &items() const { return _items; }
    bool isLoadingFirst() const { return _isLoadingFirst; }
    bool isLoadingNext() const { return _isLoadingNext; }
    bool hasMore() const { return _hasMore; }
    const QSet<int> &expanded() const { return _expanded; }
    Content content() const;
    QScrollArea *scrollArea() const { return _scroll; }
    // What the tile at a position shows: its title, "dd.MM HH:mm" (or less), its chips as
    // "label value"; and a click on it.
    QString shownTitle(int position) const;
    QString shownTime(int position) const;
    QStringList shownChips(int position) const;
    bool showsAbout(int position) const;
    void clickTile(int position);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onScrolled(int value);
    void loadOnWhileShort();
    void rebuildTiles();
    void addTiles(qsizetype from);
    void render();
    void retranslate();

    QList<NewsEvent> _items;
    bool _isLoadingFirst = false;
    bool _isLoadingNext = false;
    bool _hasMore = true;
    QSet<int> _expanded;
    QString _language;
    quint64 _generation = 0;

    QLabel *_title = nullptr;
    QStackedWidget *_body = nullptr;
    QLabel *_empty = nullptr;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    ProgressRing *_moreSpinner = nullptr;
    QList<QWidget *> _tiles;
};

} // namespace screens
