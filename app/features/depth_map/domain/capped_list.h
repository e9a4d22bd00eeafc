#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <iterator>

namespace depth_map {

// One of the engine's bounded lists, oldest first: an append beyond the cap drops entries from the
// front. The history loads also insert older entries in front and trim to the newest afterwards.
// Readers (painters, panels) take a const reference that stays valid until the engine's next change.
template <typename T> class CappedList final {
public:
    using const_iterator = typename std::deque<T>::const_iterator;

    explicit CappedList(std::size_t cap) : _cap(cap) {}

    std::size_t cap() const { return _cap; }
    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    const T &operator[](std::size_t i) const { return _items[i]; }
    const T &front() const { return _items.front(); }
    const T &back() const { return _items.back(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

    // The place of the oldest entry in the run of every entry appended: it grows by one for each entry
    // dropped from the front, so that an entry keeps its place while the list moves on.
    long long firstIndex() const { return _first; }

    // The newest entry, for the records that grow after they were appended (bars, candles).
    T &last() { return _items.back(); }

    void append(T value) {
        _items.push_back(std::move(value));
        while (_items.size() > _cap) {
            _items.pop_front();
            ++_first;
        }
    }

    // Inserts `[first, last)`, in its order, before every entry; trims nothing.
    template <typename It> void prepend(It first, It last) {
        _first -= (long long)std::distance(first, last);
        _items.insert(_items.begin(), first, last);
    }

    // Drops the oldest entries until at most `n` (the cap by default) remain.
    void trimToNewest(std::size_t n) {
        while (_items.size() > n) {
            _items.pop_front();
            ++_first;
        }
    }
    void trimToNewest() { trimToNewest(_cap); }

    template <typename Pred> std::size_t removeIf(Pred pred) { return std::size_t(std::erase_if(_items, pred)); }

    template <typename Less> void stableSort(Less less) { std::stable_sort(_items.begin(), _items.end(), less); }

    void clear() { _items.clear(); }

private:
    std::size_t _cap;
    std::deque<T> _items;
    long long _first = 0;
};

} // namespace depth_map
