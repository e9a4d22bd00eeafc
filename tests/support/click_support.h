#pragma once

#include "test_support.h"

#include <QPoint>
#include <QTest>
#include <QWidget>

namespace testing_support {

// Clicks `target` at `pos` once a click there would reach it. A panel just shown or rebuilt may need
// several layout passes, which a loaded machine spreads over many turns of the loop; clicked before
// that, the click lands on whatever stood there. Answers whether it was clicked.
inline bool clickWhenReachable(QWidget *target, QPoint pos, int limitMs = 5000,
                               Qt::MouseButton button = Qt::LeftButton) {
    const bool reachable = waitUntil(
        [&] {
            if (!target->isVisible())
                return false;
            QWidget *window = target->window();
            QWidget *hit = window->childAt(target->mapTo(window, pos));
            return hit == target || target->isAncestorOf(hit);
        },
        limitMs);
    if (reachable)
        QTest::mouseClick(target, button, {}, pos);
    return reachable;
}

} // namespace testing_support
