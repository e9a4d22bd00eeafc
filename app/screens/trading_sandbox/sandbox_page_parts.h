#pragma once

#include <QFrame>
#include <QMargins>
#include <QString>

#include <exception>
#include <functional>

class ProgressRing;
class QLabel;
class QMouseEvent;
class QScrollArea;
class QVBoxLayout;

// What the sandbox's tabs build alike: the screen's background, the scrolling column and its
// loading ring, the bordered card, the row cells, the whole-row tap target, the stream listeners
// and the snack bars.
namespace trading_sandbox::sandbox_page {

// The screen colour behind `screen`, styled by its object name.
void paintScreenBackground(QWidget *screen);

// A frameless, transparent, vertically scrolling area `scrollName` over one transparent column
// `columnName`, whose layout has `margins` and `spacing`.
struct ScrollColumn {
    QScrollArea *scroll;
    QWidget *column;
    QVBoxLayout *layout;
};
ScrollColumn scrollColumn(QWidget *parent, const QString &scrollName, const QString &columnName,
                          const QMargins &margins, int spacing);

// `screen`'s whole area: the loading ring `<prefix>_spinner`, and in its place once loaded the
// column `<prefix>_content` scrolling in `<prefix>_scroll`.
struct LoadingPage {
    ProgressRing *spinner;
    ScrollColumn content;
};
LoadingPage loadingPage(QWidget *screen, const QString &prefix);

// A panel with the desk's border and `radius` corners, styled by its object name.
QFrame *panelCard(const QString &name, int radius, QWidget *parent);

// A share of the row that ignores its text's width, so that the columns line up from row to row.
QLabel *rowCell(const QString &text, const QString &css, Qt::Alignment alignment, QWidget *parent,
                const QString &name = {});

// A whole row is one tap target: a left-button release inside it calls `onTap`.
class TapFrame : public QFrame {
public:
    TapFrame(const QString &name, std::function<void()> onTap, QWidget *parent);
    // Once the row is filled: its children let the taps through to it.
    void passTapsThrough();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

// A stream listener that keeps each value in `target`, marks `updated` (so that a slower first read
// leaves it be) and schedules `redraw`; once `disposed` it does nothing.
template <typename Target, typename Redraw>
auto keepLatest(const bool &disposed, bool &updated, Target &target, Redraw &redraw) {
    return [&disposed, &updated, &target, &redraw](const auto &value) {
        if (disposed)
            return;
        updated = true;
        target = value;
        redraw.schedule();
    };
}

// Logs a failed stream as "<what> stream error".
std::function<void(std::exception_ptr)> streamErrorLogger(const QString &what);

// How far above the window's bottom edge a message bar stands so as to leave the sandbox's tabs free.
int bottomInsetAboveTabs(QWidget *context);
void showSuccess(QWidget *context, const QString &text);
void showError(QWidget *context, const QString &text);

} // namespace trading_sandbox::sandbox_page
