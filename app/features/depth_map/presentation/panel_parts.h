#pragma once

// Small pieces the heat-map's painters and side panels share.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

#include <algorithm>

namespace depth_map {

// The colour at `opacity` (0 to 1; outside values are clamped).
inline QColor atOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// A plain-text label in a pixel size, its colour through the palette: the panels refresh ten times a
// second, and a palette costs no style-sheet parse.
inline QLabel *panelLabel(const char *name, const QString &text, const QColor &colour, int pixelSize, bool bold,
                          QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace depth_map
