#pragma once

#include "features/chat/chat_display_list.h"
#include "features/chat/chat_scroll_view.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

class QTimer;
class QVariantAnimation;

// The room's message list: a reversed view anchored at the newest end (offset 0 shows the newest
// item at the bottom) that makes widgets only for the rows on screen and a few around them, and
// lets go of rows that scroll away. Rows have their own heights, measured when first made; rows
// not yet made count with the jump estimates.
class ChatMessageList final : public QAbstractScrollArea, public ChatScrollView {
    Q_OBJECT
public:
    static constexpr int padding = 12;
    // Rows made beyond each edge of the viewport.
    static constexpr int overscan = 300;
    static constexpr int restMs = 150;

    using RowBuilder = std::function<QWidget *(const QList<ChatDisplayItem> &items, qsizetype index, QWidget *parent)>;

    explicit ChatMessageList(RowBuilder builder, QWidget *parent = nullptr);

    // A new list of rows; rows whose item is unchanged keep their widgets (and what they hold:
    // reaction subscriptions, swipe state).
    void setItems(QList<ChatDisplayItem> items);
    // Makes every row again (a change that the items do not show, such as a block).
    void rebuildRows();
    const QList<ChatDisplayItem> &items() const { return _items; }

    // ChatScrollView
    bool isAttached() const override;
    double offset() const override { return _offset; }
    void animateTo(double offset, int durationMs) override;

    void jumpTo(double offset);
    double maxOffset() const;
    // The offset that brings a row's bottom edge to the bottom of the view: measured heights where
    // rows were made, the estimates elsewhere.
    double offsetOf(qsizetype index) const;
    // The widget of a row on screen; none when it is not made.
    QWidget *rowWidget(qsizetype index) const;
    qsizetype madeRowCount() const { return _rows.size(); }

Q_SIGNALS:
    // Every change of the offset.
    void scrolled(double offset);
    // A scroll came to rest.
    void settled(double offset);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Row {
        ChatDisplayItem item;
        QPointer<QWidget> widget;
    };
    int heightOf(qsizetype index) const;
    void setOffset(double offset);
    void layoutRows(bool again = true);
    void syncScrollBar();

    RowBuilder _builder;
    QList<ChatDisplayItem> _items;
    QList<int> _heights; // measured, or -1
    QHash<QString, Row> _rows;
    double _offset = 0;
    bool _syncing = false;
    bool _laying = false;
    bool _relayoutPending = false;
    QVariantAnimation *_animation;
    QTimer *_rest;
};
