#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class GlowUnderlay;
class QGridLayout;

// The education hub's own card widgets: the tappable, glowing hub card, the grid that puts cards
// two by two, and the blurred coming-soon course card.
namespace edukacja_parts {

// A card of the hub that answers a tap and follows the hub's glow: its border and an outer glow of
// its colour grow with the glow's value.
class HubCard final : public QFrame {
public:
    enum class Kind { Step, Training };

    HubCard(Kind kind, const QColor &colour, QWidget *parent);

    std::function<void()> onTap;

    void setGlow(qreal v);
    void setTappable(bool tappable);

    static constexpr int radius = 16;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Kind _kind;
    QColor _colour;
    qreal _v = 0;
    GlowUnderlay *_glow = nullptr;
};

// Cards two by two, or one under the other when the grid is at most the breakpoint wide.
class AdaptiveGrid final : public QWidget {
public:
    explicit AdaptiveGrid(QWidget *parent);
    void addCard(QWidget *card);
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int columns);

    QGridLayout *_grid;
    QList<QWidget *> _cards;
    int _columns = 1;
};

// A coming-soon course card: the step card's look, rendered once to a pixmap, blurred (sigma 3)
// and darkened (black at 30 %), under a "coming soon" badge. It takes no taps.
class BlurredCourseCard final : public QWidget {
public:
    using Builder = std::function<QWidget *()>;

    BlurredCourseCard(Builder build, const QString &badgeText, QWidget *parent);

    const QImage &image() const { return _image; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void render(int width);

    Builder _build;
    QImage _image;
    int _renderedWidth = 0;
};

} // namespace edukacja_parts
