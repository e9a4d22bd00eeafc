#include "ui/icons.h"

#include <QLabel>

#include "core/app_paths.h"
#include "core/log.h"
#include "ui/orvanta_theme.h"

#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QRawFont>
#include <QScreen>
#include <QSet>
#include <QTextLayout>

#ifndef ORVANTA_MATERIAL_ICONS_FONT
#define ORVANTA_MATERIAL_ICONS_FONT "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"
#endif

namespace {

const QString assetFont = QStringLiteral("/fonts/MaterialIcons-Regular.ttf");

struct IconFont {
    bool tried = false;
    QString path;
    QFont font;
    QRawFont raw;
    QHash<QString, quint32> glyphs; // 0: the font has no such icon
    QSet<QString> reported;
};

IconFont &iconFont() {
    static IconFont state;
    return state;
}

bool load() {
    IconFont &f = iconFont();
    if (f.tried)
        return f.raw.isValid();
    f.tried = true;
    const QStringList candidates{AppPaths::assetsFolder() + assetFont, QStringLiteral(ORVANTA_MATERIAL_ICONS_FONT)};
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        f.path = path;
        f.font = QFont(families.first());
        // A name the font lacks must not be drawn letter by letter from another font.
        f.font.setStyleStrategy(QFont::NoFontMerging);
        f.font.setPixelSize(24);
        f.raw = QRawFont::fromFont(f.font);
        if (f.raw.isValid())
            return true;
    }
    Log::print(QStringLiteral("❌ [ICONS] Material Icons font not found (looked in ") + candidates.join(u", ") +
               QStringLiteral("): install the package fonts-material-design-icons-iconfont. Icons show as empty "
                              "squares until then."));
    return false;
}

// The font turns an icon's name into its one glyph by a ligature.
quint32 glyphFor(const QString &name) {
    IconFont &f = iconFont();
    if (!load() || name.isEmpty())
        return 0;
    const auto known = f.glyphs.constFind(name);
    if (known != f.glyphs.cend())
        return *known;
    quint32 glyph = 0;
    QTextLayout layout(name, f.font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs.first().glyphIndexes().size() == 1)
        glyph = runs.first().glyphIndexes().first();
    // Content names icons of the rounded style ("school_rounded"); this font has one style, whose
    // glyph of the base name draws the same symbol.
    static const QString rounded = QStringLiteral("_rounded");
    if (!glyph && name.endsWith(rounded) && name.size() > rounded.size())
        glyph = glyphFor(name.chopped(rounded.size()));
    f.glyphs.insert(name, glyph);
    if (!glyph && !f.reported.contains(name)) {
        f.reported.insert(name);
        Log::print(QStringLiteral("⚠️ [ICONS] No icon named \"") + name + QStringLiteral("\" in the icon font"));
    }
    return glyph;
}

qreal highestRatio() {
    qreal ratio = 1.0;
    for (const QScreen *screen : QGuiApplication::screens())
        ratio = std::max(ratio, screen->devicePixelRatio());
    return ratio;
}

QColor dimmed(const QColor &colour) {
    QColor c = colour;
    c.setAlphaF(colour.alphaF() * 0.38f);
    return c;
}

QPixmap render(const QString &name, const QSize &logical, const QColor &colour, qreal ratio) {
    const QString key = QStringLiteral("orvanta-icon:%1:%2x%3:%4:%5")
                            .arg(name)
                            .arg(logical.width())
                            .arg(logical.height())
                            .arg(colour.rgba(), 8, 16)
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    pixmap = QPixmap((QSizeF(logical) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        Icons::paint(p, name, QRectF(QPointF(0, 0), QSizeF(logical)), colour);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Draws at the size and ratio it is asked for, so the icon stays sharp on every screen.
class GlyphIconEngine final : public QIconEngine {
public:
    GlyphIconEngine(QString name, QColor normal, QColor disabled, QColor selected)
        : _name(std::move(name)), _normal(normal), _disabled(disabled), _selected(selected) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override {
        Icons::paint(*painter, _name, rect, colourFor(mode));
    }
    // Asked for device pixels: QIcon multiplies the size by the ratio and sets the ratio afterwards.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override {
        return render(_name, size, colourFor(mode), 1.0);
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new GlyphIconEngine(_name, _normal, _disabled, _selected); }
    QString key() const override { return QStringLiteral("OrvantaGlyphIconEngine"); }
    QString iconName() override { return _name; }

private:
    QColor colourFor(QIcon::Mode mode) const {
        switch (mode) {
        case QIcon::Disabled:
            return _disabled;
        case QIcon::Selected:
            return _selected;
        default:
            return _normal;
        }
    }

    QString _name;
    QColor _normal;
    QColor _disabled;
    QColor _selected;
};

} // namespace

bool Icons::initialize() {
    return load();
}

bool Icons::isAvailable() {
    return load();
}

bool Icons::has(const QString &name) {
    return glyphFor(name) != 0;
}

QString Icons::fontPath() {
    load();
    return iconFont().path;
}

void Icons::paint(QPainter &painter, const QString &name, const QRectF &box, const QColor &colour) {
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const quint32 glyph = glyphFor(name);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!glyph) {
        // The stand-in: an empty square, so a missing font never leaves a hole or breaks a layout.
        const qreal stroke = std::max<qreal>(1.0, side / 12.0);
        painter.setPen(QPen(colour, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(square.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2));
        painter.restore();
        return;
    }
    QRawFont raw = iconFont().raw;
    raw.setPixelSize(side);
    // The glyphs fill the em square, which sits between the ascent and the descent lines.
    const qreal em = raw.ascent() + raw.descent();
    const qreal advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    const QPointF baseline(square.left() + (side - advance) / 2, square.top() + (side - em) / 2 + raw.ascent());
    painter.setPen(colour);
    painter.drawGlyphRun(baseline, run);
    painter.restore();
}

QLabel *Icons::label(const QString &name, int size, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap(name, size, colour));
    label->setFixedSize(size, size);
    return label;
}

QPixmap Icons::pixmap(const QString &name, int size, const QColor &colour, qreal devicePixelRatio) {
    return render(name, QSize(size, size), colour, devicePixelRatio > 0 ? devicePixelRatio : highestRatio());
}

QIcon Icons::icon(const QString &name, const QColor &colour, const QColor &disabled, const QColor &selected) {
    return QIcon(new GlyphIconEngine(name, colour, disabled.isValid() ? disabled : dimmed(colour),
                                     selected.isValid() ? selected : OrvantaTheme::onPrimary));
}
