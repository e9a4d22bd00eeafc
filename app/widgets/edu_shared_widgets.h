#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QMargins>
#include <QPointF>

#include <functional>
#include <optional>

class GlowUnderlay;
class QLabel;
class QVariantAnimation;

// The learning screens' shared look: a translucent card, a progress header, a glowing progress
// bar and a pill button. They hold no data of their own beyond what they draw; glows are painted
// underneath (GlowUnderlay), so they spill past the widgets without taking layout room.

// A rounded, translucent card round one child. Its glow spills into the parent's area round it, so
// a parent that fits tightly round the card clips the glow.
class GlassCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int defaultPadding = 16;
    static constexpr int defaultRadius = 20;

    // The card takes the child; 16 on every side when no padding is given.
    explicit GlassCard(QWidget *child, std::optional<QMargins> padding = {}, QWidget *parent = nullptr,
                       int radius = defaultRadius);

    QWidget *child() const { return _child; }
    int radius() const { return _radius; }
    QMargins padding() const;
    GlowUnderlay *glow() const { return _glow; }

protected:
    // For cards that build their content after the card itself.
    void setChild(QWidget *child);
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_child = nullptr;
    int _radius;
    GlowUnderlay *_glow;
};

// A track with a gradient fill of `value` (drawn clamped to 0..1) of its width.
class NeonProgressBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int trackHeight = 8;

    explicit NeonProgressBar(double value = 0, QWidget *parent = nullptr);

    void setValue(double value);
    double value() const { return _value; }
    // What is drawn: the value clamped to 0..1 (0 for a value that is not a number).
    double fraction() const;
    // The filled part, in the bar's coordinates; empty at 0.
    QRectF fillRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double _value;
    GlowUnderlay *_glow;
};

// A full-width card with a title, a subtitle, the percentage (and a completed chip) and a bar.
class ProgressHeaderCard final : public GlassCard {
    Q_OBJECT
public:
    // Reads the same in both languages.
    static inline const QString completedChipText = QStringLiteral("Ukończono");

    ProgressHeaderCard(const QString &title, const QString &subtitle, int percent, bool completed,
                       QWidget *parent = nullptr);

    void setProgress(int percent, bool completed);
    int percent() const { return _percent; }
    bool isCompleted() const { return _completed; }

    QLabel *titleLabel() const { return _title; }
    QLabel *subtitleLabel() const { return _subtitle; }
    QLabel *percentLabel() const { return _percentLabel; }
    // Hidden unless completed.
    QLabel *completedChip() const { return _chip; }
    NeonProgressBar *bar() const { return _bar; }

private:
    int _percent = 0;
    bool _completed = false;
    QLabel *_title;
    QLabel *_subtitle;
    QLabel *_percentLabel;
    QLabel *_chip;
    NeonProgressBar *_bar;
};

// A pill-shaped button, filled (the primary look) or outlined. Without an action it is disabled:
// it ignores taps and shows the disabled look of its kind.
class SegmentedPillButton final : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    static constexpr int radius = 28;
    static constexpr int horizontalPadding = 24;
    static constexpr int verticalPadding = 14;

    SegmentedPillButton(const QString &label, Action action, bool filled, QWidget *parent = nullptr);

    void setAction(Action action);
    bool hasAction() const { return bool(_action); }
    bool isFilled() const { return _filled; }
    GlowUnderlay *glow() const { return _glow; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateGlow();
    qreal pillRadius() const;

    Action _action;
    bool _filled;
    GlowUnderlay *_glow;
    QVariantAnimation *_ripple;
    QPointF _rippleCentre;
};
