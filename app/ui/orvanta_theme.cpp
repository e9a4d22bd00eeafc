#include "ui/orvanta_theme.h"

#include <QApplication>

namespace {

QString hex(const QColor &c) {
    return c.name(QColor::HexRgb);
}

} // namespace

OrvantaTheme::Theme OrvantaTheme::darkTheme() {
    Theme theme;
    QPalette &p = theme.palette;
    p.setColor(QPalette::Window, screenBackground);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceContainerHighest);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, textDisabled);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, surfaceContainerHighest);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Link, primary);
    p.setColor(QPalette::BrightText, error);
    p.setColor(QPalette::Disabled, QPalette::Text, textDisabled);
    p.setColor(QPalette::Disabled, QPalette::WindowText, textDisabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, textDisabled);

    // The brand font first; the fallbacks carry Polish glyphs and emoji.
    theme.font.setFamilies({QStringLiteral("SF Pro Display"), QStringLiteral("Noto Sans"),
                            QStringLiteral("Noto Color Emoji"), QStringLiteral("DejaVu Sans")});
    theme.font.setPointSizeF(10.5);

    theme.styleSheet = QStringLiteral(
        "QPushButton { background: %1; color: black; border: none; border-radius: %6px; padding: 12px 20px; min-height: 16px;"
        " font-weight: 600; }"
        "QPushButton:disabled { background: %5; color: #3A3A3A; }"
        "QPushButton[flat=\"true\"] { background: transparent; color: %1; border-radius: %7px; padding: 6px 12px; }"
        "QPushButton[outlined=\"true\"] { background: transparent; color: %1; border: 1px solid %1; }"
        "QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox { background: %2; color: white;"
        " border: 1px solid transparent; border-radius: %7px; padding: 10px 12px; selection-background-color: %1;"
        " selection-color: black; }"
        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus { border: 1px solid %1; }"
        "QLineEdit[error=\"true\"], QTextEdit[error=\"true\"] { border: 1px solid %3; }"
        "QComboBox { background: %2; color: white; border-radius: %7px; padding: 8px 12px; }"
        "QComboBox QAbstractItemView { background: %2; color: white; selection-background-color: %4; }"
        "QCheckBox::indicator { width: 18px; height: 18px; border-radius: %8px; border: 1px solid %5; }"
        "QCheckBox::indicator:checked { background: %1; border-color: %1; }"
        "QToolTip { background: %4; color: white; border: none; }"
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 8px; }"
        "QScrollBar::handle:vertical { background: #3A3A3A; border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
                           .arg(hex(primary), hex(surface), hex(error), hex(surfaceContainerHighest), hex(textDisabled))
                           .arg(buttonRadius)
                           .arg(textButtonRadius)
                           .arg(checkBoxRadius);
    return theme;
}

void OrvantaTheme::apply(QApplication &app) {
    const Theme theme = darkTheme();
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}

bool isTablet(const QWidget *) {
    return false;
}
