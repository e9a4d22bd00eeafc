#pragma once

#include "ui/orvanta_theme.h"

#include <QColor>
#include <QString>

namespace trading_sandbox::chart_colours {

// The chart's meaningful colours, as the theme names them, with the painters' opacities.
inline const QColor &red() {
    static const QColor colour = OrvantaTheme::role(QStringLiteral("sandboxRed"));
    return colour;
}
inline const QColor &blue() {
    static const QColor colour = OrvantaTheme::role(QStringLiteral("sandboxBlue"));
    return colour;
}
inline const QColor &green() {
    static const QColor colour = OrvantaTheme::role(QStringLiteral("sandboxGreen"));
    return colour;
}
inline const QColor &white() {
    return OrvantaTheme::textPrimary;
}

// Opacities out of 255.
inline constexpr int opacity80 = 204;
inline constexpr int opacity70 = 179;
inline constexpr int opacity20 = 51;
inline constexpr int opacity10 = 26;

inline QColor at(const QColor &colour, int alpha) {
    return OrvantaTheme::withAlpha(colour, alpha);
}

} // namespace trading_sandbox::chart_colours
