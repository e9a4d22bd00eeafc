#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QLayout;
class QScrollArea;

// The small pieces the masterclass screens share.
namespace masterclass_ui {

// Plain text (never rich text) that wraps, styled by a style-sheet fragment.
QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const char *name = nullptr);
// An icon of the icon helper at a fixed size on a transparent ground.
QLabel *iconLabel(const QString &name, int size, const QColor &colour, QWidget *parent);
// "rgba(…)" of white at `alpha`.
QString white(qreal alpha);

// The header bar of the landing and module screens: a back button that pops `screen`, an icon, a
// one-line title cut with an ellipsis and, at the right, a small pill (returned in `pill`).
QWidget *screenHeader(QWidget *screen, const QString &icon, const QColor &iconColour, const QString &title,
                      const QColor &pillColour, QLabel **pill);
// The back arrow of a masterclass page: it pops `screen`.
QWidget *backButton(QWidget *screen, QWidget *parent);
// A card's small figure: an icon and a dimmed text.
QWidget *statLabel(const QString &icon, const QString &text, const QColor &colour, QWidget *parent);
// A small rounded pill of text.
QLabel *pillLabel(const QString &text, const QColor &colour, QWidget *parent, const char *name);

// A frameless vertical scroll area whose page fills its width, on the screens' own dark ground
// (painted, so that nothing of an earlier frame shows through).
QScrollArea *scrollArea(QWidget *parent, const char *name);

// Empties a layout that is built again: its widgets leave their parent at once (so nothing finds
// or shows them) and are deleted later (one of them may be running a slot right now).
void clearLayout(QLayout *layout);
// The same for one widget.
void discard(QWidget *widget);

// A frame that answers a click anywhere on it.
class TapCard final : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A thin rounded bar filled to a fraction (clamped to 0..1).
class ThinBar final : public QWidget {
    Q_OBJECT
public:
    ThinBar(const QColor &colour, int height, QWidget *parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return _fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _colour;
    double _fraction = 0;
};

} // namespace masterclass_ui
