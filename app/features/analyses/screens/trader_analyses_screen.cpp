#include "features/analyses/screens/trader_analyses_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/analyses/screens/newsroom_side_panel.h"
#include "features/analyses/trader_analyses_service.h"
#include "features/onboarding/onboarding_targets.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "services/cache_service.h"
#include "services/timezone_service.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"
#include "widgets/gates/login_guards.h"
#include "widgets/network_image.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace screens {

namespace {

// The texts of this screen, Polish and English.
using Text = BilingualText;
const Text kTitle{"Analizy", "Analyses"};
const Text kChips[3] = {{"Wszystkie", "All"}, {"Dzienne", "Daily"}, {"Tygodniowe", "Weekly"}};
const Text kArticles{" artykułów", " articles"};
const Text kEmpty{"Brak analiz dziennych", "No blog posts available"};
const Text kLatest{"NAJNOWSZE", "LATEST"};
const Text kRead{"Czytaj", "Read article"};
const Text kWeekly{"TYGODNIOWE", "WEEKLY"};
const Text kMinRead{" min czytania", " min read"};

QString publishedText(const QDateTime &utc, const QString &pattern) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(TimezoneService::toUserTimezone(utc), pattern);
}

QLabel *plain(const QString &text, const QString &css, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(css);
    return label;
}

QLabel *badge(const QString &text, const QColor &colour, QWidget *parent) {
    auto *label =
        plain(text,
              QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                             " padding: 3px 8px; font-size: 11px; font-weight: 700;")
                  .arg(OrvantaTheme::hex(colour), OrvantaTheme::rgba(colour, 0.12), OrvantaTheme::rgba(colour, 0.4)),
              parent);
    label->setObjectName(QStringLiteral("badge"));
    return label;
}

QLabel *arrow(QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(QStringLiteral("arrow_forward"), 18, OrvantaTheme::primary));
    return label;
}

// A card that opens its analysis on a click.
class Card : public QFrame {
public:
    Card(const TraderAnalysis &analysis, std::function<void(const TraderAnalysis &)> open, QWidget *parent)
        : QFrame(parent), _analysis(analysis), _open(std::move(open)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setProperty("analysisId", analysis.id);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && _open)
            _open(_analysis);
        QFrame::mouseReleaseEvent(event);
    }

    TraderAnalysis _analysis;
    std::function<void(const TraderAnalysis &)> _open;
};

const QString kCardCss =
    QStringLiteral("QFrame#%1 { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 14px; }"
                   "QFrame#%1:hover { border-color: @primary/0.5; }");

ClampedLabel *clamped(int lines, const QString &text, const QString &css, QWidget *parent, const char *name) {
    auto *label = new ClampedLabel(lines, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(css);
    label->setFullText(text);
    return label;
}

QWidget *buildFeatured(const TraderAnalysis &a, const QString &language, bool polish,
                       std::function<void(const TraderAnalysis &)> open, QWidget *parent) {
    auto *card = new Card(a, std::move(open), parent);
    card->setObjectName(OnboardingTargets::blogFirstArticle);
    card->setStyleSheet(OrvantaTheme::css(kCardCss.arg(OnboardingTargets::blogFirstArticle)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(22, 20, 22, 20);
    row->setSpacing(20);
    auto *text = new QVBoxLayout;
    text->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->addWidget(badge(kLatest.of(polish), OrvantaTheme::secondary, card));
    top->addStretch();
    auto *time = plain(publishedText(a.publishedAt, QStringLiteral("dd MMM yyyy • HH:mm")),
                       OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 12px;")), card);
    time->setObjectName(QStringLiteral("published"));
    top->addWidget(time);
    text->addLayout(top);
    const QString title = a.getTitle(language);
    if (!title.isEmpty())
        text->addWidget(clamped(
            3, title, OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 22px; font-weight: 700;")),
            card, "title"));
    const auto subtitle = a.getSubtitle(language);
    if (subtitle && !subtitle->isEmpty())
        text->addWidget(clamped(3, *subtitle, OrvantaTheme::css(QStringLiteral("color: @deskText; font-size: 14px;")),
                                card, "subtitle"));
    text->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    for (const QString &tag : a.tags.mid(0, 3)) {
        auto *chip = plain(tag,
                           OrvantaTheme::css(QStringLiteral("color: @deskAccentLight; background: @deskRaised;"
                                                            " border-radius: 8px; padding: 3px 8px; font-size: 11px;")),
                           card);
        chip->setObjectName(QStringLiteral("tag"));
        bottom->addWidget(chip);
    }
    bottom->addStretch();
    bottom->addWidget(
        plain(kRead.of(polish), OrvantaTheme::css(QStringLiteral("color: @primary; font-weight: 600;")), card));
    bottom->addWidget(arrow(card));
    text->addLayout(bottom);
    row->addLayout(text, 1);
    if (a.coverUrl && !a.coverUrl->trimmed().isEmpty()) {
        auto *cover = new NetworkImage(NetworkImage::Fit::Cover, card);
        cover->setObjectName(QStringLiteral("cover"));
        cover->setFixedSize(180, 120);
        cover->setShowsBoxes(false);
        // A cover that does not load leaves its place empty.
        cover->setUrl(QUrl(a.coverUrl->trimmed()));
        row->addWidget(cover, 0, Qt::AlignTop);
    }
    return card;
}

QWidget *buildArticle(const TraderAnalysis &a, const QString &language, bool polish,
                      std::function<void(const TraderAnalysis &)> open, QWidget *parent) {
    auto *card = new Card(a, std::move(open), parent);
    card->setObjectName(QStringLiteral("article_card"));
    card->setStyleSheet(OrvantaTheme::css(kCardCss.arg(QStringLiteral("article_card"))));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    if (a.isWeekly())
        top->addWidget(badge(kWeekly.of(polish), OrvantaTheme::purple, card));
    top->addStretch();
    auto *time = plain(publishedText(a.publishedAt, QStringLiteral("dd.MM • HH:mm")),
                       OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 12px;")), card);
    time->setObjectName(QStringLiteral("published"));
    top->addWidget(time);
    column->addLayout(top);
    const QString title = a.getTitle(language);
    if (!title.isEmpty())
        column->addWidget(clamped(
            2, title, OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 16px; font-weight: 600;")),
            card, "title"));
    const auto subtitle = a.getSubtitle(language);
    if (subtitle && !subtitle->isEmpty())
        column->addWidget(clamped(2, *subtitle,
                                  OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 13px;")), card,
                                  "subtitle"));
    column->addStretch();
    auto *bottom = new QHBoxLayout;
    if (a.readTimeMin) {
        auto *reading = plain(QString::number(*a.readTimeMin) + kMinRead.of(polish),
                              OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 12px;")), card);
        reading->setObjectName(QStringLiteral("reading_time"));
        bottom->addWidget(reading);
    }
    bottom->addStretch();
    bottom->addWidget(arrow(card));
    column->addLayout(bottom);
    return card;
}

} // namespace

TraderAnalysesScreen::TraderAnalysesScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trader_analyses_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#trader_analyses_screen { background: @shellBackground; }"
        "QPushButton[chip=\"true\"] { background: @deskRaised; color: @deskText; border: 1px solid @deskBorder;"
        " border-radius: 14px; padding: 6px 14px; font-size: 13px; }"
        "QPushButton[chip=\"true\"]:checked { background: @primary/0.15; color: @primary; border-color: @primary; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 22, 28, 0);
    column->setSpacing(18);
    buildHeader(column);
    buildBody(column);
    retranslate();
}

TraderAnalysesScreen::~TraderAnalysesScreen() = default;

void TraderAnalysesScreen::buildHeader(QVBoxLayout *column) {
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    _title =
        plain(QString(),
              OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 24px; font-weight: 700;")), this);
    _title->setObjectName(QStringLiteral("title"));
    row->addWidget(_title);
    row->addSpacing(14);
    for (int value : {All, Daily, Weekly}) {
        auto *chip = new QPushButton(this);
        chip->setProperty("chip", true);
        chip->setObjectName(QStringLiteral("chip_%1").arg(value));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, value] { selectFilter(value); });
        row->addWidget(chip);
        _chips.append(chip);
    }
    row->addStretch();
    _count = plain(QString(), OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 13px;")), this);
    _count->setObjectName(QStringLiteral("count"));
    row->addWidget(_count);
    column->addLayout(row);
}

void TraderAnalysesScreen::buildBody(QVBoxLayout *column) {
    _unreachable = new ServerUnreachableNotice(this);
    connect(_unreachable, &ServerUnreachableNotice::retryRequested, this, &TraderAnalysesScreen::retry);
    column->addWidget(_unreachable);
    _body = new QStackedWidget(this);
    auto *waiting = new QWidget(_body);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ProgressRing(28, waiting), 0, Qt::AlignCenter);
    _body->addWidget(waiting);
    _empty = plain(QString(), OrvantaTheme::css(QStringLiteral("color: @deskTextGrey; font-size: 15px;")), _body);
    _empty->setObjectName(QStringLiteral("empty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _body->addWidget(_empty);
    _scroll = new QScrollArea(_body);
    _scroll->setObjectName(QStringLiteral("analyses_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _column = new QWidget;
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 0, 8, 24);
    _columnLayout->setSpacing(16);
    _scroll->setWidget(_column);
    _body->addWidget(_scroll);
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TraderAnalysesScreen::onScrolled);
    // The articles fill the width left of the newsroom column, a thin line between them.
    _columns = new QBoxLayout(QBoxLayout::LeftToRight);
    _columns->setSpacing(0);
    _columns->addWidget(_body, 3);
    _columns->addSpacing(12);
    auto *divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder;")));
    _columns->addWidget(divider);
    _divider = divider;
    _newsPanel = new NewsroomSidePanel(this);
    _columns->addWidget(_newsPanel, 2);
    column->addLayout(_columns, 1);
    _body->setCurrentIndex(0); // the first load starts when the screen is first shown
}

std::optional<QString> TraderAnalysesScreen::analysisTypeFor(int filter) {
    switch (filter) {
    case Daily:
        return QStringLiteral("daily");
    case Weekly:
        return QStringLiteral("weekly");
    default:
        return std::nullopt; // All: every type, not the daily ones only
    }
}

QString TraderAnalysesScreen::cacheKeyFor(int filter, const QString &language) {
    return analysisTypeFor(filter).value_or(QStringLiteral("all")) + QStringLiteral("_all_") + language;
}

TraderAnalysesScreen::Content TraderAnalysesScreen::content() const {
    switch (_body->currentIndex()) {
    case 0:
        return Content::Spinner;
    case 2:
        return Content::List;
    default:
        return Content::Empty;
    }
}

QPushButton *TraderAnalysesScreen::chip(int filter) const {
    return _chips.value(filter);
}

void TraderAnalysesScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_started) {
        _started = true;
        dependenciesChanged();
    }
}

bool TraderAnalysesScreen::newsUnderArticles() const {
    return _columns->direction() == QBoxLayout::TopToBottom;
}

void TraderAnalysesScreen::resizeEvent(QResizeEvent *event) {
    // Below about two article cards' width the articles would be squeezed beside the newsroom.
    constexpr int comfortableArticles = 420;
    const QMargins margins = layout()->contentsMargins();
    const int room = event->size().width() - margins.left() - margins.right();
    const int sideBySide =
        std::max(_body->minimumSizeHint().width(), comfortableArticles) + 12 + 1 + NewsroomSidePanel::columnWidth;
    const bool under = room < sideBySide;
    if (under != newsUnderArticles()) {
        _columns->setDirection(under ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        _divider->setVisible(!under);
        if (under) {
            _newsPanel->setMinimumWidth(0);
            _newsPanel->setMaximumWidth(QWIDGETSIZE_MAX);
        } else {
            _newsPanel->setFixedWidth(NewsroomSidePanel::columnWidth);
        }
    }
    QWidget::resizeEvent(event);
}

void TraderAnalysesScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange) {
        retranslate();
        if (_started)
            dependenciesChanged();
    }
    QWidget::changeEvent(event);
}

void TraderAnalysesScreen::dependenciesChanged() {
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    if (language == _language && !_analyses.isEmpty())
        return;
    _language = language;
    runDetached(loadInitial());
    runDetached(_newsPanel->loadFirstPage(language));
}

void TraderAnalysesScreen::selectFilter(int filter) {
    for (int i = 0; i < _chips.size(); ++i)
        _chips.at(i)->setChecked(i == filter);
    if (filter == _analysisTypeFilter)
        return;
    _analysisTypeFilter = filter;
    runDetached(loadInitial());
}

void TraderAnalysesScreen::retry() {
    runDetached(loadInitial());
}

QCoro::Task<> TraderAnalysesScreen::loadInitial() {
    if (_isLoading)
        co_return; // the load under way starts this one again when it sees the new choice
    QPointer<TraderAnalysesScreen> self(this);
    _isLoading = true;
    ++_generation;
    const int filter = _analysisTypeFilter;
    const QString language = _language;
    // What this choice showed stands again if the read gets no answer.
    const QList<TraderAnalysis> shown = std::exchange(_analyses, {});
    rebuildList();
    const QString key = cacheKeyFor(filter, language);
    std::optional<QList<TraderAnalysis>> page;
    try {
        page = co_await TraderAnalysesService::fetchActive(analysisTypeFor(filter), language, pageSize);
    } catch (...) {
        page.reset();
    }
    if (!self)
        co_return;
    if (filter != _analysisTypeFilter || language != _language) {
        // Chosen again meanwhile: this page belongs to no choice on screen.
        _isLoading = false;
        runDetached(loadInitial());
        co_return;
    }
    _readFailed = !page;
    if (page) {
        CacheService::Rows rows;
        for (const TraderAnalysis &a : *page)
            rows.append(a.toJson());
        CacheService::cacheTraderAnalyses(key, rows);
        _analyses = *page;
    } else if (const auto cached = CacheService::getCachedTraderAnalyses(key); cached && !cached->isEmpty()) {
        // The back end failed: the copy of the last good first page stands in, and stays.
        try {
            for (const QJsonObject &row : *cached)
                _analyses.append(TraderAnalysis::fromJson(row));
        } catch (...) {
            _analyses.clear();
        }
    }
    if (!page && _analyses.isEmpty() && _shownKey == key)
        _analyses = shown;
    _shownKey = key;
    _hasMore = _analyses.size() == pageSize;
    _isLoading = false;
    rebuildList();
}

QCoro::Task<> TraderAnalysesScreen::loadNext() {
    if (_isLoading || !_hasMore)
        co_return;
    QPointer<TraderAnalysesScreen> self(this);
    _isLoading = true;
    const quint64 generation = _generation;
    const int filter = _analysisTypeFilter;
    const QString language = _language;
    if (_moreSpinner)
        _moreSpinner->show();
    std::optional<QList<TraderAnalysis>> page;
    try {
        page = co_await TraderAnalysesService::fetchActive(analysisTypeFor(filter), language, pageSize, std::nullopt,
                                                           int(_analyses.size()));
    } catch (...) {
        page.reset();
    }
    if (!self)
        co_return;
    _isLoading = false;
    if (generation != _generation || filter != _analysisTypeFilter || language != _language) {
        runDetached(loadInitial());
        co_return;
    }
    // A failed page leaves paging on, so that the next scroll near the end tries again.
    if (page) {
        _analyses.append(*page);
        _hasMore = page->size() == pageSize;
    }
    rebuildList();
}

void TraderAnalysesScreen::onScrolled(int value) {
    const QScrollBar *bar = _scroll->verticalScrollBar();
    if (value >= bar->maximum() - loadMoreWithinPx)
        runDetached(loadNext());
}

QCoro::Task<> TraderAnalysesScreen::openAnalysis(TraderAnalysis analysis) {
    QPointer<TraderAnalysesScreen> self(this);
    const bool allowed = co_await guardAnalysisAccess(this, analysis.visibility);
    if (!allowed || !self)
        co_return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushNamed(QStringLiteral("/trader-analysis-detail"), QVariant::fromValue(analysis));
}

void TraderAnalysesScreen::rebuildList() {
    const bool polish = S::of(this).isPolish();
    _count->setText(QString::number(_analyses.size()) + kArticles.of(polish));
    _unreachable->setVisible(_readFailed && !_isLoading);
    // A read that got no answer never reads as "no analyses".
    _empty->setText(_readFailed ? ServerUnreachableNotice::message(polish) : kEmpty.of(polish));
    if (_analyses.isEmpty()) {
        _featured = nullptr;
        _cards.clear();
        _body->setCurrentIndex(_isLoading ? 0 : 1);
        clearColumn();
        return;
    }
    const int keepScroll = _scroll->verticalScrollBar()->value();
    clearColumn();
    const auto open = [this](const TraderAnalysis &a) {
        runDetached(openAnalysis(a));
    };
    _featured = buildFeatured(_analyses.first(), _language, polish, open, _column);
    _columnLayout->addWidget(_featured);
    auto *grid = new QWidget(_column);
    grid->setObjectName(QStringLiteral("analyses_grid"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(16);
    gridLayout->setVerticalSpacing(16);
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);
    for (qsizetype i = 1; i < _analyses.size(); ++i) {
        QWidget *card = buildArticle(_analyses.at(i), _language, polish, open, grid);
        gridLayout->addWidget(card, int((i - 1) / 2), int((i - 1) % 2));
        _cards.append(card);
    }
    if (_cards.isEmpty())
        grid->hide();
    _columnLayout->addWidget(grid);
    _moreSpinner = new ProgressRing(22, _column);
    _moreSpinner->setVisible(_isLoading && _hasMore);
    _columnLayout->addWidget(_moreSpinner, 0, Qt::AlignHCenter);
    _columnLayout->addStretch();
    _body->setCurrentIndex(2);
    _scroll->verticalScrollBar()->setValue(keepScroll);
}

void TraderAnalysesScreen::clearColumn() {
    while (QLayoutItem *item = _columnLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // out of the tour's sight at once
            w->deleteLater();
        }
        delete item;
    }
    _featured = nullptr;
    _cards.clear();
    _moreSpinner = nullptr;
}

void TraderAnalysesScreen::retranslate() {
    const bool polish = S::of(this).isPolish();
    _title->setText(kTitle.of(polish));
    for (int i = 0; i < _chips.size(); ++i) {
        _chips.at(i)->setText(kChips[i].of(polish));
        _chips.at(i)->setChecked(i == _analysisTypeFilter);
    }
    _count->setText(QString::number(_analyses.size()) + kArticles.of(polish));
    _empty->setText(_readFailed ? ServerUnreachableNotice::message(polish) : kEmpty.of(polish));
}

} // namespace screens
