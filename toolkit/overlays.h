#pragma once

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QDialog;
class QLabel;
class QPushButton;
class QTimer;

// Transient messages, modal dialogs and bottom sheets over the current screen.

struct SnackBarOptions {
    QColor background = QColor(0x32, 0x32, 0x32);
    QColor foreground = Qt::white;
    int durationMs = 4000;
    QString actionLabel;
    std::function<void()> onAction;
    // Waits for the bar showing (and the bars waiting before it) instead of replacing it.
    bool queued = false;
    // Its distance from the window's bottom edge: a screen with controls along that edge (a tab
    // bar) lifts its bars above them.
    int bottomInset = 16;
};

// A message bar at the bottom of the window. One at a time per window: a new one replaces the
// one showing, unless it is queued, in which case it shows when those before it have ended.
class SnackBar final : public QFrame {
    Q_OBJECT
public:
    static inline const QColor errorRed = QColor(0xFF, 0x3B, 0x30);

    // Nothing while a queued bar waits for its turn.
    static SnackBar *show(QWidget *context, const QString &text, const SnackBarOptions &options = {});
    // The red failure form; texts of failures begin with "❌ ".
    static SnackBar *showError(QWidget *context, const QString &text, int durationMs = 4000);
    static SnackBar *current(QWidget *context);
    // Hides the bar showing; the next queued one takes its place.
    static void hideCurrent(QWidget *context);
    // The texts of the queued bars still waiting, in the order they will show.
    static QStringList queuedTexts(QWidget *context);

    QString text() const;
    // Ends this bar now, as its time running out would.
    void dismiss();
    QColor background() const { return _options.background; }
    int durationMs() const { return _options.durationMs; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SnackBar(QWidget *window, const QString &text, const SnackBarOptions &options);
    void place();
    static void hideShowing(QWidget *window);
    static void showNextQueued(QWidget *window);

    SnackBarOptions _options;
    bool _ended = false;
    QLabel *_label;
    QPushButton *_action = nullptr;
};

// Opens a dialog modal to its window and completes with its result code; the dialog is deleted
// after it closes. Never blocks the event loop.
QCoro::Task<int> showDialog(QDialog *dialog);

// A sheet rising from the bottom of the window over a dimmed screen. A tap on the dimmed part
// closes it without a value; closeBottomSheet() from inside closes it with one.
QCoro::Task<QVariant> showModalBottomSheet(QWidget *context, QWidget *content, bool dismissible = true);
// The same with a darker screen or a fixed share of the window's height (0: the content's own
// height, up to 90 %); the dimmed layer carries `accessibleName`.
struct BottomSheetOptions {
    bool dismissible = true;
    qreal barrierOpacity = 0.54;
    qreal heightFraction = 0;
    QString accessibleName;
};
QCoro::Task<QVariant> showModalBottomSheet(QWidget *context, QWidget *content, BottomSheetOptions options);
void closeBottomSheet(QWidget *insideSheet, const QVariant &result = {});

// A dialog centred over a dark barrier that covers the window. It answers the value given to
// closeBarrierDialog() from inside it, or an invalid QVariant when the barrier is clicked (when
// dismissible), Escape is pressed or the window goes away. The content keeps its height hint up to
// the height limit, and its width up to the width limit.
struct BarrierDialogOptions {
    qreal barrierOpacity = 0.54;
    int maxWidth = 640;
    qreal maxHeightFraction = 0.9;
    bool dismissible = true;
};
QCoro::Task<QVariant> showBarrierDialog(QWidget *context, QWidget *content, BarrierDialogOptions options = {});
void closeBarrierDialog(QWidget *insideDialog, const QVariant &result = {});
// The barrier of the dialog showing in the window of `context`, if any (tests click it).
QWidget *currentBarrierDialog(QWidget *context);

// A tap outside a text field takes the keyboard focus away from the field.
void installFocusClearer(QWidget *root);

// A layer that covers its window (a centred dialog, a bottom sheet, a pop-up menu) owns the window's
// keyboard and pointer while it is the top such layer: a press, a wheel turn or a key aimed at what
// lies behind it goes nowhere (a key moves the focus into the layer and is handed to it; Escape calls
// `onEscape`, when given), and the focus never leaves it. Lasts as long as the layer.
void holdWindowInput(QWidget *layer, std::function<void()> onEscape = {});
// A layer that is on its way out (fading away) gives the window back at once.
void releaseWindowInput(QWidget *layer);
// Tab and Shift+Tab inside such a layer: the focus moves to the next (or previous) control inside
// it, round from the last to the first. For the layer's focusNextPrevChild().
bool moveFocusWithin(QWidget *layer, bool next);
