/*
 * Shows a fear-and-greed reading as one of three bodies: a spinner, a no-data card, or a gauge
 * with four earlier values and their interpretation. _loadFg asks the cache first and then the
 * network; a result lands in _reading, and setLoading calls render, which drops the old view and
 * builds the next one from _loading and _reading. The labels built here register themselves in
 * _retranslators, so a language change rewrites them in place without a rebuild. Loads are
 * coroutines that may outlast the widget, so the steps that touch it after a wait check a QPointer
 * first.
 */
#include "features/market/market_sentiment_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/market/fg_interpretation_section.h"
#include "features/market/market_widgets.h"
#include "features/market/sentiment_gauge.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "l10n/s.h"
#include "toolkit/overlays.h"
#include "toolkit/page_storage.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"
#include "widgets/scroll_position.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// An upper limit, not a fixed width: in a narrower window the column shrinks with it.
constexpr int kColumnWidth = 800;

// This screen's own texts, Polish and English.
const BilingualText kTitle{"Sentiment Rynkowy", "Market Sentiment"};
// Ends in a space because translated() appends the formatted time straight after it.
const BilingualText kLastUpdate{"Ostatnia aktualizacja: ", "Last update: "};
const BilingualText kOverview{"Przegląd", "Overview"};
// The line breaks belong to the card captions: each takes two lines in both languages, so the
// cards of a row keep the same height.
const BilingualText kPreviousClose{"Poprzednie\nzamknięcie", "Previous\nClose"};
const BilingualText kWeekAgo{"1 tydzień\ntemu", "1 Week\nAgo"};
const BilingualText kMonthAgo{"1 miesiąc\ntemu", "1 Month\nAgo"};
const BilingualText kYearAgo{"1 rok\ntemu", "1 Year\nAgo"};
const BilingualText kNoDataTitle{"Brak danych o sentymencie", "No sentiment data"};
const BilingualText kNoDataLine{"Dane o sentymencie rynkowym nie są obecnie dostępne.",
                                "Market sentiment data is currently unavailable."};
const QColor kUpdateLine{0x8A, 0x97, 0xA3};
const QColor kNoDataGrey{0xA0, 0xA0, 0xA0};

QColor separatorColour() {
    return OrvantaTheme::withAlpha(FGInterpretationSection::accent, 89); // 35 %
}

// The value of an overview card in its band's colour, in a ringed circle with a soft glow.
class BandCircle final : public QWidget {
public:
    static constexpr int diameter = 48;
    // Space on each side for the glow, since a widget cannot paint outside its own rectangle: 48 +
    // 2 * 10 makes a square of 68 pixels.
    static constexpr int glowRoom = 10;

    BandCircle(int value, const QColor &colour, QWidget *parent)
        : QWidget(parent), _text(QString::number(value)), _colour(colour) {
        setObjectName(QStringLiteral("overview_value"));
        // The number is painted and not held by a label, so assistive tools learn it only from
        // this name.
        setAccessibleName(_text);
        setFixedSize(diameter + 2 * glowRoom, diameter + 2 * glowRoom);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(glowRoom, glowRoom, diameter, diameter);
        // The glow goes first, so that the translucent fill, the ring and the number lie on top of
        // it.
        painted_glow::paint(p, circle, diameter / 2.0, GlowLook{OrvantaTheme::withAlpha(_colour, 90), 10});
        p.setBrush(OrvantaTheme::withAlpha(_colour, 51));
        p.setPen(QPen(_colour, 2.5));
        // A pen is centred on its outline, so the ellipse is drawn in by half of the 2.5 pixel
        // stroke; the ring's outer edge then meets the 48-pixel circle exactly.
        p.drawEllipse(circle.adjusted(1.25, 1.25, -1.25, -1.25));
        QFont font = p.font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.setPen(_colour);
        p.drawText(circle, Qt::AlignCenter, _text);
    }

private:
    QString _text;
    QColor _colour;
};

// A band's dot and label in its colour, centred, on one line cut with an ellipsis when narrow.
class BandLine final : public QWidget {
public:
    static constexpr int dot = 6;
    static constexpr int gap = 6;

    BandLine(const QColor &colour, QWidget *parent) : QWidget(parent), _colour(colour) {
        setObjectName(QStringLiteral("overview_band"));
        // Measuring and painting share this one copy of the font, so the size hint and the cut
        // text agree with what is drawn.
        _font = font();
        _font.setPixelSize(11);
        _font.setWeight(QFont::DemiBold);
        setFixedHeight(QFontMetrics(_font).height());
    }
    void setText(const QString &text) {
        _text = text;
        setAccessibleName(text);
        // The size hint depends on the text, so the layout has to ask for it again; the repaint is
        // requested apart from that, as the size may stay the same.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override { return {dot + gap + QFontMetrics(_font).horizontalAdvance(_text), height()}; }
    // Only 6 + 6 + 20 = 32 pixels are insisted on, so a long band name never forces its card
    // wider; paintEvent cuts the text instead.
    QSize minimumSizeHint() const override { return {dot + gap + 20, height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(_font);
        // The dot and the gap are taken off first: a width of 100 leaves 88 for the text. If the
        // text then measures 60, the total is 72 and drawing starts at (100 - 72) / 2 = 14, which
        // centres dot and text as one group.
        const QString shown = metrics.elidedText(_text, Qt::ElideRight, width() - dot - gap);
        const int total = dot + gap + metrics.horizontalAdvance(shown);
        const qreal left = (width() - total) / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(_colour);
        p.drawEllipse(QRectF(left, (height() - dot) / 2.0, dot, dot));
        p.setFont(_font);
        p.setPen(_colour);
        p.drawText(QRectF(left + dot + gap, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QColor _colour;
    QFont _font;
    QString _text;
};

} // namespace

// The calls are wrapped in functions, so nothing is fetched here; each load starts its own call.
MarketSentimentScreen::Sources MarketSentimentScreen::Sources::services() {
    return {[] { return FearGreedService::fetchLatest(); },
            [] {
                return MarketSentimentCacheService::getLatest();
            }};
}

MarketSentimentScreen::MarketSentimentScreen(QWidget *parent) : MarketSentimentScreen(Sources::services(), parent) {}

MarketSentimentScreen::MarketSentimentScreen(Sources sources, QWidget *parent)
    : QWidget(parent), _sources(std::move(sources)) {
    setObjectName(QStringLiteral("market_sentiment_screen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the rule below would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#market_sentiment_screen { background: @screenBackground; }")));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildHeader();
    page->addWidget(_header);

    _bodyHost = new QWidget(this);
    _stack = new QStackedLayout(_bodyHost);
    _spinnerView = new QWidget(_bodyHost);
    auto *spinnerLayout = new QVBoxLayout(_spinnerView);
    auto *spinner = new ProgressRing(32, _spinnerView);
    spinner->setObjectName(QStringLiteral("sentiment_spinner"));
    spinner->setColour(OrvantaTheme::softBlue);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(_spinnerView);
    page->addWidget(_bodyHost, 1);

    // The body fades in once from the opening, whatever it shows by then.
    _fade = new QGraphicsOpacityEffect(_bodyHost);
    _fade->setOpacity(0);
    _bodyHost->setGraphicsEffect(_fade);
    auto *fadeIn = new QPropertyAnimation(_fade, "opacity", this);
    fadeIn->setDuration(fadeMs);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    fadeIn->setEasingCurve(QEasingCurve::InOutCubic);
    connect(fadeIn, &QPropertyAnimation::finished, this, [this] {
        _bodyHost->setGraphicsEffect(nullptr); // nothing left to fade: paint directly again
        // The widget owned the effect and deleted it in the line above, so this pointer must not
        // be used again.
        _fade = nullptr;
    });
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    retranslate();
    // _loading starts out true, so this first call shows the spinner. It needs _stack and
    // _spinnerView, which is why it follows the building of the body.
    render();
    // Comes last because a QCoro task runs at once up to its first real wait, and its first step,
    // setLoading, already uses the refresh button, its ring and the stack.
    runDetached(_loadFg());
}

void MarketSentimentScreen::buildHeader() {
    _refresh = new QToolButton(this);
    _refresh->setObjectName(QStringLiteral("sentiment_refresh"));
    _refresh->setFixedSize(40, 40);
    _refresh->setIconSize(QSize(24, 24));
    _refresh->setAutoRaise(true);
    _refresh->setCursor(Qt::PointingHandCursor);
    _refresh->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                                           "QToolButton:hover { background: %2; }")
                                .arg(OrvantaTheme::textButtonRadius)
                                .arg(OrvantaTheme::rgba(OrvantaTheme::textPrimary, 0.08)));
    // A child of the button that stands in for its icon during a load: setLoading empties the icon
    // and shows the ring, then does the reverse.
    _refreshRing = new ProgressRing(20, _refresh);
    _refreshRing->setColour(OrvantaTheme::softBlue);
    _refreshRing->setGeometry(QRect(QPoint(0, 0), _refreshRing->sizeHint()).translated(6, 6));
    connect(_refresh, &QToolButton::clicked, this, [this] {
        // The click asks for a forced load, which skips the cache and goes straight to the
        // network. The test repeats what setLoading does by disabling the button, so two loads are
        // not started by clicks at once.
        if (!_loading)
            runDetached(_loadFg(true));
    });
    // The title stays empty here; the constructor's call to retranslate() fills it in.
    _header = new PremiumScreenHeader(
        QString(), this, Icons::icon(QStringLiteral("insights"), OrvantaTheme::appBarAccent), nullptr, {_refresh});
}

// ---- loading -----------------------------------------------------------------------------------

QCoro::Task<> MarketSentimentScreen::_loadFg(bool forceRefresh) {
    // A cached value only decides who waits for the network: with one, the fetch goes on detached
    // and this task ends; without one, this task awaits it. Either way the spinner stays until the
    // fetch is over, because finding a cached value neither fills _reading nor ends the loading
    // state.
    QPointer<MarketSentimentScreen> self(this);
    const Sources sources = _sources; // outlives the screen while a step is under way
    setLoading(true);
    std::exception_ptr failure;
    try {
        if (!forceRefresh) {
            // Also warms the shared cache the event detail reads; the screen shows the full reading.
            auto warming = sources.cachedSentiment();
            const std::optional<MarketSentiment> cached = co_await std::move(warming);
            // If the screen went away during the wait, this test fails even with a cached value,
            // and the check after it ends the task before any member is touched.
            if (cached && self) {
                runDetached(self->_loadFgInBackground());
                co_return;
            }
        }
        if (!self)
            co_return;
        // A failed fetch is thrown on from there, so it reaches the catch below with the loading
        // state already cleared.
        co_await self->_loadFgFromNetwork();
        co_return;
    } catch (...) {
        // Carried out of the handler because C++ does not allow co_await inside a catch block, and
        // the cache is awaited again further down.
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [SENTIMENT] Error loading Fear & Greed: ") + streamErrorMessage(failure));
    try {
        // The result is dropped, so nothing read here reaches the screen, and an error is ignored
        // because the first failure is already in the log.
        auto again = sources.cachedSentiment();
        co_await std::move(again);
    } catch (...) {
    }
    if (self)
        self->setLoading(false);
}

QCoro::Task<> MarketSentimentScreen::_loadFgInBackground() {
    // Nobody awaits this task, so a failure ends here in the log and is not passed on. No member
    // is used after the wait, which is why there is no QPointer.
    std::exception_ptr failure;
    try {
        co_await _loadFgFromNetwork();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [SENTIMENT] Error loading Fear & Greed: ") + streamErrorMessage(failure));
}

QCoro::Task<> MarketSentimentScreen::_loadFgFromNetwork() {
    QPointer<MarketSentimentScreen> self(this);
    // Copied into the coroutine, since the member goes away with the screen while the fetch may
    // still be running.
    const auto fetchLatest = _sources.fetchLatest;
    std::optional<FearGreedIndex> result;
    std::exception_ptr failure;
    try {
        auto fetching = fetchLatest();
        result = co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    // An empty answer and a thrown error look alike here, as both leave result empty. With an
    // earlier reading, that one stays and an error message is shown; without one, the screen turns
    // to the no-data card.
    if (self) {
        if (result) {
            self->_reading = result;
        } else if (self->_reading) {
            // Nothing new came: the reading on screen stays, and the screen says so.
            SnackBar::showError(self, kNoDataLine.of(S::of(self).isPolish()));
        }
        // Must follow the change of _reading, because setLoading renders from it at once.
        self->setLoading(false);
    }
    // Thrown on only after the screen is back in order, and also when the screen is gone: the
    // caller logs it, and only locals are used here.
    if (failure)
        std::rethrow_exception(failure);
}

// Keeps the flag, the refresh button and the body in step. It renders on each call, even when the
// flag stays the same, so a refresh drops the current view for the spinner and gets a newly built
// one at the end.
void MarketSentimentScreen::setLoading(bool loading) {
    _loading = loading;
    _refresh->setEnabled(!loading);
    // No icon during a load, or it would show behind the ring; otherwise soft blue at 191 of 255,
    // about 75 % opaque.
    _refresh->setIcon(
        loading ? QIcon()
                : Icons::icon(QStringLiteral("refresh"), OrvantaTheme::withAlpha(OrvantaTheme::softBlue, 191)));
    _refreshRing->setVisible(loading);
    render();
}

// Loading wins over a reading already held, in the same order as the tests in render().
MarketSentimentScreen::Body MarketSentimentScreen::body() const {
    if (_loading)
        return Body::loading;
    return _reading ? Body::sentiment : Body::noData;
}

QString MarketSentimentScreen::title() const {
    return _header->title();
}

// ---- what it shows -----------------------------------------------------------------------------

void MarketSentimentScreen::render() {
    // The functions in this list hold plain pointers to labels of the old view. They must go
    // before that view is deleted, or the next language change would write to dead widgets.
    _retranslators.clear();
    _gauge = nullptr;
    _interpretation = nullptr;
    _scroll = nullptr;
    if (_contentView) {
        // Out of the screen at once, deleted once the current event is over.
        _stack->removeWidget(_contentView);
        _contentView->hide();
        // removeWidget takes the view out of the layout but leaves it a child of _bodyHost, so the
        // parent is cut by hand.
        _contentView->setParent(nullptr);
        _contentView->deleteLater();
        _contentView = nullptr;
    }
    if (_loading) {
        _stack->setCurrentWidget(_spinnerView);
        return;
    }
    // Building fills _retranslators again and, when there is a reading, also _gauge,
    // _interpretation and _scroll, hence the reset at the top.
    _contentView = _reading ? _buildSentimentWidget() : _buildNoDataWidget();
    _stack->addWidget(_contentView);
    // Adding a widget to a stack that is not empty does not bring it to the front, so the spinner
    // would stay visible without this.
    _stack->setCurrentWidget(_contentView);
}

QWidget *MarketSentimentScreen::_buildNoDataWidget() {
    auto *view = new QWidget(_bodyHost);
    view->setObjectName(QStringLiteral("sentiment_no_data"));
    auto *centre = new QVBoxLayout(view);
    centre->setContentsMargins(20, 20, 20, 20);
    auto *card = new QFrame(view);
    card->setObjectName(QStringLiteral("no_data_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#no_data_card { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 16px; }")));
    card->setFixedWidth(460); // room for the line on one row in both languages
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(QStringLiteral("sentiment_neutral"), 64, OrvantaTheme::primary));
    icon->setFixedSize(64, 64);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading = plainLabel(QString(), labelCss(Qt::white, 20, 700), card, QStringLiteral("no_data_title"));
    translated(heading, kNoDataTitle);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto *line = plainLabel(QString(), labelCss(kNoDataGrey, 14), card, QStringLiteral("no_data_line"));
    translated(line, kNoDataLine);
    line->setAlignment(Qt::AlignCenter);
    // The side margins leave about 404 of the 460 pixels for the text; a wider line breaks instead
    // of being cut.
    line->setWordWrap(true);
    column->addWidget(line);
    // Equal stretches above and below the card hold it in the vertical middle.
    centre->addStretch();
    centre->addWidget(card, 0, Qt::AlignHCenter);
    centre->addStretch();
    return view;
}

QWidget *MarketSentimentScreen::_buildSentimentWidget() {
    // Needs a reading: render() comes here only when _reading holds one.
    const FearGreedIndex &reading = *_reading;
    auto *scroll = new QScrollArea(_bodyHost);
    scroll->setObjectName(QStringLiteral("sentiment_scroll"));
    const auto column = market_widgets::fillCentredScroll(scroll, kColumnWidth, 20, 20, 20, 20);
    QVBoxLayout *rows = column.layout;
    rows->setSpacing(16);

    _gauge = new SentimentGauge(reading.currentValue, gaugeSize, false, column.column);
    rows->addWidget(_gauge, 0, Qt::AlignHCenter);

    // Without a time the whole line is left out, clock included.
    if (reading.lastUpdated) {
        auto *line = new QWidget(column.column);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addStretch();
        auto *clock = new QLabel(line);
        clock->setPixmap(Icons::pixmap(QStringLiteral("schedule"), 14, kUpdateLine));
        row->addWidget(clock);
        auto *text = plainLabel(QString(), labelCss(kUpdateLine, 12), line, QStringLiteral("last_update"));
        // Only the words in front change with the language. The time is formatted once and kept as
        // the suffix, as in "Last update: 2025-03-07 09:05 UTC".
        translated(text, kLastUpdate, _fmtUtc(*reading.lastUpdated));
        row->addWidget(text);
        row->addStretch();
        rows->addWidget(line);
    }
    rows->addWidget(market_widgets::fadingLine(separatorColour(), column.column));
    rows->addWidget(_buildOverviewSection(column.column));
    rows->addWidget(market_widgets::fadingLine(separatorColour(), column.column));
    _interpretation = new FGInterpretationSection(column.column);
    rows->addWidget(_interpretation);

    // The scroll position lives on in the page storage: a rebuilt view, or the screen opened
    // again, goes back to it, as far as the page reaches while it is laid out, until the user
    // scrolls or the page is tall enough.
    const auto stored = page_storage::read(scrollKey);
    // A missing value is passed on as nullopt and not as 0, which keeps "nothing stored" apart
    // from "stored at the top".
    const auto pending = returnToScrollPosition(scroll, stored ? std::optional(stored->toInt()) : std::nullopt);
    // While the return is pending, the bar may move only because the page is still being laid out.
    // With 600 stored and a page that reaches 200 so far, writing the 200 would lose the real
    // position.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, [pending](int value) {
        if (!*pending)
            page_storage::write(scrollKey, value);
    });
    _scroll = scroll;
    return scroll;
}

QWidget *MarketSentimentScreen::_buildOverviewSection(QWidget *parent) {
    const FearGreedIndex &reading = *_reading;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("sentiment_overview"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *heading = plainLabel(QString(), OrvantaTheme::textCss(OrvantaTheme::Text::Heading), section,
                               QStringLiteral("overview_heading"));
    translated(heading, kOverview);
    column->addWidget(heading);
    const std::pair<const BilingualText *, int> cards[] = {
        {&kPreviousClose, reading.previousClose},
        {&kWeekAgo, reading.oneWeekAgo},
        {&kMonthAgo, reading.oneMonthAgo},
        {&kYearAgo, reading.oneYearAgo},
    };
    for (int row = 0; row < 2; ++row) {
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        for (int i = 0; i < 2; ++i) {
            // The array runs left to right, then down: row 1, column 0 takes entry 1 * 2 + 0 = 2,
            // the card for a month ago.
            const auto &[label, value] = cards[row * 2 + i];
            // The same stretch for both cards, so they share the row evenly whatever their texts.
            line->addWidget(_buildOverviewCard(*label, value, section), 1);
        }
        column->addLayout(line);
    }
    return section;
}

QWidget *MarketSentimentScreen::_buildOverviewCard(const BilingualText &label, int value, QWidget *parent) {
    // Shown as stored: no clamping here, unlike the gauge.
    const QColor colour = getCategoryColorFromValue(value);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("overview_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#overview_card { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 16px; }")));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 14, 12, 14);
    column->setSpacing(4);
    auto *title = plainLabel(QString(),
                             OrvantaTheme::css(QStringLiteral("color: @textSecondary; font-size: 12px;"
                                                              " background: transparent;")),
                             card, QStringLiteral("overview_label"));
    translated(title, label);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(new BandCircle(value, colour, card), 0, Qt::AlignHCenter);
    auto *band = new BandLine(colour, card);
    band->setText(_sentimentLabelFromValue(value));
    // BandLine is no QLabel, so translated() cannot take it and the card registers its own step.
    // The value is captured, so the label can be worked out again in the new language.
    _retranslators.append([this, band, value] { band->setText(_sentimentLabelFromValue(value)); });
    // Added without an alignment, unlike the circle, so it gets the full inner width of the card
    // and cuts its text only when that is too little.
    column->addWidget(band);
    return card;
}

QString MarketSentimentScreen::_sentimentLabelFromValue(int value) const {
    return categoryLabelLocalized(this, categoryFromValue(value));
}

// Converts before formatting, so a time in another zone is shifted and not merely relabelled:
// 10:05 at +01:00 becomes "09:05 UTC".
QString MarketSentimentScreen::_fmtUtc(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

// The header outlives the views, so its title is set directly and not through the list, which
// render() clears.
void MarketSentimentScreen::retranslate() {
    _header->setTitle(kTitle.of(S::of(this).isPolish()));
    for (const auto &apply : std::as_const(_retranslators))
        apply();
}

void MarketSentimentScreen::translated(QLabel *label, const BilingualText &text, const QString &suffix) {
    // The text is captured by reference and must outlive the label; the constants at the top of
    // the file do. The label is a plain pointer, valid because render() empties the list before it
    // deletes a view. The suffix is a copy.
    const auto apply = [this, label, &text, suffix] {
        label->setText(text.of(S::of(this).isPolish()) + suffix);
    };
    apply();
    _retranslators.append(apply);
}

// Rewrites the texts without rendering, so the view and its scroll position stay; the base class
// still receives the event.
void MarketSentimentScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}
