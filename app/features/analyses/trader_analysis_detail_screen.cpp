/*
 * Shows one trader analysis as a page with a top bar, a reading-progress line, the article and a
 * contents column beside it. Two requests run one after the other: the first brings the article
 * and the second its sections, and the text stays transparent until the second has ended, well or
 * badly. Everything visible is derived in rebuild(), which reads the loading, error and analysis
 * state and picks one page of a stack. Article and contents are made anew on each such pass, while
 * the frame around them, with its scroll area and animations for scrolling, is built once.
 * Interface wording follows S::of(this).isPolish(), whereas the article's own texts follow
 * _languageCode.
 */
#include "features/analyses/trader_analysis_detail_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/analyses/trader_analyses_service.h"
#include "features/signals/analysis_section_image.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "services/timezone_service.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"
#include "widgets/markdown_view.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The texts of this screen, Polish and English.
using Text = BilingualText;
const Text kIntroduction{"Wprowadzenie", "Introduction"};
const Text kUntitled{"Bez tytułu", "Untitled"};
const Text kLoadingError{"Błąd ładowania", "Loading error"};
const Text kUnknownError{"Nieznany błąd", "Unknown error"};
const Text kTryAgain{"Spróbuj ponownie", "Try again"};
const Text kNotFound{"Analiza nie została znaleziona", "Analysis not found"};
const Text kCheckExists{"Sprawdź czy analiza nadal istnieje", "Check if analysis still exists"};
const Text kFulfilled{"Zrealizowana wedle założeń", "Realized as expected"};
const Text kFailed{"Rynek nie zrealizował scenariusza", "Market did not realize the scenario"};
// Also stands for a close status that closeBanner() does not recognise.
const Text kCancelled{"Anulowana/Niezrealizowana", "Cancelled/Not fulfilled"};

// Limit for running text and pictures, kept inside the wider column limit below. The skeleton
// cards use the same column limit, so the page keeps its width when the article replaces them.
constexpr int kTextWidth = 700;
constexpr int kColumnWidth = 780;

// Plain text format makes markup in loaded titles, tags and error messages appear literally
// instead of being rendered. Wrapping is on by default, and callers that need a single line switch
// it off. Without a name the object name stays unset.
QLabel *plain(const QString &text, const QString &css, QWidget *parent, const char *name = nullptr) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(OrvantaTheme::css(css));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

// The colour hangs on the object name "hairline". The close banner recolours its lines with a
// style sheet that uses the same selector, so a renamed line would lose that colour.
QFrame *hairline(QWidget *parent, bool vertical = false) {
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("hairline"));
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#hairline { background: @deskBorder; }")));
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

// The reading progress: a line of the accent colour on a clear track.
class ProgressLine final : public QWidget {
public:
    explicit ProgressLine(QWidget *parent) : QWidget(parent) { setFixedHeight(2); }
    void setValue(double value) {
        _value = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(QRectF(0, 0, width() * _value, height()), OrvantaTheme::primary);
    }

private:
    double _value = 0;
};

// The static stand-in of the page while it loads.
QWidget *buildSkeleton(QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setObjectName(QStringLiteral("analysis_detail_skeleton"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("skeleton_page"));
    // The selectors name their objects, so these rules reach the page, the cards and the bars but
    // not other widgets below the page.
    page->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#skeleton_page { background: transparent; }"
        "QFrame#skeleton_card { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 14px; }"
        "QFrame#bar { background: @deskRaised; border-radius: 6px; }")));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(40, 32, 40, 32);
    column->setSpacing(18);
    const auto bar = [](QWidget *card, int width, int height) {
        auto *b = new QFrame(card);
        b->setObjectName(QStringLiteral("bar"));
        b->setFixedHeight(height);
        // A width of 0 leaves the bar free to fill the card; a positive one fixes it, as with the
        // 360 pixels of the second header bar.
        if (width > 0)
            b->setFixedWidth(width);
        return b;
    };
    // Adds one card to the column. The header form imitates title, subtitle and a row with a short
    // bar at each end; the other form has a 220 pixel heading bar above three full-width lines.
    const auto card = [&](bool header) {
        auto *c = new QFrame(page);
        c->setObjectName(QStringLiteral("skeleton_card"));
        c->setMaximumWidth(kColumnWidth);
        auto *l = new QVBoxLayout(c);
        l->setContentsMargins(22, 22, 22, 22);
        l->setSpacing(12);
        if (header) {
            l->addWidget(bar(c, 0, 28));
            l->addWidget(bar(c, 360, 16));
            auto *row = new QHBoxLayout;
            row->addWidget(bar(c, 140, 12));
            row->addStretch();
            row->addWidget(bar(c, 60, 20));
            l->addLayout(row);
        } else {
            l->addWidget(bar(c, 220, 20));
            for (int i = 0; i < 3; ++i)
                l->addWidget(bar(c, 0, 12));
        }
        column->addWidget(c, 0, Qt::AlignHCenter);
        // Together with the maximum set above, this pins the card to exactly kColumnWidth. The
        // bars have no natural width of their own that would hold the card open.
        c->setMinimumWidth(kColumnWidth);
    };
    card(true);
    for (int i = 0; i < 3; ++i)
        card(false);
    column->addStretch();
    scroll->setWidget(page);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    return scroll;
}

// One item of the table of contents; one with a target scrolls to it on a click.
class TocLink final : public QWidget {
public:
    // A disabled item is grey, keeps the normal cursor and never runs its callback. buildToc()
    // passes enabled as false when an item has no target block.
    TocLink(const QString &text, bool enabled, std::function<void()> onClick, QWidget *parent)
        : QWidget(parent), _onClick(std::move(onClick)) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        auto *label = new ClampedLabel(2, this);
        label->setObjectName(QStringLiteral("toc_label"));
        label->setStyleSheet(OrvantaTheme::css(enabled ? QStringLiteral("color: @deskText; font-size: 13px;")
                                                       : QStringLiteral("color: @deskTextGrey; font-size: 13px;")));
        label->setFullText(text);
        layout->addWidget(label);
        if (enabled)
            setCursor(Qt::PointingHandCursor);
        setEnabled(enabled);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && isEnabled() && _onClick)
            _onClick();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> _onClick;
};

// "dd.MM.yyyy – HH:mm" of the close time in the user's zone.
QString formatDate(const QDateTime &time) {
    return analysis_values::formatDayAndTime(time);
}

} // namespace

TraderAnalysisDetailScreen::TraderAnalysisDetailScreen(const QString &analysisId, QWidget *parent)
    : QWidget(parent), _analysisId(analysisId) {
    // The style sheet below selects the screen by this name, so the two must change together.
    setObjectName(QStringLiteral("trader_analysis_detail_screen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the shell colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#trader_analysis_detail_screen { background: @shellBackground; }")));
    // Must come first, because the load started below calls rebuild(), which writes into the
    // widgets made here.
    buildLayout();
    // Has to be known before an article is built, since it selects the title, the subtitle and the
    // body of each section.
    _languageCode = LocaleProvider::effectiveLanguageCode(this);
    runDetached(_loadAnalysisDetails());
}

// A load still under way is not cancelled here. Its coroutine finds its QPointer null when it
// resumes and ends without touching a member.
TraderAnalysisDetailScreen::~TraderAnalysisDetailScreen() = default;

void TraderAnalysisDetailScreen::buildLayout() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(24, 14, 24, 14);
    barRow->setSpacing(10);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("back_link"));
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), OrvantaTheme::withAlpha(OrvantaTheme::primary, 179)));
    back->setText(QStringLiteral("Analyses"));
    back->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton#back_link { color: @primary/0.7; background: transparent; border: none;"
                       " font-size: 14px; padding: 0; }")));
    // Does nothing when the screen is not inside a Navigator.
    connect(back, &QPushButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pop();
    });
    barRow->addWidget(back);
    _barSlash = plain(QStringLiteral("/"), QStringLiteral("color: @deskTextGrey;"), bar, "bar_slash");
    _barSlash->setWordWrap(false);
    barRow->addWidget(_barSlash);
    auto *title = new ClampedLabel(1, bar);
    title->setObjectName(QStringLiteral("bar_title"));
    title->setStyleSheet(OrvantaTheme::css(QStringLiteral("color: @deskText; font-size: 14px;")));
    _barTitle = title;
    barRow->addWidget(_barTitle, 1);
    column->addWidget(bar);
    column->addWidget(hairline(this));
    _progressBar = new ProgressLine(this);
    _progressBar->setObjectName(QStringLiteral("reading_progress"));
    column->addWidget(_progressBar);

    // The stack holds four pages: skeleton, error card, not-found card and article. rebuild()
    // switches by widget pointer, so the order in which they are added does not matter.
    _body = new QStackedWidget(this);
    _skeleton = buildSkeleton(_body);
    _body->addWidget(_skeleton);
    // Needs _body, because the cards are added to it, and must run before the rebuild() at the
    // end, which sets their texts.
    buildStateCards();
    _articleView = new QWidget(_body);
    auto *articleRow = new QHBoxLayout(_articleView);
    articleRow->setContentsMargins(0, 0, 0, 0);
    articleRow->setSpacing(0);
    _scroll = new QScrollArea(_articleView);
    _scroll->setObjectName(QStringLiteral("article_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    articleRow->addWidget(_scroll, 1);
    articleRow->addWidget(hairline(_articleView, true));
    _toc = new QWidget(_articleView);
    _toc->setObjectName(QStringLiteral("toc"));
    _toc->setFixedWidth(240);
    _tocLayout = new QVBoxLayout(_toc);
    _tocLayout->setContentsMargins(20, 28, 20, 20);
    _tocLayout->setSpacing(4);
    articleRow->addWidget(_toc);
    _body->addWidget(_articleView);
    column->addWidget(_body, 1);

    // The scroll bar belongs to the scroll area and not to the page in it, so this connection and
    // the animation below survive each replacement of the article.
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TraderAnalysisDetailScreen::_updateReadingProgress);
    _scrollAnimation = new QPropertyAnimation(_scroll->verticalScrollBar(), "value", this);
    _scrollAnimation->setDuration(350);
    _scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    // Fills in the texts and picks a first page. No analysis is loaded yet, so the title is empty
    // and the bar shows neither title nor slash.
    rebuild();
}

void TraderAnalysisDetailScreen::buildStateCards() {
    // Builds one centred card, adds it to the stack and hands its labels back through the
    // pointers, still empty, for rebuild() to fill. The border colour also tints the icon. A null
    // button pointer means a card without a retry button, as for the not-found card.
    const auto card = [this](const QColor &border, const QString &icon, const QString &name, QLabel **title,
                             QLabel **text, QWidget **button) {
        auto *page = new QWidget(_body);
        auto *centre = new QVBoxLayout(page);
        centre->setAlignment(Qt::AlignCenter);
        auto *c = new QFrame(page);
        c->setObjectName(QStringLiteral("state_card"));
        c->setFixedWidth(420);
        c->setStyleSheet(
            QStringLiteral("QFrame#state_card { background: %1; border: 1px solid %2; border-radius: 16px; }")
                .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::hex(border)));
        auto *l = new QVBoxLayout(c);
        l->setContentsMargins(28, 28, 28, 28);
        l->setSpacing(12);
        auto *iconLabel = new QLabel(c);
        iconLabel->setPixmap(Icons::pixmap(icon, 48, border));
        iconLabel->setAlignment(Qt::AlignCenter);
        l->addWidget(iconLabel);
        *title = plain(QString(), QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 600;"), c);
        (*title)->setObjectName(name + QStringLiteral("_title"));
        (*title)->setAlignment(Qt::AlignCenter);
        *text = plain(QString(), QStringLiteral("color: @deskTextGrey; font-size: 14px;"), c);
        (*text)->setObjectName(name + QStringLiteral("_text"));
        (*text)->setAlignment(Qt::AlignCenter);
        l->addWidget(*title);
        l->addWidget(*text);
        // The button is handed back as a QWidget, and rebuild() casts it to QPushButton to set its
        // text. It must therefore remain a QPushButton.
        if (button) {
            auto *b = new QPushButton(c);
            b->setObjectName(QStringLiteral("retry_button"));
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(OrvantaTheme::css(
                QStringLiteral("QPushButton#retry_button { background: @primary; color: @onPrimary; border: none;"
                               " border-radius: 10px; padding: 9px 20px; font-weight: 600; }")));
            // Repeats the whole load, article and sections; the skeleton replaces this card at
            // once because the load sets _loading first.
            connect(b, &QPushButton::clicked, this, [this] { runDetached(_loadAnalysisDetails()); });
            l->addWidget(b, 0, Qt::AlignCenter);
            *button = b;
        }
        centre->addWidget(c);
        _body->addWidget(page);
        return page;
    };
    _errorCard = card(OrvantaTheme::error, QStringLiteral("error_outline"), QStringLiteral("error"), &_errorTitle,
                      &_errorText, &_retryButton);
    _notFoundCard = card(OrvantaTheme::primary, QStringLiteral("search_off"), QStringLiteral("not_found"),
                         &_notFoundTitle, &_notFoundText, nullptr);
}

// The order decides when several conditions hold. Loading wins over an old error or article, so a
// retry shows the skeleton, and an error wins over an analysis that has already arrived.
TraderAnalysisDetailScreen::Body TraderAnalysisDetailScreen::body() const {
    if (_loading)
        return Body::Skeleton;
    if (_error)
        return Body::Error;
    if (!_analysis)
        return Body::NotFound;
    return Body::Article;
}

// Loads the article, shows it transparent, then loads the sections and fades everything in
// together. Since the screen may be destroyed during a co_await, members are touched again only
// after self has been checked.
QCoro::Task<> TraderAnalysisDetailScreen::_loadAnalysisDetails() {
    QPointer<TraderAnalysisDetailScreen> self(this);
    _loading = true;
    // Clears the result of an earlier attempt; otherwise body() would still choose the error card
    // once _loading is false.
    _error.reset();
    rebuild();
    // Carries the message out of the catch blocks to the common ending below. A failure without a
    // text is kept as an engaged but empty string, which body() still counts as an error and
    // rebuild() shows as "Unknown error".
    std::optional<QString> failure;
    try {
        TraderAnalysis analysis = co_await TraderAnalysesService::fetchAnalysisById(_analysisId);
        if (!self)
            co_return;
        _analysis = std::move(analysis);
        _loading = false;
        // Makes this rebuild() and the one after the sections arrive build the column at opacity
        // 0, so the reader does not see sections push in below a visible introduction.
        _faded = false;
        rebuild();
        // Handles std::exception itself, so a failed section request still leads to the fade-in
        // below. An exception of another type passes on to the catch (...) here and ends in the
        // error card.
        co_await _loadSectionsAndUpdates();
        if (!self)
            co_return;
        // Set before the animation starts: a rebuild() during the fade, for instance on a change
        // of language, then makes an opaque column instead of one left at opacity 0 with an
        // animation nobody starts.
        _faded = true;
        // Exists by now, because the rebuild() above went through buildArticle(). If the sections
        // arrived, it is the controller of the second build.
        _fadeController->start();
        co_return;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QString();
    }
    // Uses only the local failure, so it may run before the check that the screen still exists.
    Log::print(QStringLiteral("Error loading analysis details: ") + failure.value_or(QString()));
    if (!self)
        co_return;
    _error = failure;
    _loading = false;
    rebuild();
}

// On success the article is built a second time, now with its sections. On failure _sections stays
// as it was, which on a first load means an introduction without a contents column.
QCoro::Task<> TraderAnalysisDetailScreen::_loadSectionsAndUpdates() {
    QPointer<TraderAnalysisDetailScreen> self(this);
    try {
        const TraderAnalysisDetails details = co_await TraderAnalysesService::fetchAnalysisDetails(_analysisId);
        // Ends only this coroutine; the caller has to check its own pointer again after awaiting
        // it.
        if (!self)
            co_return;
        _sections = details.sections;
        rebuild();
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("Error loading sections: ") + QString::fromUtf8(e.what()));
    }
}

void TraderAnalysisDetailScreen::_updateReadingProgress() {
    const QScrollBar *bar = _scroll->verticalScrollBar();
    // A page that fits the viewport has a maximum of 0, and the test avoids dividing by it;
    // progress is then 0. A value of 300 with a maximum of 1200 gives 0.25.
    const double progress = bar->maximum() > 0 ? double(bar->value()) / bar->maximum() : 0.0;
    _readingProgress = std::clamp(progress, 0.0, 1.0);
    static_cast<ProgressLine *>(_progressBar)->setValue(_readingProgress);
}

// Scrolls so that the block's top lies 5 % of the viewport height below the upper edge. A block
// that is null or hidden within the column is ignored.
void TraderAnalysisDetailScreen::_scrollToKey(QWidget *block) {
    if (!block || !block->isVisibleTo(_articleColumn))
        return;
    // Measured against the scrolled page and not the viewport, so the result does not depend on
    // the current scroll position.
    const int top = block->mapTo(_scroll->widget(), QPoint(0, 0)).y();
    // With the block at 1000 and a viewport of 600 the target is 1000 - 30 = 970. The clamp keeps
    // blocks near the top from going below 0 and those near the end from passing the maximum.
    const int target =
        std::clamp(top - int(_scroll->viewport()->height() * 0.05), 0, _scroll->verticalScrollBar()->maximum());
    // A second click during a running scroll stops it and starts again from the position reached
    // so far, not from the first start value.
    _scrollAnimation->stop();
    _scrollAnimation->setStartValue(_scroll->verticalScrollBar()->value());
    _scrollAnimation->setEndValue(target);
    _scrollAnimation->start();
}

// An index outside the list is ignored. With an introduction, item 0 is the introduction and
// section i is item i + 1; without one, section i is item i.
void TraderAnalysisDetailScreen::activateTocItem(int index) {
    if (index >= 0 && index < _tocItems.size())
        _scrollToKey(_tocItems.at(index).target);
}

QString TraderAnalysisDetailScreen::topBarTitle() const {
    // Asks isHidden() rather than isVisible(), so the answer reflects what rebuild() set even
    // while the window itself is not shown.
    return !_barTitle->isHidden() ? static_cast<ClampedLabel *>(_barTitle)->fullText() : QString();
}

QStringList TraderAnalysisDetailScreen::tocLabels() const {
    QStringList labels;
    for (const TocItem &item : _tocItems)
        labels.append(item.label);
    return labels;
}

QWidget *TraderAnalysisDetailScreen::tocTarget(int index) const {
    return index >= 0 && index < _tocItems.size() ? _tocItems.at(index).target.data() : nullptr;
}

// Counts sections only, without the introduction, unlike tocTarget(). Sections without text have a
// block here too.
QWidget *TraderAnalysisDetailScreen::sectionBlock(int index) const {
    return index >= 0 && index < _sectionAnchors.size() ? _sectionAnchors.at(index).data() : nullptr;
}

// Brings all widgets in line with the current state and language, and may be called at any time
// after buildLayout(). The card texts are set on each pass, also for cards not shown, so they are
// right when their turn comes.
void TraderAnalysisDetailScreen::rebuild() {
    const bool polish = S::of(this).isPolish();
    // Taken from the analysis whatever page is shown, so a title already loaded stays in the bar
    // during a reload. An empty title, possible in English, hides both label and slash.
    const QString title = _analysis ? _analysis->getTitle(_languageCode) : QString();
    static_cast<ClampedLabel *>(_barTitle)->setFullText(title);
    _barTitle->setHidden(title.isEmpty());
    _barSlash->setHidden(title.isEmpty());
    _errorTitle->setText(kLoadingError.of(polish));
    _errorText->setText(_error && !_error->isEmpty() ? *_error : kUnknownError.of(polish));
    static_cast<QPushButton *>(_retryButton)->setText(kTryAgain.of(polish));
    _notFoundTitle->setText(kNotFound.of(polish));
    _notFoundText->setText(kCheckExists.of(polish));
    switch (body()) {
    case Body::Skeleton:
        _body->setCurrentWidget(_skeleton);
        return;
    case Body::Error:
        _body->setCurrentWidget(_errorCard);
        return;
    case Body::NotFound:
        _body->setCurrentWidget(_notFoundCard);
        return;
    case Body::Article:
        break;
    }
    // Must run before buildToc(), which reads _introduction and _sectionAnchors. The old page is
    // deleted here, so the contents have to be made again straight after it.
    buildArticle();
    buildToc();
    _body->setCurrentWidget(_articleView);
}

void TraderAnalysisDetailScreen::buildArticle() {
    // Read while the old page is still in place, and put back after the exchange so that the
    // second build or a change of language does not send the reader to the top.
    const int keepScroll = _scroll->verticalScrollBar()->value();
    const TraderAnalysis &a = *_analysis;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("article_page"));
    page->setStyleSheet(QStringLiteral("QWidget#article_page { background: transparent; }"));
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(40, 32, 40, 0);
    _articleColumn = new QWidget(page);
    _articleColumn->setObjectName(QStringLiteral("article_column"));
    _articleColumn->setMaximumWidth(kColumnWidth);
    auto *column = new QVBoxLayout(_articleColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    // The outer stretches have factor 0 against the column's 100. The column therefore takes the
    // width until it reaches kColumnWidth, and what is left over is split between the two sides,
    // which centres it.
    centre->addStretch();
    centre->addWidget(_articleColumn, 100);
    centre->addStretch();

    column->addWidget(buildHero(a));
    if (const auto banner = closeBanner(a, S::of(this).isPolish()); banner && a.closedAt) {
        auto *box = new QWidget(_articleColumn);
        box->setObjectName(QStringLiteral("close_banner"));
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(10);
        auto *top = hairline(box);
        top->setStyleSheet(
            QStringLiteral("QFrame#hairline { background: %1; }").arg(OrvantaTheme::hex(OrvantaTheme::primary)));
        l->addWidget(top);
        auto *row = new QHBoxLayout;
        row->addStretch();
        auto *icon = new QLabel(box);
        icon->setPixmap(Icons::pixmap(banner->icon, 20, banner->colour));
        row->addWidget(icon);
        // Reads, for example, "Realized as expected • 05.03.2025 – 14:07".
        auto *label = plain(
            banner->label + QStringLiteral(" • ") + formatDate(*a.closedAt),
            QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(OrvantaTheme::hex(banner->colour)), box,
            "close_banner_text");
        label->setWordWrap(false);
        row->addWidget(label);
        row->addStretch();
        l->addLayout(row);
        auto *bottom = hairline(box);
        bottom->setStyleSheet(top->styleSheet());
        l->addWidget(bottom);
        column->addWidget(box);
    }
    // Reset first because the block may not be made this time, as when the analysis has no text in
    // the chosen language; buildToc() would otherwise add an item for a deleted widget.
    _introduction = nullptr;
    const auto content = a.getContentMd(_languageCode);
    if (content && !content->isEmpty()) {
        _introduction = buildSection(QStringLiteral("description"), kIntroduction.of(S::of(this).isPolish()),
                                     buildMarkdown(*content));
        _introduction->setObjectName(QStringLiteral("introduction"));
        column->addWidget(_introduction);
    }
    // Each section adds exactly one block, even an empty one, so anchor i always belongs to
    // section i. buildToc() relies on this.
    _sectionAnchors.clear();
    for (const TraderAnalysisSection &section : _sections) {
        QWidget *block = buildSectionFromData(section);
        column->addWidget(block);
        _sectionAnchors.append(block);
    }
    column->addSpacing(60);
    column->addStretch();

    // The column takes ownership of the effect and deletes it together with the old page, which is
    // why each build needs a new one. The contents column lies outside and does not fade.
    _fadeEffect = new QGraphicsOpacityEffect(_articleColumn);
    _fadeEffect->setOpacity(_faded ? 1.0 : 0.0);
    _articleColumn->setGraphicsEffect(_fadeEffect);
    // The old animation drives the effect of the column about to be deleted, and it is a child of
    // the screen, so it would not go away with that page. Deleting a null pointer on the first
    // build is harmless.
    if (_fadeController)
        _fadeController->stop();
    delete _fadeController;
    // Only prepared here; _loadAnalysisDetails() starts it. The connection below has the column as
    // its context and so ends when that column is deleted.
    _fadeController = new QPropertyAnimation(_fadeEffect, "opacity", this);
    _fadeController->setDuration(800);
    _fadeController->setStartValue(0.0);
    _fadeController->setEndValue(1.0);
    _fadeController->setEasingCurve(QEasingCurve::InOutQuad);
    // Once faded in the column stays opaque; without the effect nothing is drawn through it.
    connect(_fadeController, &QPropertyAnimation::finished, _articleColumn, [this] { _fadeEffect->setEnabled(false); });
    // An animation that is not started never reports that it has finished, so the effect is
    // switched off directly when the page is built already faded in.
    if (_faded)
        _fadeEffect->setEnabled(false);

    // takeWidget() passes ownership to the caller, so the old page is deleted here with its
    // blocks. On the first build it returns null, which delete accepts.
    delete _scroll->takeWidget();
    _scroll->setWidget(page);
    // The scroll bar limits the value to its range, so a shorter page, such as the same text in
    // the other language, ends at its last position.
    _scroll->verticalScrollBar()->setValue(keepScroll);
}

QWidget *TraderAnalysisDetailScreen::buildHero(const TraderAnalysis &a) {
    auto *hero = new QWidget(_articleColumn);
    hero->setObjectName(QStringLiteral("hero"));
    auto *l = new QVBoxLayout(hero);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    // Shows at most the first four tags; an analysis with fewer shows what it has, and one with
    // none gets no row at all.
    if (!a.tags.isEmpty()) {
        auto *tags = new QHBoxLayout;
        tags->setSpacing(6);
        for (const QString &tag : a.tags.mid(0, 4)) {
            auto *chip = plain(tag,
                               QStringLiteral("color: @deskAccentLight; background: @deskRaised; border-radius: 8px;"
                                              " padding: 3px 9px; font-size: 12px;"),
                               hero, "tag");
            chip->setWordWrap(false);
            tags->addWidget(chip);
        }
        tags->addStretch();
        l->addLayout(tags);
    }
    l->addWidget(plain(a.getTitle(_languageCode),
                       QStringLiteral("color: @deskTextBright; font-size: 32px; font-weight: 700;"), hero,
                       "hero_title"));
    const auto subtitle = a.getSubtitle(_languageCode);
    if (subtitle && !subtitle->isEmpty())
        l->addWidget(plain(*subtitle, QStringLiteral("color: @deskText; font-size: 17px;"), hero, "hero_subtitle"));
    // Converted to the user's zone like the close date.
    const QString published =
        QLocale().toString(TimezoneService::toUserTimezone(a.publishedAt), QStringLiteral("dd MMMM yyyy • HH:mm"));
    l->addWidget(plain(published, QStringLiteral("color: @deskTextGrey; font-size: 12px;"), hero, "hero_published"));
    l->addWidget(hairline(hero));
    return hero;
}

// Puts an icon, a heading and a line above the content. The content may come without a parent: the
// block takes it over here and deletes it with the page.
QWidget *TraderAnalysisDetailScreen::buildSection(const QString &icon, const QString &title, QWidget *content) {
    auto *block = new QWidget(_articleColumn);
    auto *l = new QVBoxLayout(block);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    auto *iconLabel = new QLabel(block);
    iconLabel->setObjectName(QStringLiteral("section_icon"));
    // Keeps the icon's name readable on the label, as the pixmap no longer tells which icon it was
    // made from.
    iconLabel->setProperty("iconName", icon);
    iconLabel->setPixmap(Icons::pixmap(icon, 22, OrvantaTheme::primary));
    heading->addWidget(iconLabel);
    heading->addWidget(plain(title, QStringLiteral("color: @deskTextBright; font-size: 20px; font-weight: 600;"), block,
                             "section_title"),
                       1);
    l->addLayout(heading);
    l->addWidget(hairline(block));
    content->setParent(block);
    l->addWidget(content);
    return block;
}

// Returns one block in either case and never null, so that the anchors keep pace with the
// sections.
QWidget *TraderAnalysisDetailScreen::buildSectionFromData(const TraderAnalysisSection &section) {
    const auto content = section.getContentMd(_languageCode);
    if (!content || content->isEmpty()) {
        // Nothing to read in this language: an empty place that its contents item still points at.
        auto *empty = new QWidget(_articleColumn);
        empty->setObjectName(QStringLiteral("empty_section"));
        empty->setFixedHeight(0);
        return empty;
    }
    const auto title = section.getTitle(_languageCode);
    // When the chosen language has no title, the icon is still picked from the section's base
    // title, although the heading then reads "Untitled". With "Opcje" as base title that gives
    // "trending_up".
    const QString icon = getSectionIcon(title ? *title : section.title.value_or(QString()));
    auto *body = new QWidget;
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    // A positive answer also means that imageUrl holds a value, which the next line dereferences.
    // It trims the text again, because the check trims only its own copy.
    if (isValidHttpUrl(section.imageUrl)) {
        auto *picture = new AnalysisSectionImage(section.imageUrl->trimmed(), body);
        picture->setMaximumWidth(kTextWidth);
        l->addWidget(picture);
    }
    l->addWidget(buildMarkdown(*content));
    QWidget *block = buildSection(icon, title ? *title : kUntitled.of(S::of(this).isPolish()), body);
    block->setObjectName(QStringLiteral("section_block"));
    return block;
}

// The view is returned without a parent, so the caller has to put it into a layout or a block that
// takes ownership.
QWidget *TraderAnalysisDetailScreen::buildMarkdown(const QString &text) {
    auto *view = new MarkdownView;
    view->setMaximumTextWidth(kTextWidth);
    view->setMarkdown(text);
    return view;
}

void TraderAnalysisDetailScreen::buildToc() {
    // Empties the column first. The spacing and the stretch are layout items without a widget,
    // hence the test; widgets are deleted only when control is back in the event loop.
    while (QLayoutItem *item = _tocLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _tocItems.clear();
    // The contents appear only when there are sections; an introduction alone does not bring them
    // up.
    _toc->setVisible(!_sections.isEmpty());
    if (_sections.isEmpty())
        return;
    auto *heading =
        plain(QStringLiteral("CONTENTS"),
              QStringLiteral("color: @deskTextGrey; font-size: 11px; font-weight: 700; letter-spacing: 1px;"), _toc,
              "toc_heading");
    _tocLayout->addWidget(heading);
    _tocLayout->addSpacing(8);
    const auto add = [this](const QString &label, QWidget *target) {
        // Taken before the append, so it equals the position of the new item. The click passes
        // this index to activateTocItem(), which means items must be added to the list and the
        // layout in the same order.
        const int index = int(_tocItems.size());
        _tocItems.append({label, target});
        _tocLayout->addWidget(new TocLink(
            label, target != nullptr, [this, index] { activateTocItem(index); }, _toc));
    };
    if (_introduction)
        add(kIntroduction.of(S::of(this).isPolish()), _introduction);
    for (qsizetype i = 0; i < _sections.size(); ++i) {
        const TraderAnalysisSection &s = _sections.at(i);
        // In English a missing or empty English title falls back to the base title, so the item
        // still has a name. With no base title either, the third section is called "Section 3"; a
        // base title that exists but is empty stays empty.
        std::optional<QString> label =
            _languageCode == QLatin1String("en") && s.titleEn && !s.titleEn->isEmpty() ? s.titleEn : s.title;
        add(label ? *label : QStringLiteral("Section %1").arg(i + 1), _sectionAnchors.value(i));
    }
    _tocLayout->addStretch();
}

void TraderAnalysisDetailScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange) {
        // The page is drawn again in the other language; nothing is loaded again.
        _languageCode = LocaleProvider::effectiveLanguageCode(this);
        // The event can arrive before buildLayout() has made the widgets that rebuild() writes to.
        if (_body)
            rebuild();
    }
    QWidget::changeEvent(event);
}

std::optional<TraderAnalysisDetailScreen::CloseBanner> TraderAnalysisDetailScreen::closeBanner(const TraderAnalysis &a,
                                                                                               bool polish) {
    // Both values are needed, since the banner prints the outcome together with its time. Any
    // status other than the two tested below, an empty one included, gives the cancelled banner.
    if (!a.closeStatus || !a.closedAt)
        return std::nullopt;
    if (*a.closeStatus == QLatin1String("fulfilled"))
        return CloseBanner{kFulfilled.of(polish), OrvantaTheme::secondary, QStringLiteral("check_circle")};
    if (*a.closeStatus == QLatin1String("failed"))
        return CloseBanner{kFailed.of(polish), OrvantaTheme::tertiary, QStringLiteral("warning")};
    return CloseBanner{kCancelled.of(polish), OrvantaTheme::textDisabled, QStringLiteral("cancel")};
}

// The first matching group wins, so the order of the tests matters: "Options summary" gives
// "trending_up" because options are tested before summaries, and "Technical analysis" gives
// "analytics". A title that matches nothing, or an empty one, gives "article".
QString TraderAnalysisDetailScreen::getSectionIcon(const QString &title) {
    const QString t = title.toLower();
    // Matches parts of words, so "intro" also covers "Introduction". The title is in lower case by
    // now, so the words listed must be too.
    const auto has = [&t](std::initializer_list<const char *> words) {
        for (const char *w : words)
            if (t.contains(QLatin1String(w)))
                return true;
        return false;
    };
    if (has({"wprowadzenie", "intro"}))
        return QStringLiteral("description");
    if (has({"opcje", "options"}))
        return QStringLiteral("trending_up");
    if (has({"futures"}))
        return QStringLiteral("timeline");
    if (has({"cfd"}))
        return QStringLiteral("show_chart");
    if (has({"podsumowanie", "summary"}))
        return QStringLiteral("summarize");
    if (has({"analiza", "analysis"}))
        return QStringLiteral("analytics");
    if (has({"techniczna", "technical"}))
        return QStringLiteral("speed");
    if (has({"fundamentalna", "fundamental"}))
        return QStringLiteral("assessment");
    return QStringLiteral("article");
}

bool TraderAnalysisDetailScreen::isValidHttpUrl(const std::optional<QString> &text) {
    if (!text)
        return false;
    // Strict mode refuses malformed text instead of repairing it. Spaces around the address are
    // removed first, so they alone do not make it fail.
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}
