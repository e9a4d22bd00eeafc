#pragma once

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace depth_map {

// A premultiplied picture whose pixel columns scroll without being moved: the rows have room either
// side, the picture is a window over them, and a scroll slides the window. Only when a scroll runs out
// of room are the rows moved, back to the far end of it, so a picture a whole frame wide is copied once
// in every `room` columns scrolled rather than at every frame.
class SlidingImage final {
public:
    SlidingImage() = default;
    SlidingImage(SlidingImage &&) noexcept = default;
    SlidingImage &operator=(SlidingImage &&) noexcept = default;
    SlidingImage(const SlidingImage &) = delete;
    SlidingImage &operator=(const SlidingImage &) = delete;

    // The picture: its pixels are only the window's, its lines are `room` pixels longer.
    QImage &image() { return _image; }
    const QImage &image() const { return _image; }
    QSize size() const { return _image.size(); }

    // A picture of `size`, its pixels undefined, unless it is that size already.
    void resize(QSize size) {
        if (size == _image.size() && _pixels)
            return;
        if (size.isEmpty()) {
            release();
            return;
        }
        _width = size.width();
        _height = size.height();
        _room = std::max(256, _width / 4);
        _stride = _width + _room;
        _pixels = std::make_unique_for_overwrite<quint32[]>(std::size_t(_stride) * std::size_t(_height));
        _offset = _room / 2;
        frame();
    }

    // The columns move `shift` to the left (to the right where negative): column x shows what column
    // x + shift showed. The columns that come in are undefined; a shift of the whole width or more
    // keeps nothing.
    void scroll(int shift) {
        if (!_pixels || shift == 0)
            return;
        const int offset = _offset + shift;
        if (offset >= 0 && offset <= _room) {
            _offset = offset;
            frame();
            return;
        }
        // Out of room: the columns kept move to the end of the room the scroll came from, so that
        // scrolls the same way go on for longest.
        const int target = shift > 0 ? 0 : _room;
        if (std::abs(shift) < _width) {
            const int kept = _width - std::abs(shift);
            const int from = _offset + std::max(shift, 0);
            const int to = target + std::max(-shift, 0);
            for (int y = 0; y < _height; ++y) {
                quint32 *row = _pixels.get() + std::size_t(y) * std::size_t(_stride);
                std::memmove(row + to, row + from, std::size_t(kept) * 4);
            }
        }
        _offset = target;
        frame();
    }

    std::size_t heldBytes() const { return _pixels ? std::size_t(_stride) * std::size_t(_height) * 4 : 0; }
    void release() {
        _image = QImage();
        _pixels.reset();
        _width = _height = _stride = _room = _offset = 0;
    }

private:
    void frame() {
        _image = QImage(reinterpret_cast<uchar *>(_pixels.get() + _offset), _width, _height, qsizetype(_stride) * 4,
                        QImage::Format_ARGB32_Premultiplied);
    }

    std::unique_ptr<quint32[]> _pixels;
    int _width = 0, _height = 0, _stride = 0, _room = 0, _offset = 0;
    QImage _image;
};

} // namespace depth_map
