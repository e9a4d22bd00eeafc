#pragma once

#include <QColor>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class ClampedLabel;
class GlowUnderlay;
class QLabel;
class QVariantAnimation;

// One course of the course list: emoji, title, a description that expands on a tap, and a
// "watch" pill. Pressing shrinks the card a little; releasing over it runs the tap action.
class CourseCardWidget final : public QWidget {
    Q_OBJECT
public:
    // Descriptions longer than this get a show-more link.
    static constexpr int linkAfterCharacters = 80;
    static constexpr double pressedScale = 0.97;

    // `course` holds "title", "id", "desc" and "icon".
    CourseCardWidget(const QVariantMap &course, std::function<void()> onTap, const QColor &colour,
                     QWidget *parent = nullptr);

    QVariantMap course() const { return _course; }
    QColor colour() const { return _colour; }
    bool isExpanded() const { return _expanded; }
    bool hasMoreLink() const;
    QLabel *moreLink() const { return _link; }
    QWidget *description() const;
    double scale() const { return _scale; }
    void toggleExpanded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void pressTo(double scale);
    void applyScale();
    void updateTexts();
    QRectF cardRect() const;

    QVariantMap _course;
    std::function<void()> _onTap;
    QColor _colour;
    bool _expanded = false;
    bool _pressed = false;
    double _scale = 1.0;
    double _arrowTurn = 0; // 0 collapsed, 1 expanded
    ClampedLabel *_collapsed;
    QLabel *_full;
    QLabel *_link;
    QLabel *_arrow;
    QWidget *_linkRow;
    QVariantAnimation *_press;
    QVariantAnimation *_turn;
    GlowUnderlay *_shadow;
};
