#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// The turning ring of an indeterminate wait, centred in the widget; with a box, on a rounded
// dark card.
class ProgressRing final : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter, QWidget *parent = nullptr, bool boxed = false);
    QSize sizeHint() const override;
    bool isTurning() const;
    // The ring's colour (the accent unless set).
    void setColour(const QColor &colour);
    // The ring's line width (a tenth of the diameter, at least 2, unless set).
    void setStrokeWidth(qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    bool _boxed;
    QColor _colour;
    qreal _strokeWidth = 0;
    QVariantAnimation *_turn;
};
