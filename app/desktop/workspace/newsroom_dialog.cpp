#include "desktop/workspace/newsroom_dialog.h"

#include "desktop/workspace/workspace_widgets.h"
#include "features/market/newsroom_service.h"
#include "supabase/backend_error.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/journal/journal_widgets.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "toolkit/overlays.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "ui/turning_icon.h"
#include "widgets/progress_ring.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

using Theme = OrvantaTheme;
using workspace::text;
using workspace::tinted;

constexpr int kTurnMs = 200;

// One item of the list. It unfolds only when it has something to show beneath; the dialog decides
// when (by title), the tile only draws it.
class NewsTile final : public QFrame {
public:
    NewsTile(const NewsEvent &item, bool canUnfold, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent), _title(item.title), _canUnfold(canUnfold), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("newsroom_tile"));
        setAttribute(Qt::WA_StyledBackground);
        if (canUnfold)
            setCursor(Qt::PointingHandCursor);
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(14, 12, 12, 12);
        _column->setSpacing(6);
        _turn.setDuration(kTurnMs);
        QObject::connect(&_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            if (_arrow)
                _arrow->setTurn(value.toReal());
        });
    }

    const QString &title() const { return _title; }
    bool canUnfold() const { return _canUnfold; }
    bool isUnfolded() const { return _unfolded; }
    QVBoxLayout *column() const { return _column; }
    void setArrow(TurningIcon *arrow) { _arrow = arrow; }
    void setDetails(QWidget *details) {
        _details = details;
        _column->addWidget(details);
        _details->hide();
    }

    void setUnfolded(bool unfolded, bool animate) {
        if (!_canUnfold)
            return;
        _unfolded = unfolded;
        _details->setVisible(unfolded);
        setProperty("unfolded", unfolded);
        setStyleSheet(QStringLiteral("QFrame#newsroom_tile { background: %1; border: 1px solid %2; "
                                     "border-radius: 10px; }")
                          .arg(unfolded ? Theme::hex(Theme::deskRaised) : Theme::hex(Theme::deskSurface),
                               unfolded ? tinted(Theme::deskAccent, 0.35) : Theme::hex(Theme::deskBorder)));
        _turn.stop();
        if (animate) {
            _turn.setStartValue(_arrow ? qreal(unfolded ? 0 : 1) : 0);
            _turn.setEndValue(qreal(unfolded ? 1 : 0));
            _turn.start();
        } else if (_arrow) {
            _arrow->setTurn(unfolded ? 1 : 0);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_canUnfold && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            QMetaObject::invokeMethod(this, _onTap, Qt::QueuedConnection);
        QFrame::mouseReleaseEvent(event);
    }

private:
    QString _title;
    bool _canUnfold;
    std::function<void()> _onTap;
    bool _unfolded = false;
    QVBoxLayout *_column;
    TurningIcon *_arrow = nullptr;
    QWidget *_details = nullptr;
    QVariantAnimation _turn;
};

bool canUnfold(const NewsEvent &item) {
    return (item.about && !item.about->isEmpty()) || item.hasNumbers();
}

} // namespace

QSize NewsroomDialog::sizeFor(const QSize &window) {
    return {std::clamp(int(window.width() * 0.55), 500, 820), std::clamp(int(window.height() * 0.8), 400, 900)};
}

QColor NewsroomDialog::chipColour(const QString &label) {
    const QString name = label.toLower();
    if (name == u"actual")
        return Theme::deskAccent;
    if (name == u"forecast")
        return Theme::deskTextGrey;
    if (name == u"revised")
        return Theme::deskAmber;
    return Theme::role(QStringLiteral("deskTextDimGrey"));
}

QCoro::Task<> NewsroomDialog::showOver(QWidget *context) {
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        co_return;
    const QSize size = sizeFor(window->size());
    // Born in the window, so that its texts and dates take the window's language.
    auto *dialog = new NewsroomDialog(window);
    dialog->setFixedHeight(size.height());
    BarrierDialogOptions options;
    options.maxWidth = size.width();
    options.maxHeightFraction = 1.0;
    co_await showBarrierDialog(context, dialog, options);
}

NewsroomDialog::NewsroomDialog(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("newsroom_dialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#newsroom_dialog { background: %1; border: 1px solid %2; "
                                 "border-radius: 14px; }")
                      .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    // The bottom margin keeps the square list off the rounded corners.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 10);
    column->setSpacing(0);
    _header();
    _body();
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(Theme::withAlpha(Theme::shade, 160));
    setGraphicsEffect(shadow);
}

QSize NewsroomDialog::sizeHint() const {
    const QSize content = QWidget::sizeHint();
    return {content.width(), maximumHeight() < QWIDGETSIZE_MAX ? maximumHeight() : content.height()};
}

void NewsroomDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
    _loadMore();
}

// --- building -----------------------------------------------------------------------------------

void NewsroomDialog::_header() {
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("newsroom_header"));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(18, 14, 12, 14);
    row->setSpacing(10);
    row->addWidget(Icons::label(QStringLiteral("newspaper"), 20, Theme::deskAccent, band));
    row->addWidget(
        text(S::of(this).newsroom(), Theme::deskTextBright, 16, 700, band, QStringLiteral("newsroom_title")));
    _badge = plainLabel(QStringLiteral("0"),
                        labelCss(Theme::deskAccent, 11, 700) +
                            QStringLiteral("background: %1; border-radius: 8px; padding: 1px 8px;")
                                .arg(tinted(Theme::deskAccent, 0.15)),
                        band, QStringLiteral("newsroom_count"));
    row->addWidget(_badge);
    row->addStretch(1);
    auto *close = new QPushButton(band);
    close->setObjectName(QStringLiteral("newsroom_close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), Theme::deskTextGrey));
    close->setIconSize(QSize(20, 20));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px; }"
                                        "QPushButton:hover { background: %1; border-radius: 6px; }")
                             .arg(Theme::hex(Theme::deskRaised)));
    connect(close, &QPushButton::clicked, this, [this] { closeBarrierDialog(this); });
    row->addWidget(close);
    band->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout()->addWidget(band);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::deskBorder)));
    layout()->addWidget(divider);
}

void NewsroomDialog::_body() {
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("newsroom_list"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(_scroll, Theme::deskSurface);
    // Under the dialog's style sheet a palette fill does not hold; the list paints its own ground.
    _listBox = new QWidget;
    _listBox->setObjectName(QStringLiteral("newsroom_list_box"));
    _listBox->setAttribute(Qt::WA_StyledBackground);
    _listBox->setStyleSheet(
        QStringLiteral("QWidget#newsroom_list_box { background: %1; }").arg(Theme::hex(Theme::deskSurface)));
    _listLayout = new QVBoxLayout(_listBox);
    _listLayout->setContentsMargins(14, 14, 14, 14);
    _listLayout->setSpacing(8);

    _spinnerRow = new QWidget(_listBox);
    _spinnerRow->setObjectName(QStringLiteral("newsroom_more_spinner"));
    auto *spinnerLine = new QHBoxLayout(_spinnerRow);
    spinnerLine->setContentsMargins(0, 10, 0, 10);
    spinnerLine->addWidget(new ProgressRing(20, _spinnerRow), 0, Qt::AlignCenter);
    _listLayout->addWidget(_spinnerRow);
    _listLayout->addStretch(1);
    _scroll->setWidget(_listBox);
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->addWidget(_scroll, 1);

    _centreSpinner = new QWidget(this);
    _centreSpinner->setObjectName(QStringLiteral("newsroom_spinner"));
    auto *centre = new QVBoxLayout(_centreSpinner);
    centre->addWidget(new ProgressRing(28, _centreSpinner), 0, Qt::AlignCenter);
    column->addWidget(_centreSpinner, 1);

    _emptyText =
        text(S::of(this).noNewsAvailable(), Theme::deskTextGrey, 14, 500, this, QStringLiteral("newsroom_empty"));
    _emptyText->setAlignment(Qt::AlignCenter);
    column->addWidget(_emptyText, 1);
    _refreshTiles();
}

QWidget *NewsroomDialog::_newsTile(const NewsEvent &item) {
    const QString title = item.title;
    auto *tile = new NewsTile(
        item, canUnfold(item), [this, title] { _toggle(title); }, _listBox);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    auto *heading = text(item.title, Theme::deskTextBright, 13, 600, tile, QStringLiteral("newsroom_tile_title"));
    heading->setWordWrap(true);
    top->addWidget(heading, 1);
    if (tile->canUnfold()) {
        auto *arrow = new TurningIcon(QStringLiteral("keyboard_arrow_down"), Theme::deskTextGrey, tile);
        arrow->setObjectName(QStringLiteral("newsroom_tile_arrow"));
        tile->setArrow(arrow);
        top->addWidget(arrow, 0, Qt::AlignTop);
    }
    tile->column()->addLayout(top);

    if (item.publishedAt) {
        auto *meta = new QHBoxLayout;
        meta->setSpacing(8);
        if (item.currency)
            meta->addWidget(_metaTag(*item.currency));
        // Held in UTC; the member reads it on their own clock.
        const QString when =
            locale().toString(workspace::shownTime(*item.publishedAt), QStringLiteral("dd MMM  HH:mm"));
        meta->addWidget(text(when, Theme::deskTextGrey, 11, 500, tile, QStringLiteral("newsroom_tile_time")));
        meta->addStretch(1);
        tile->column()->addLayout(meta);
    }

    if (tile->canUnfold()) {
        tile->setDetails(_tileExpanded(item));
        tile->setUnfolded(_unfolded.contains(title), false);
    } else {
        tile->setStyleSheet(QStringLiteral("QFrame#newsroom_tile { background: %1; border: 1px solid %2; "
                                           "border-radius: 10px; }")
                                .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
    }
    return tile;
}

QWidget *NewsroomDialog::_metaTag(const QString &currency) {
    return plainLabel(currency,
                      labelCss(Theme::deskAccent, 10, 700) +
                          QStringLiteral("background: %1; border-radius: 4px; padding: 1px 6px;")
                              .arg(tinted(Theme::deskAccent, 0.12)),
                      nullptr, QStringLiteral("newsroom_tile_currency"));
}

QWidget *NewsroomDialog::_tileExpanded(const NewsEvent &item) {
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("newsroom_tile_details"));
    auto *column = new QVBoxLayout(details);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(10);
    auto *divider = new QWidget(details);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::hex(Theme::deskBorder)));
    column->addWidget(divider);
    if (item.about && !item.about->isEmpty()) {
        auto *about = text(*item.about, Theme::deskText, 12, 400, details, QStringLiteral("newsroom_tile_about"));
        about->setWordWrap(true);
        column->addWidget(about);
    }
    if (item.hasNumbers()) {
        auto *chips = new QWidget(details);
        chips->setObjectName(QStringLiteral("newsroom_tile_chips"));
        auto *flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        for (auto it = item.numbers->cbegin(); it != item.numbers->cend(); ++it)
            if (!it.value().isEmpty())
                flow->addWidget(_dataChip(it.key(), it.value()));
        column->addWidget(chips);
    }
    return details;
}

QWidget *NewsroomDialog::_dataChip(const QString &label, const QString &value) {
    const QColor colour = chipColour(label);
    QWidget *chip = workspace::tintedChip(QStringLiteral("newsroom_chip"), colour);
    chip->setProperty("colour", colour);
    auto *line = new QHBoxLayout(chip);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(0);
    line->addWidget(
        text(label + QStringLiteral("  "), Theme::deskTextGrey, 10, 500, chip, QStringLiteral("newsroom_chip_label")));
    auto *figure = text(value, colour, 12, 700, chip, QStringLiteral("newsroom_chip_value"));
    figure->setStyleSheet(figure->styleSheet() + journal_ui::tabularFigures());
    line->addWidget(figure);
    return chip;
}

void NewsroomDialog::_refreshHeader() {
    _badge->setText(QString::number(_items.size()) + (_hasMore ? QStringLiteral("+") : QString()));
}

void NewsroomDialog::_refreshTiles() {
    const bool nothing = _items.isEmpty();
    _centreSpinner->setVisible(nothing && _loading);
    _emptyText->setVisible(nothing && !_loading);
    _scroll->setVisible(!nothing);
    _spinnerRow->setVisible(_hasMore);
    _refreshHeader();
}

// --- paging -------------------------------------------------------------------------------------

void NewsroomDialog::_loadMore() {
    if (_loading || !_hasMore)
        return;
    _loading = true;
    _refreshTiles();
    runDetached(_readPage(QPointer<NewsroomDialog>(this), _offset));
}

QCoro::Task<> NewsroomDialog::_readPage(QPointer<NewsroomDialog> self, int offset) {
    // Read for every page: the member may switch languages while the dialog is open.
    QString language = LocaleProvider::effectiveLanguageCode(self.data());
    if (language.isEmpty())
        language = QStringLiteral("pl");
    QList<NewsEvent> page;
    bool failed = false;
    try {
        page = co_await NewsroomService::fetchNewsEvents(language, pageSize, offset);
    } catch (const supabase::BackendError &) {
        // The dialog has no words of its own for a failed page: it reads as an empty one, which
        // says there is no news and ends the paging.
    } catch (const std::exception &e) {
        Log::line(u"⚠️", u"[NEWSROOM]", QStringLiteral("Page read failed: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (!self)
        co_return;
    self->_loading = false;
    if (!failed) {
        const int at = self->_listLayout->indexOf(self->_spinnerRow);
        for (int i = 0; i < page.size(); ++i)
            self->_listLayout->insertWidget(at + i, self->_newsTile(page.at(i)));
        self->_items.append(page);
        self->_offset += pageSize;
        if (page.size() < pageSize)
            self->_hasMore = false;
    }
    self->_refreshTiles();
    Q_EMIT self->pageRead();
}

void NewsroomDialog::_onScroll() {
    const QScrollBar *bar = _scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - prefetchExtent)
        _loadMore();
}

void NewsroomDialog::_toggle(const QString &title) {
    if (_unfolded.contains(title))
        _unfolded.remove(title);
    else
        _unfolded.insert(title);
    const bool unfolded = _unfolded.contains(title);
    for (QFrame *frame : _listBox->findChildren<QFrame *>(QStringLiteral("newsroom_tile"), Qt::FindDirectChildrenOnly))
        if (auto *tile = dynamic_cast<NewsTile *>(frame); tile && tile->title() == title)
            tile->setUnfolded(unfolded, true);
}
