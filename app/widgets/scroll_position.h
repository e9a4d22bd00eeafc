#pragma once

#include <memory>
#include <optional>

class QScrollArea;

// Takes `scroll` back to `value` while its page is still being laid out: the bar follows its growing
// range until the place exists or the reader scrolls. The returned place is the one still awaited,
// empty once reached or given up (or from the start without a value).
std::shared_ptr<std::optional<int>> returnToScrollPosition(QScrollArea *scroll, std::optional<int> value);
