#pragma once

#include <QWidget>

#include <functional>

// A row of a chat dialog or sheet that runs its action on a left click released inside it and is
// lit faintly while the pointer is over it.
class TappableRow final : public QWidget {
public:
    TappableRow(std::function<void()> onTap, qreal cornerRadius, QWidget *parent);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> _onTap;
    qreal _cornerRadius;
};
