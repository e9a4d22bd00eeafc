#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The application's single dark theme. Screens use these colours by value.
struct OrvantaTheme {
    static inline const QColor primary{0x00, 0xCF, 0xFF};   // cyan
    static inline const QColor secondary{0x00, 0xD4, 0x6E}; // green
    static inline const QColor tertiary{0xFF, 0xD6, 0x0A};  // yellow
    static inline const QColor error{0xFF, 0x3B, 0x30};     // red
    static inline const QColor surface{0x1A, 0x1A, 0x1A};
    static inline const QColor surfaceContainerHighest{0x2A, 0x2A, 0x2A};
    static inline const QColor background{0x12, 0x12, 0x12};
    static inline const QColor screenBackground{0x0D, 0x0D, 0x0D};
    static inline const QColor card{0x2A, 0x2A, 0x2A};
    static inline const QColor textSecondary{0xAA, 0xAA, 0xAA};
    static inline const QColor textDisabled{0x88, 0x88, 0x88}; // borders, hints, disabled elements
    static inline const QColor appBar{0x05, 0x09, 0x0F};

    static constexpr int cardRadius = 20;
    static constexpr int buttonRadius = 20;
    static constexpr int textButtonRadius = 12;
    static constexpr int chipRadius = 12;
    static constexpr int checkBoxRadius = 4;

    struct Theme {
        QPalette palette;
        QFont font;
        QString styleSheet;
    };

    static Theme darkTheme();
    // Applies the theme to the whole application.
    static void apply(QApplication &app);
};

// This desktop application never takes a tablet layout, whatever the window's size.
bool isTablet(const QWidget *context);
