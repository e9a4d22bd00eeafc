#pragma once

#include <QScrollArea>

// A scroll area that asks for a refresh when it is pulled past its top: a few notches of the wheel
// (or of a touchpad's swipe) upwards while it already shows its start.
class RefreshScrollArea final : public QScrollArea {
    Q_OBJECT
public:
    // The travel past the top that counts as a pull: three notches.
    static constexpr int pullDistance = 360;

    explicit RefreshScrollArea(QWidget *parent = nullptr);

Q_SIGNALS:
    void refreshRequested();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    int _pulled = 0;
};
