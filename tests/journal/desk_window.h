#pragma once

#include "ui/orvanta_theme.h"

#include <QLocale>
#include <QPalette>
#include <QWidget>

#include <memory>

// A 1280 × 800 window in one language on the desk background, as the app's root sets them up
// (the process default locale follows, for widgets built before they join it). Not yet shown.
inline std::unique_ptr<QWidget> deskWindow(bool polish) {
    const QLocale locale(polish ? QLocale::Polish : QLocale::English);
    QLocale::setDefault(locale);
    auto window = std::make_unique<QWidget>();
    window->setLocale(locale);
    window->resize(1280, 800);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, OrvantaTheme::shellBackground);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    return window;
}
