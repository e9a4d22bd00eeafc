#include "widgets/scroll_position.h"

#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

std::shared_ptr<std::optional<int>> returnToScrollPosition(QScrollArea *scroll, std::optional<int> value) {
    QScrollBar *bar = scroll->verticalScrollBar();
    auto pending = std::make_shared<std::optional<int>>(value);
    QObject::connect(bar, &QScrollBar::rangeChanged, scroll, [bar, pending](int, int maximum) {
        if (!*pending)
            return;
        const int wanted = **pending;
        bar->setValue(std::min(wanted, maximum));
        if (maximum >= wanted)
            pending->reset();
    });
    QObject::connect(bar, &QScrollBar::actionTriggered, scroll, [pending](int) { pending->reset(); });
    return pending;
}
