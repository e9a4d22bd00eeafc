#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPushButton;
class QVariantAnimation;

// The guided-tour overlay: darkens the window except for a lit hole around one widget, places an
// explanation card next to it, and ends when the user taps (next) or chooses skip.
//
//     QWidget *target = guided_tour::findTarget(window, "ob_desktop_calendar");
//     co_await guided_tour::scrollIntoView(target, 0.3, 350);
//     auto outcome = co_await guided_tour::highlight(target, card, options);
namespace guided_tour {

enum class Outcome { Finished, Skipped };
enum class CardPlacement { Below, Above, FixedTop };

struct Options {
    QColor shade = QColor(0x05, 0x06, 0x08);
    double shadeOpacity = 0.88;
    int holePadding = 10;
    int holeRadius = 12;
    // Empty: no skip control.
    QString skipLabel;
    QColor skipColour = Qt::white;
    int focusMs = 250;
    int unfocusMs = 200;
    int pulseMs = 500;
    CardPlacement placement = CardPlacement::Below;
    // Distance of the card's top from the window's top, as a share of its height (FixedTop).
    double fixedTopFraction = 0.35;
    int cardSpacing = 20;
    int cardSideMargin = 16;
};

// One highlight on screen. Lives as a child of the target's window, above everything else.
class Overlay final : public QWidget {
    Q_OBJECT
public:
    Overlay(QWidget *target, QWidget *card, Options options);
    ~Overlay() override;

    QRectF holeRect() const;
    QWidget *card() const { return _card; }
    QPushButton *skipButton() const { return _skip; }
    const Options &options() const { return _options; }

    // Ends the highlight as a tap would.
    void finish();
    void skip();

Q_SIGNALS:
    void ended(int outcome);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    // Right, Down, Enter and Space move on like a tap; Escape skips (or moves on without skip).
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab stays on the highlight: the keys above answer it, and nothing under it is reachable.
    bool focusNextPrevChild(bool next) override;

private:
    void relayout();
    void end(Outcome outcome);

    QPointer<QWidget> _target;
    QWidget *_card;
    QPushButton *_skip = nullptr;
    Options _options;
    QVariantAnimation *_fade;
    QVariantAnimation *_pulse;
    bool _ending = false;
};

// The visible widget named `objectName` inside `root` (the window when root is a child), or null.
QWidget *findTarget(QWidget *root, const QString &objectName);

// Whether `target` is visible inside its window (geometry known); false for a hidden widget.
bool isMounted(const QWidget *target);

// The widget's rectangle in its window's coordinates; empty when it cannot be measured.
QRectF windowRect(const QWidget *target);

// Scrolls every scroll area around `target` so that its top ends `alignment` down the visible
// part, animated; completes when the scrolling has ended. Answers whether anything scrolled.
QCoro::Task<bool> scrollIntoView(QWidget *target, double alignment = 0.3, int durationMs = 350);

// Shows a highlight of `target` with `card` (taken over) and completes when it ends. A target or
// window that goes away ends it as finished.
QCoro::Task<Outcome> highlight(QWidget *target, QWidget *card, Options options = {});

// The overlay showing in `window`, if any.
Overlay *currentOverlay(const QWidget *window);

} // namespace guided_tour
