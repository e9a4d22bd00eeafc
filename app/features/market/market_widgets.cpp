/*
 * Builds small widgets for the market screens: plain-text labels, one-pixel lines, painted dots,
 * flat icon buttons and a centred scrolling column. The functions keep no state; those that return
 * a single widget give it to the passed parent and leave placing it in a layout to the caller. The
 * line styles select by object name, so a new name needs a matching change in the rule beside it.
 */
#include "features/market/market_widgets.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The circle fills the whole fixed square, so its diameter is also the room it takes in a layout.
class Dot final : public QWidget {
public:
    Dot(int diameter, const QColor &colour, QWidget *parent) : QWidget(parent), _colour(colour) {
        setFixedSize(diameter, diameter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(rect());
    }

private:
    QColor _colour;
};

} // namespace

namespace market_widgets {

QLabel *plainLabel(const QString &text, const QString &css, QWidget *parent, const char *name) {
    auto *label = new QLabel(text, parent);
    // Without this, QLabel guesses the format, and a text such as "<b>x</b>" would be shown as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(OrvantaTheme::css(css));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

QFrame *hairline(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#hairline { background: @deskBorder; }")));
    return line;
}

QFrame *fadingLine(const QColor &colour, QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("fading_line"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("QFrame#fading_line { background: qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0,"
                                       " stop: 0 %1, stop: 0.5 %2, stop: 1 %1); }")
                            .arg(OrvantaTheme::rgba(colour, 0), OrvantaTheme::rgba(colour)));
    return line;
}

QWidget *dot(int diameter, const QColor &colour, QWidget *parent) {
    return new Dot(diameter, colour, parent);
}

QToolButton *iconButton(const QString &icon, QWidget *parent, const char *name) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(Icons::icon(icon, OrvantaTheme::deskText));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

CentredColumn fillCentredScroll(QScrollArea *scroll, int maxWidth, int left, int top, int right, int bottom) {
    // Lets the page follow the width of the viewport; otherwise it would keep its own size and the
    // column could not shrink or centre.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because setWidget below hands it to the scroll area.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("centred_page"));
    page->setStyleSheet(QStringLiteral("QWidget#centred_page { background: transparent; }"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(left, top, right, bottom);
    auto *column = new QWidget(page);
    column->setMaximumWidth(maxWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    // With a limit of 800 and side margins of 20, a page 1000 wide offers 960, so the column takes
    // 800 and leaves 80 spare on each side; a page 600 wide gives it 560. The top alignment keeps
    // short content from being stretched or centred in height.
    centre->addWidget(column, 1, Qt::AlignTop);
    scroll->setWidget(page);
    return {column, layout};
}

} // namespace market_widgets
