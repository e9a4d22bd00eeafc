#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;
class QPainter;
class QRectF;
class QWidget;

// Every icon of the application: a glyph of the Material Icons font (Debian package
// fonts-material-design-icons-iconfont) by its ligature name ("person", "search", "visibility_off"),
// drawn at any size, colour and device-pixel ratio. Without the font, or for a name the font does
// not know, an empty square stands in.
class Icons final {
public:
    // Loads the font once and says at start-up when it is missing. Every other call loads it too.
    static bool initialize();
    static bool isAvailable();
    // Whether the font has a glyph of that name.
    static bool has(const QString &name);

    // Renders at `size` logical pixels; a ratio of 0 takes the highest ratio of the screens.
    static QPixmap pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio = 0);
    // Renders itself at whatever size and ratio it is asked for: `colour` normally, `disabled` in
    // the disabled mode, `selected` in the selected mode (both derived from `colour` when invalid).
    static QIcon icon(const QString &name, const QColor &colour, const QColor &disabled = {},
                      const QColor &selected = {});
    // A label of exactly `size` × `size` showing the glyph.
    static QLabel *label(const QString &name, int size, const QColor &colour, QWidget *parent = nullptr);
    // Draws straight into a custom painter, centred in `box` and as large as its smaller side.
    static void paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &colour);

    static QString fontPath();
};
