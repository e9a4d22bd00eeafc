#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QTimer;
class QVariantAnimation;
class QWidget;

// Pull-to-refresh for a scroll area: pulling its content down beyond the top, by a drag on the
// content or by the wheel, past a distance starts the refresh; a ring over the top follows the
// pull and turns until the refresh's task completes. One refresh at a time.
//
// Drags are seen where the content lets mouse presses through (labels, empty space); buttons keep
// theirs. The wheel counts only once the area is already at its top.
class PullToRefresh final : public QObject {
    Q_OBJECT
public:
    using OnRefresh = std::function<QCoro::Task<>()>;

    static constexpr int triggerDistance = 80; // logical pixels beyond the top
    static constexpr int wheelPauseMs = 300;   // a wheel pull shorter than the distance lapses after this

    // Lives as long as `area`.
    PullToRefresh(QAbstractScrollArea *area, OnRefresh onRefresh);

    void setColour(const QColor &colour);
    bool isRefreshing() const { return _refreshing; }
    int pullDistance() const { return _pull; }
    QWidget *indicator() const { return _indicator; }

    // What a completed pull does; nothing while a refresh runs.
    void refresh();

Q_SIGNALS:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool atTop() const;
    void setPull(int distance);
    void release();
    void placeIndicator();
    static QCoro::Task<> run(QPointer<PullToRefresh> self, OnRefresh onRefresh);

    QAbstractScrollArea *_area;
    OnRefresh _onRefresh;
    QWidget *_indicator;
    QVariantAnimation *_turn;
    QTimer *_wheelPause;
    int _pull = 0;
    bool _refreshing = false;
    bool _dragging = false;
    QPoint _pressAt;
};
