#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// A 24 px icon turned by up to half a turn: the expand arrow of a section, driven by the
// section's animation (0 closed, 1 open).
class TurningIcon final : public QWidget {
public:
    TurningIcon(QString icon, QColor colour, QWidget *parent);
    void setTurn(qreal turn);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _icon;
    QColor _colour;
    qreal _turn = 0;
};
