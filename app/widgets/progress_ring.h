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
    // The ring's colour (the primary cyan unless set).
    void setColour(const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    bool _boxed;
    QColor _colour;
    QVariantAnimation *_turn;
};
