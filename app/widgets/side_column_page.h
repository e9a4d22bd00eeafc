#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// A main column that takes the free width beside a side column of fixed width, each scrolling on
// its own. Where the main column would get less than its content needs (the smallest window), the
// side column's content moves under the main column's and both scroll down as one, so that nothing
// scrolls sideways or is cut on the right; with room again it moves back.
class SideColumnPage final : public QWidget {
    Q_OBJECT
public:
    // The two scroll areas with their contents set; the side one with its fixed width. `divider`
    // (none allowed) stands between them and goes with the side column.
    SideColumnPage(QScrollArea *main, QScrollArea *side, QWidget *divider = nullptr, QWidget *parent = nullptr);

    bool isStacked() const { return _stacked; }
    // The narrowest width that still holds both columns side by side.
    int sideBySideWidth() const;
    QWidget *mainContent() const { return _mainContent; }
    QWidget *sideContent() const { return _sideContent; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setStacked(bool stacked);
    void refit();

    QScrollArea *_main;
    QScrollArea *_side;
    QWidget *_divider;
    QWidget *_mainContent;
    QWidget *_sideContent;
    QVBoxLayout *_mainHolder;
    QVBoxLayout *_sideHolder;
    bool _stacked = false;
    bool _refitPending = false;
};
