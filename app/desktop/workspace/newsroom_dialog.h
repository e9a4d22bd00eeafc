#pragma once

#include "features/market/news_event.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

// The whole newsroom over the dimmed dashboard: items newest first, read in pages of 20 as the
// member scrolls near the end, each unfolding to its explanation and published figures. It only
// reads. Unfolded items are remembered by title, so items sharing a title fold together.
class NewsroomDialog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageSize = 20;
    // A page is asked for once the list is this close to its end.
    static constexpr int prefetchExtent = 200;

    // Shows the dialog over the window of `context` and completes when it closes.
    static QCoro::Task<> showOver(QWidget *context);
    // 55 % by 80 % of the window, within 500-820 by 400-900.
    static QSize sizeFor(const QSize &window);
    // A figure's colour by its label, case ignored.
    static QColor chipColour(const QString &label);

    explicit NewsroomDialog(QWidget *parent = nullptr);

    // The height it was given, whatever its content.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    const QList<NewsEvent> &items() const { return _items; }
    bool isLoading() const { return _loading; }
    bool hasMore() const { return _hasMore; }
    int nextOffset() const { return _offset; }
    bool isUnfolded(const QString &title) const { return _unfolded.contains(title); }
    QScrollArea *list() const { return _scroll; }

    void _loadMore();
    void _onScroll();
    void _toggle(const QString &title);

Q_SIGNALS:
    // A page has been added (or the read ended the paging).
    void pageRead();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> _readPage(QPointer<NewsroomDialog> self, int offset);
    void _header();
    void _body();
    QWidget *_newsTile(const NewsEvent &item);
    QWidget *_metaTag(const QString &currency);
    QWidget *_tileExpanded(const NewsEvent &item);
    QWidget *_dataChip(const QString &label, const QString &value);
    void _refreshHeader();
    void _refreshTiles();

    QList<NewsEvent> _items;
    bool _loading = false;
    bool _hasMore = true;
    int _offset = 0;
    QSet<QString> _unfolded;
    bool _started = false;

    QLabel *_badge = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_listBox = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QWidget *_spinnerRow = nullptr;
    QWidget *_centreSpinner = nullptr;
    QLabel *_emptyText = nullptr;
};
