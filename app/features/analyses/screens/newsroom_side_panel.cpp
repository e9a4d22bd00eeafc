#include "features/analyses/screens/newsroom_side_panel.h"

#include "features/analyses/bilingual_text.h"
#include "features/market/ai_document_keys.h"
#include "features/market/newsroom_service.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "services/timezone_service.h"
#include "supabase/backend_error.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace screens {

namespace {

const BilingualText kUntitled{"Bez tytułu", "Untitled"};
const BilingualText kActual{"Wynik", "Actual"};
const BilingualText kForecast{"Prognoza", "Forecast"};
const BilingualText kPrevious{"Poprzednio", "Previous"};

// The publication time in the user's zone; a local time stands as it is.
std::optional<QDateTime> shownTimeOf(const NewsEvent &item) {
    if (!item.publishedAt)
        return std::nullopt;
    if (item.publishedAt->timeSpec() == Qt::LocalTime)
        return item.publishedAt;
    return TimezoneService::toUserTimezone(*item.publishedAt);
}

// One item: a closed tile shows its title and time, an open one also its description and figures.
class PanelTile final : public QFrame {
public:
    PanelTile(const NewsEvent &item, bool polish, bool open, std::function<void()> onClick, QWidget *parent)
        : QFrame(parent), _onClick(std::move(onClick)) {
        setObjectName(QStringLiteral("news_panel_tile"));
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setAttribute(Qt::WA_Hover);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(6);

        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        _title = new ClampedLabel(open ? 8 : 4, this);
        _title->setFullText(item.title.isEmpty() ? kUntitled.of(polish) : item.title);
        _title->setStyleSheet(open ? labelCss(OrvantaTheme::deskTextBright, 13, 600)
                                   : labelCss(OrvantaTheme::deskText, 13, 500));
        top->addWidget(_title, 1);
        auto *arrow = new QLabel(this);
        arrow->setPixmap(Icons::pixmap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 18,
                                       OrvantaTheme::deskTextGrey));
        top->addWidget(arrow, 0, Qt::AlignTop);
        column->addLayout(top);

        if (const auto at = shownTimeOf(item)) {
            _time = at->toString(QStringLiteral("dd.MM")) + u' ' + at->toString(QStringLiteral("HH:mm"));
            column->addWidget(plainLabel(_time, labelCss(OrvantaTheme::deskTextGrey, 11), this));
        }

        if (open && item.about && !item.about->isEmpty()) {
            auto *line = new QFrame(this);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
            column->addWidget(line);
            QLabel *about = plainLabel(*item.about, labelCss(OrvantaTheme::deskText, 12), this);
            about->setWordWrap(true);
            column->addWidget(about);
            _showsAbout = true;
            if (item.hasNumbers() && item.numbers)
                addChips(item, polish, column);
        }
        _open = open;
        _fade = new QVariantAnimation(this);
        _fade->setDuration(200);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { paintShade(v.toReal()); });
        paintShade(open ? 1.0 : 0.0);
    }

    QString title() const { return _title->fullText(); }
    QString time() const { return _time; }
    QStringList chips() const { return _chips; }
    bool showsAbout() const { return _showsAbout; }

protected:
    bool event(QEvent *event) override {
        if (event->type() == QEvent::HoverEnter)
            shadeTo(1.0);
        else if (event->type() == QEvent::HoverLeave && !_open)
            shadeTo(0.0);
        return QFrame::event(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (_onClick)
            QTimer::singleShot(0, this, _onClick); // the tile is rebuilt by the click
    }

private:
    void addChips(const NewsEvent &item, bool polish, QVBoxLayout *column) {
        const std::pair<const BilingualText *, QString> figures[] = {{&kActual, item.number(ai_document::actual)},
                                                                     {&kForecast, item.number(ai_document::forecast)},
                                                                     {&kPrevious, item.number(ai_document::previous)}};
        const QColor colours[] = {OrvantaTheme::deskTextBright, OrvantaTheme::deskTextGrey,
                                  OrvantaTheme::deskTextFaint.lighter(150)};
        auto *chips = new QWidget(this);
        auto *flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 2, 0, 0);
        for (int i = 0; i < 3; ++i) {
            const QString &value = figures[i].second;
            if (value.isEmpty())
                continue;
            const QString label = figures[i].first->of(polish);
            auto *chip = new QLabel(chips);
            chip->setObjectName(QStringLiteral("news_panel_chip"));
            chip->setTextFormat(Qt::RichText); // label and value in two sizes; both escaped
            chip->setText(QStringLiteral("<span style=\"font-size:10px; color:%1;\">%2 </span>"
                                         "<span style=\"font-size:12px; font-weight:600; color:%3;\">%4</span>")
                              .arg(OrvantaTheme::hex(OrvantaTheme::deskTextGrey), label.toHtmlEscaped(),
                                   OrvantaTheme::hex(colours[i]), value.toHtmlEscaped()));
            chip->setStyleSheet(
                QStringLiteral("QLabel#news_panel_chip { background: %1; border: 1px solid %2;"
                               " border-radius: 8px; padding: 3px 8px; }")
                    .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::hex(OrvantaTheme::deskBorder)));
            flow->addWidget(chip);
            _chips.append(label + u' ' + value);
        }
        if (_chips.isEmpty())
            chips->deleteLater();
        else
            column->addWidget(chips);
    }
    void shadeTo(qreal target) {
        _fade->stop();
        _fade->setStartValue(_shade);
        _fade->setEndValue(target);
        _fade->start();
    }
    void paintShade(qreal shade) {
        _shade = shade;
        const QColor rest = OrvantaTheme::deskSurface;
        const QColor dark = OrvantaTheme::shellBackground;
        const auto mix = [shade](int a, int b) {
            return int(a + (b - a) * shade);
        };
        const QColor fill(mix(rest.red(), dark.red()), mix(rest.green(), dark.green()), mix(rest.blue(), dark.blue()));
        setStyleSheet(QStringLiteral("QFrame#news_panel_tile { background: %1; border: 1px solid %2;"
                                     " border-radius: 10px; }")
                          .arg(OrvantaTheme::hex(fill), OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    }

    std::function<void()> _onClick;
    ClampedLabel *_title = nullptr;
    QString _time;
    QStringList _chips;
    bool _showsAbout = false;
    bool _open = false;
    qreal _shade = 0;
    QVariantAnimation *_fade = nullptr;
};

} // namespace

NewsroomSidePanel::NewsroomSidePanel(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("newsroom_side_panel"));
    setFixedWidth(columnWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::pixmap(QStringLiteral("newspaper"), 20, OrvantaTheme::primary));
    header->addWidget(icon);
    _title = plainLabel(QString(), labelCss(OrvantaTheme::deskTextBright, 16, 700), this,
                        QStringLiteral("news_panel_title"));
    header->addWidget(_title, 1);
    column->addLayout(header);
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(OrvantaTheme::hex(OrvantaTheme::deskBorder)));
    column->addWidget(line);

    _body = new QStackedWidget(this);
    auto *waiting = new QWidget(_body);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressRing(20, waiting), 0, Qt::AlignHCenter | Qt::AlignTop);
    _body->addWidget(waiting);
    _empty = plainLabel(QString(), labelCss(OrvantaTheme::deskTextGrey, 13), _body, QStringLiteral("news_panel_empty"));
    _empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    _body->addWidget(_empty);
    _scroll = new QScrollArea(_body);
    _scroll->setObjectName(QStringLiteral("news_panel_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    _listLayout = new QVBoxLayout(list);
    _listLayout->setContentsMargins(0, 0, 6, 16);
    _listLayout->setSpacing(8);
    _moreSpinner = new ProgressRing(18, list);
    _listLayout->addWidget(_moreSpinner, 0, Qt::AlignHCenter);
    _listLayout->addStretch();
    _scroll->setWidget(list);
    _body->addWidget(_scroll);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &NewsroomSidePanel::onScrolled);
    column->addWidget(_body, 1);
    retranslate();
    render();
}

NewsroomSidePanel::~NewsroomSidePanel() = default;

NewsroomSidePanel::Content NewsroomSidePanel::content() const {
    switch (_body->currentIndex()) {
    case 0:
        return Content::spinner;
    case 1:
        return Content::empty;
    default:
        return Content::list;
    }
}

QCoro::Task<> NewsroomSidePanel::loadFirstPage(QString language) {
    if (_isLoadingFirst && language == _language)
        co_return;
    QPointer<NewsroomSidePanel> self(this);
    // A load for another language supersedes the one under way, and any further page with it.
    const quint64 generation = ++_generation;
    _language = language;
    _isLoadingFirst = true;
    _isLoadingNext = false;
    _hasMore = true;
    render();
    QList<NewsEvent> page;
    try {
        page = co_await NewsroomService::fetchNewsEvents(language, pageSize, 0);
    } catch (const supabase::BackendError &) {
        // The panel has no words of its own for a failure: it shows the empty feed.
    }
    if (!self || generation != _generation)
        co_return;
    _items = page;
    _expanded.clear(); // the positions now hold other items
    _isLoadingFirst = false;
    _hasMore = page.size() >= pageSize;
    rebuildTiles();
    render();
    QTimer::singleShot(0, this, [this] { loadOnWhileShort(); });
}

QCoro::Task<> NewsroomSidePanel::loadNextPage() {
    if (_isLoadingNext || _isLoadingFirst || !_hasMore)
        co_return;
    QPointer<NewsroomSidePanel> self(this);
    const quint64 generation = _generation;
    _isLoadingNext = true;
    render();
    QList<NewsEvent> page;
    try {
        page = co_await NewsroomService::fetchNewsEvents(_language, pageSize, int(_items.size()));
    } catch (const supabase::BackendError &) {
    }
    if (!self || generation != _generation)
        co_return;
    const qsizetype from = _items.size();
    _items.append(page);
    _isLoadingNext = false;
    // A failed page reads as an empty one: paging stops until the next first page.
    _hasMore = page.size() >= pageSize;
    addTiles(from);
    render();
    QTimer::singleShot(0, this, [this] { loadOnWhileShort(); });
}

void NewsroomSidePanel::onScrolled(int value) {
    if (value >= _scroll->verticalScrollBar()->maximum() - loadMoreWithinPx)
        runDetached(loadNextPage());
}

void NewsroomSidePanel::loadOnWhileShort() {
    if (_isLoadingFirst || _isLoadingNext || !_hasMore || _items.isEmpty() || !isVisible())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (_scroll->verticalScrollBar()->maximum() == 0)
        runDetached(loadNextPage());
}

void NewsroomSidePanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    QTimer::singleShot(0, this, [this] { loadOnWhileShort(); });
}

QString NewsroomSidePanel::shownTitle(int position) const {
    const auto *tile = static_cast<const PanelTile *>(_tiles.value(position));
    return tile ? tile->title() : QString();
}

QString NewsroomSidePanel::shownTime(int position) const {
    const auto *tile = static_cast<const PanelTile *>(_tiles.value(position));
    return tile ? tile->time() : QString();
}

QStringList NewsroomSidePanel::shownChips(int position) const {
    const auto *tile = static_cast<const PanelTile *>(_tiles.value(position));
    return tile ? tile->chips() : QStringList();
}

bool NewsroomSidePanel::showsAbout(int position) const {
    const auto *tile = static_cast<const PanelTile *>(_tiles.value(position));
    return tile && tile->showsAbout();
}

void NewsroomSidePanel::clickTile(int position) {
    if (position < 0 || position >= _tiles.size())
        return;
    if (!_expanded.remove(position))
        _expanded.insert(position);
    // Only the clicked tile changes.
    QWidget *old = _tiles.at(position);
    const bool polish = S::of(this).isPolish();
    auto *tile = new PanelTile(
        _items.at(position), polish, _expanded.contains(position), [this, position] { clickTile(position); },
        old->parentWidget());
    _listLayout->replaceWidget(old, tile);
    old->hide();
    old->deleteLater();
    _tiles[position] = tile;
}

void NewsroomSidePanel::rebuildTiles() {
    for (QWidget *tile : std::as_const(_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    addTiles(0);
}

void NewsroomSidePanel::addTiles(qsizetype from) {
    QWidget *list = _scroll->widget();
    const bool polish = S::of(this).isPolish();
    for (qsizetype i = from; i < _items.size(); ++i) {
        const int position = int(i);
        auto *tile = new PanelTile(
            _items.at(i), polish, _expanded.contains(position), [this, position] { clickTile(position); }, list);
        // Before the spinner and the stretch, which stay last.
        _listLayout->insertWidget(_listLayout->count() - 2, tile);
        _tiles.append(tile);
    }
}

void NewsroomSidePanel::render() {
    if (_items.isEmpty())
        _body->setCurrentIndex(_isLoadingFirst ? 0 : 1);
    else
        _body->setCurrentIndex(2);
    _moreSpinner->setVisible(_isLoadingNext);
}

void NewsroomSidePanel::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.newsroom());
    _empty->setText(s.noRecentNews());
}

void NewsroomSidePanel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate(); // the items themselves reload with the list
    QWidget::changeEvent(event);
}

} // namespace screens
