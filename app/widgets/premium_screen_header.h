#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The common header of ordinary screens: an optional leading button (else a back button when the
// screen can be closed), a centred icon and title, and actions at the end. Compact when the window
// is narrower than 375 logical pixels.
class PremiumScreenHeader final : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredHeight = 70;
    static constexpr int compactBelowWidth = 375;

    explicit PremiumScreenHeader(const QString &title, QWidget *parent = nullptr, const QIcon &icon = {},
                                 QWidget *leading = nullptr, const QList<QWidget *> &actions = {});

    bool isCompact() const { return _compact; }
    QLabel *titleLabel() const { return _title; }
    QLabel *iconLabel() const { return _icon; }
    QWidget *leadingWidget() const { return _leading; }
    QString title() const { return _fullTitle; }
    void setTitle(const QString &title);
    // The title's colour in place of the header's light blue.
    void setTitleColour(const QColor &colour);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();
    QWidget *defaultBackButton();

    QString _fullTitle;
    QColor _titleColour;
    QIcon _iconSource;
    QLabel *_title;
    QLabel *_icon = nullptr;
    QWidget *_leading = nullptr;
    QList<QWidget *> _actions;
    QWidget *_centre;
    QHBoxLayout *_row;
    QHBoxLayout *_actionsRow;
    bool _compact = false;
    bool _watching = false;
};
