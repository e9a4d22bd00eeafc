#pragma once

#include <QString>

class QColor;
class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

// Small pieces the calendar's screens share.
namespace market_widgets {

// A label of outside or fixed text, never rich text; `css` goes through OrvantaTheme::css.
QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const char *name = nullptr);
// A one-pixel line of the border colour.
QFrame *hairline(QWidget *parent);
// A one-pixel line fading from transparent at both ends to `colour` in the middle.
QFrame *fadingLine(const QColor &colour, QWidget *parent);
// A filled circle of `diameter` pixels: a leading mark, a bullet, a band's dot.
QWidget *dot(int diameter, const QColor &colour, QWidget *parent);
// A flat icon button of the top bars.
QToolButton *iconButton(const QString &icon, QWidget *parent, const char *name);

// A borderless vertical scroll area whose page holds one column, centred and at most `maxWidth`
// wide, with `margins` around it; answers the column's layout.
struct CentredColumn {
    QWidget *column;
    QVBoxLayout *layout;
};
CentredColumn fillCentredScroll(QScrollArea *scroll, int maxWidth, int left, int top, int right, int bottom);

} // namespace market_widgets
