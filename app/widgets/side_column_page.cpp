#include "widgets/side_column_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Puts a holder between the scroll area and its content, so that the content can change areas.
QVBoxLayout *holderFor(QScrollArea *area, QWidget *content) {
    auto *holder = new QWidget;
    holder->setObjectName(content->objectName() + QStringLiteral("_holder"));
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content);
    area->setWidget(holder);
    return column;
}

int barWidth(const QScrollArea *area) {
    return area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0
                                                                     : area->verticalScrollBar()->sizeHint().width();
}

} // namespace

SideColumnPage::SideColumnPage(QScrollArea *main, QScrollArea *side, QWidget *divider, QWidget *parent)
    : QWidget(parent)
    , _main(main)
    , _side(side)
    , _divider(divider)
    , _mainContent(main->takeWidget())
    , _sideContent(side->takeWidget()) {
    _mainHolder = holderFor(_main, _mainContent);
    _sideHolder = holderFor(_side, _sideContent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(_main, 1);
    if (_divider)
        row->addWidget(_divider);
    row->addWidget(_side);
    // A screen fills its columns after a read, without a resize: what they need changes then.
    _mainContent->installEventFilter(this);
    _sideContent->installEventFilter(this);
}

int SideColumnPage::sideBySideWidth() const {
    return _mainContent->minimumSizeHint().width() + barWidth(_main) + (_divider ? _divider->sizeHint().width() : 0) +
           _side->minimumWidth();
}

QSize SideColumnPage::minimumSizeHint() const {
    // Stacked, the page is as narrow as the wider of the two contents.
    const int contents = std::max(_mainContent->minimumSizeHint().width(), _sideContent->minimumSizeHint().width());
    return {contents + barWidth(_main), QWidget::minimumSizeHint().height()};
}

void SideColumnPage::resizeEvent(QResizeEvent *event) {
    setStacked(event->size().width() < sideBySideWidth());
    QWidget::resizeEvent(event);
}

bool SideColumnPage::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::LayoutRequest && !_refitPending) {
        // After the content's own layout has run, and never while it is being laid out.
        _refitPending = true;
        QMetaObject::invokeMethod(this, &SideColumnPage::refit, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void SideColumnPage::refit() {
    _refitPending = false;
    setStacked(width() < sideBySideWidth());
}

void SideColumnPage::setStacked(bool stacked) {
    if (_stacked == stacked)
        return;
    _stacked = stacked;
    (stacked ? _sideHolder : _mainHolder)->removeWidget(_sideContent);
    if (stacked)
        _mainHolder->addWidget(_sideContent);
    else
        _sideHolder->addWidget(_sideContent);
    _sideContent->show();
    _side->setVisible(!stacked);
    if (_divider)
        _divider->setVisible(!stacked);
    // At once, also while hidden: the geometry of the resize that got here still counts the side.
    layout()->invalidate();
    layout()->activate();
    updateGeometry();
}
