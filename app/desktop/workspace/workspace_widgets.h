#pragma once

// The small widgets and helpers the dashboard's panels and its newsroom dialog are drawn with.

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

namespace workspace {

// A frame that runs its action on a left click; the action runs after the event, since it may
// replace the frame.
class TapFrame final : public QFrame {
public:
    TapFrame(const QString &name, std::function<void()> onTap, QWidget *parent = nullptr);
    // For an action that needs the frame's own content.
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> _onTap;
};

QLabel *text(const QString &value, const QColor &colour, int size, int weight, QWidget *parent,
             const QString &name = {});
// The colour at `alpha` (0 to 1) as a style-sheet value.
QString tinted(const QColor &colour, qreal alpha);
// A chip tinted in its colour: a faint fill and a stronger border.
QWidget *tintedChip(const QString &name, const QColor &colour);
// A back-end instant as the user's wall clock; a time that came without a zone stands as it is.
QDateTime shownTime(const QDateTime &instant);

} // namespace workspace
