#pragma once

#include "features/market/news_event.h"

#include <QFrame>

#include <functional>

class ClampedLabel;
class GlowUnderlay;
class QLabel;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class ReadStatusService;

// One item of the newsroom feed: headline and time with an unread dot; a click opens it in place
// to show the description and the figures, a long press runs the long-press action (the screen
// flips the read mark). Read marks are the item's title.
class NewsExpandableTile final : public QFrame {
    Q_OBJECT
public:
    static constexpr int longPressMs = 500;
    static constexpr int chevronMs = 200;

    NewsExpandableTile(NewsEvent item, ReadStatusService &readStatus, std::function<void()> onOpen,
                       std::function<void()> onLongPress, QWidget *parent = nullptr);
    ~NewsExpandableTile() override;

    const NewsEvent &item() const { return _item; }
    bool isExpanded() const { return _expanded; }
    bool showsUnreadDot() const;
    // The figures shown as chips, as "label value" in order; empty when there is no numbers section.
    QStringList shownChips() const;
    bool showsDescription() const;
    bool showsPlaceholder() const;
    QString shownTitle() const;
    QString shownTime() const;

    void _toggleExpansion();
    void longPress();
    // The read mark or the language changed.
    void refresh();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildContent();
    QWidget *_buildNewsContent();
    QWidget *_buildNumbersSection(QWidget *parent);
    QWidget *_buildDataChip(const QString &label, const QString &value, const QColor &colour, QWidget *parent);
    void restyle();

    NewsEvent _item;
    ReadStatusService &_readStatus;
    std::function<void()> _onOpen;
    std::function<void()> _onLongPress;
    bool _expanded = false;
    bool _longPressed = false;

    ClampedLabel *_title = nullptr;
    QLabel *_chevron = nullptr;
    QLabel *_dot = nullptr;
    QLabel *_clock = nullptr;
    QLabel *_time = nullptr;
    QWidget *_details = nullptr;
    QVBoxLayout *_column = nullptr;
    QStringList _chips;
    bool _showsDescription = false;
    bool _showsPlaceholder = false;
    QVariantAnimation *_chevCtrl = nullptr;
    QTimer *_pressTimer = nullptr;
    GlowUnderlay *_glow = nullptr;
};

// The text shown when an item has no description.
QString getPlaceholder(const QWidget *context);
