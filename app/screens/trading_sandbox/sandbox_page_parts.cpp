#include "screens/trading_sandbox/sandbox_page_parts.h"

#include "core/log.h"
#include "core/stream.h"
#include "toolkit/overlays.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace trading_sandbox::sandbox_page {

void paintScreenBackground(QWidget *screen) {
    screen->setAttribute(Qt::WA_StyledBackground);
    screen->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#%1 { background: @screenBackground; }").arg(screen->objectName())));
}

ScrollColumn scrollColumn(QWidget *parent, const QString &scrollName, const QString &columnName,
                          const QMargins &margins, int spacing) {
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *column = new QWidget;
    column->setObjectName(columnName);
    column->setStyleSheet(QStringLiteral("QWidget#%1 { background: transparent; }").arg(columnName));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    scroll->setWidget(column);
    return {scroll, column, layout};
}

LoadingPage loadingPage(QWidget *screen, const QString &prefix) {
    auto *outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *spinner = new ProgressRing(36, screen);
    spinner->setObjectName(prefix + QStringLiteral("_spinner"));
    outer->addWidget(spinner, 1);
    const ScrollColumn content = scrollColumn(screen, prefix + QStringLiteral("_scroll"),
                                              prefix + QStringLiteral("_content"), QMargins(16, 12, 16, 16), 16);
    outer->addWidget(content.scroll, 1);
    return {spinner, content};
}

QFrame *panelCard(const QString &name, int radius, QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QFrame#%1 { background: @panel; border: 1px solid @deskBorder; border-radius: %2px; }")
            .arg(name)
            .arg(radius)));
    return card;
}

QLabel *rowCell(const QString &text, const QString &css, Qt::Alignment alignment, QWidget *parent,
                const QString &name) {
    QLabel *label = plainLabel(text, css, parent, name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

TapFrame::TapFrame(const QString &name, std::function<void()> onTap, QWidget *parent)
    : QFrame(parent), _onTap(std::move(onTap)) {
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground);
}

void TapFrame::passTapsThrough() {
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TapFrame::mouseReleaseEvent(QMouseEvent *event) {
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}

std::function<void(std::exception_ptr)> streamErrorLogger(const QString &what) {
    return [what](std::exception_ptr error) {
        Log::print(QStringLiteral("❌ [SANDBOX] ") + what + QStringLiteral(" stream error: ") +
                   streamErrorMessage(error));
    };
}

int bottomInsetAboveTabs(QWidget *context) {
    // Over the sandbox's tab bar a message would hide the tabs: it stands just above them.
    QWidget *window = context ? context->window() : nullptr;
    const QWidget *bar = window ? window->findChild<QWidget *>(QStringLiteral("sandbox_tab_bar")) : nullptr;
    if (!bar || !bar->isVisible())
        return SnackBarOptions{}.bottomInset;
    const int barTop = bar->mapTo(window, QPoint(0, 0)).y();
    return std::max(SnackBarOptions{}.bottomInset, window->height() - barTop + 8);
}

static SnackBarOptions barOptions(QWidget *context, const QColor &background) {
    SnackBarOptions options;
    options.background = background;
    options.bottomInset = bottomInsetAboveTabs(context);
    return options;
}

void showSuccess(QWidget *context, const QString &text) {
    SnackBar::show(context, text, barOptions(context, OrvantaTheme::secondary));
}

void showError(QWidget *context, const QString &text) {
    SnackBar::show(context, text, barOptions(context, OrvantaTheme::error));
}

} // namespace trading_sandbox::sandbox_page
