#include "features/market/macro_event_detail_screen.h"

#include "features/market/fear_greed.h"
#include "features/market/json_text.h"
#include "features/market/macro_calendar_service.h"
#include "features/market/macro_event_card.h"
#include "features/market/macro_sentiment_inline_card.h"
#include "features/market/market_widgets.h"
#include "features/market/related_instruments_section.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "l10n/s.h"
#include "providers/locale_provider.h"
#include "services/timezone_service.h"
#include "supabase/realtime_channel.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/neo_card.h"
#include "ui/orvanta_theme.h"
#include "ui/scenario_card.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

const QString kEmDash = QStringLiteral("—");
constexpr int kColumnWidth = 800;

QLabel *plain(const QString &text, const QString &css, QWidget *parent, const char *name = nullptr) {
    QLabel *label = market_widgets::plainLabel(text, css, parent, name);
    label->setWordWrap(true);
    return label;
}

using market_widgets::hairline;
using market_widgets::iconButton;

QWidget *chip(const QString &text, const QColor &colour, QWidget *parent, const char *name) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px;"
                                        " padding: 3px 10px; font-size: 13px; font-weight: 700;")
                             .arg(OrvantaTheme::hex(colour), OrvantaTheme::rgba(colour, 0.12),
                                  OrvantaTheme::rgba(colour, 0.5)));
    return label;
}

QString headingCss() {
    return QStringLiteral("color: @deskTextBright; font-size: 16px; font-weight: 700;");
}

bool contains(const QString &text, std::initializer_list<const char *> words) {
    for (const char *word : words)
        if (text.contains(QString::fromUtf8(word)))
            return true;
    return false;
}

} // namespace

MacroEventDetailScreen::MacroEventDetailScreen(const MacroEvent &event, QWidget *parent)
    : QWidget(parent), _event(event) {
    setObjectName(QStringLiteral("macro_event_detail_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QWidget#macro_event_detail_screen { background: @shellBackground; }")));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 10, 12, 10);
    barLayout->setSpacing(10);
    auto *back = iconButton(QStringLiteral("arrow_back"), bar, "detail_back");
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    });
    barLayout->addWidget(back);
    auto *icon = new QLabel(bar);
    icon->setPixmap(Icons::pixmap(QStringLiteral("event"), 22, OrvantaTheme::deskAccent));
    barLayout->addWidget(icon);
    _titleLabel = new QLabel(bar);
    _titleLabel->setObjectName(QStringLiteral("detail_title"));
    _titleLabel->setTextFormat(Qt::PlainText);
    _titleLabel->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("color: @deskTextBright; font-size: 17px; font-weight: 700;")));
    _titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(_titleLabel, 1);
    auto *refresh = iconButton(QStringLiteral("refresh"), bar, "detail_refresh");
    connect(refresh, &QToolButton::clicked, this, [this] { runDetached(_reloadEvent()); });
    barLayout->addWidget(refresh);
    page->addWidget(bar);
    page->addWidget(hairline(this));

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("detail_scroll"));
    const auto body = market_widgets::fillCentredScroll(scroll, kColumnWidth, 16, 16, 16, 24);
    _column = body.column;
    _columnLayout = body.layout;
    _columnLayout->setSpacing(16);
    page->addWidget(scroll, 1);

    Log::print(QStringLiteral("🔎 [DETAIL] ai_post_publication is ") +
               (_event.aiPostPublicationSimple ? QStringLiteral("PRESENT") : QStringLiteral("NULL")));
    runDetached(_loadSentimentData());
    _subscribeDetail();
    didChangeDependencies();
}

MacroEventDetailScreen::~MacroEventDetailScreen() {
    if (_channel && supabase::SupabaseClient::isInitialized())
        runDetached(supabase::SupabaseClient::instance().removeChannel(_channel));
}

// ---- rules -------------------------------------------------------------------------------------

QString MacroEventDetailScreen::_fmt(const std::optional<QString> &value) {
    if (!value)
        return kEmDash;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed == QLatin1String("--") ||
        trimmed.compare(QLatin1String("EMPTY"), Qt::CaseInsensitive) == 0)
        return kEmDash;
    return trimmed;
}

MacroEventDetailScreen::AiArea MacroEventDetailScreen::chooseAiArea(bool loading, bool hasAnalysis, bool hasRaw) {
    if (loading)
        return AiArea::skeleton;
    if (hasAnalysis)
        return AiArea::panel;
    return hasRaw ? AiArea::error : AiArea::none;
}

bool MacroEventDetailScreen::_hasAnyNumbers(const NumbersData &numbers) {
    return numbers.previous != kEmDash || numbers.forecast != kEmDash || numbers.actual != kEmDash;
}

QColor MacroEventDetailScreen::neutralColor() {
    return OrvantaTheme::textLabel;
}

QColor MacroEventDetailScreen::actualColor(const QString &eventName, const QString &shownActual,
                                           const std::optional<QString> &analysisForecast) {
    if (shownActual == kEmDash || !analysisForecast || *analysisForecast == kEmDash)
        return neutralColor();
    const auto actual = MacroEventCard::numberOf(shownActual);
    const auto forecast = MacroEventCard::numberOf(*analysisForecast);
    // "unemployment" passes too: it contains "employment".
    if (!actual || !forecast ||
        !contains(eventName.toLower(), {"gdp", "zatrudnienie", "employment", "pmi", "retail sales"}))
        return neutralColor();
    if (*actual > *forecast)
        return OrvantaTheme::signalGreen;
    if (*actual < *forecast)
        return OrvantaTheme::signalRed;
    return OrvantaTheme::tertiary;
}

MacroEventDetailScreen::WatchIcon MacroEventDetailScreen::_getWatchlistIcon(const QString &item) {
    const QString lower = item.toLower();
    if (contains(lower, {"dxy", "dolar"}))
        return {QStringLiteral("trending_up"), OrvantaTheme::signalGreen};
    if (contains(lower, {"ust", "rentowność", "obligacje"}))
        return {QStringLiteral("attach_money"), OrvantaTheme::tertiary};
    if (contains(lower, {"surowce", "ropa", "złoto", "miedź"}))
        return {QStringLiteral("local_gas_station"), OrvantaTheme::orange};
    if (contains(lower, {"zmienność", "volatility"}))
        return {QStringLiteral("speed"), OrvantaTheme::signalRed};
    return {QStringLiteral("check_circle"), OrvantaTheme::signalGreen};
}

bool MacroEventDetailScreen::showsNumbers() const {
    return _analysis && _analysis->numbers && _hasAnyNumbers(*_analysis->numbers);
}

bool MacroEventDetailScreen::showsPostPublication() const {
    const QString actual = _event.actual.value_or(QString()).trimmed();
    const QString text = _event.getAiPostPublication(_language).value_or(QString()).trimmed();
    return !actual.isEmpty() && actual != QLatin1String("-") && !text.isEmpty();
}

QString MacroEventDetailScreen::headerTime() const {
    // The card shows the user's time, so the header does too.
    const QDateTime shown = TimezoneService::fromPolishTimezoneToUserTimezone(_event.eventTime);
    return shown.isValid() ? shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : kEmDash;
}

QString MacroEventDetailScreen::title() const {
    return _event.eventName && !_event.eventName->isEmpty() ? *_event.eventName : QStringLiteral("-");
}

// ---- data --------------------------------------------------------------------------------------

void MacroEventDetailScreen::didChangeDependencies() {
    // Parsed when the page opens and when the language changes, never on other changes.
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    if (language != _language || _isLoading) {
        _language = language;
        _parseAiData();
    } else if (S::of(this).isPolish() != _builtPolish) {
        rebuild();
    }
}

void MacroEventDetailScreen::_parseAiData() {
    std::optional<QString> text = _event.getAiExplanationJson(_language);
    const bool fromDocument = text.has_value();
    if (!text)
        text = _event.aiResponse;
    Log::print(QStringLiteral("RAW ai_explanation (lang=") + _language + QStringLiteral("): ") +
               text.value_or(QStringLiteral("null")).left(50) + QStringLiteral("..."));
    Log::print(QStringLiteral("Using raw JSON: ") + (fromDocument ? QStringLiteral("yes") : QStringLiteral("no")));
    if (text && !text->trimmed().isEmpty()) {
        _rawText = *text;
        _analysis = AiMacroAnalysis::tryParse(*text);
        _isLoading = false;
        Log::print(_analysis ? QString(QStringLiteral("✅ AI analysis parsed successfully (lang=") + _language + u')')
                             : QStringLiteral("❌ Failed to parse AI analysis"));
    } else {
        _analysis.reset();
        _rawText.reset();
        _isLoading = false;
        Log::print(QStringLiteral("ℹ️ No AI data available"));
    }
    rebuild();
}

void MacroEventDetailScreen::_subscribeDetail() {
    if (!supabase::SupabaseClient::isInitialized())
        return;
    auto &client = supabase::SupabaseClient::instance();
    const QPointer<MacroEventDetailScreen> self(this);
    _channel = client.channel(channelName());
    _channel
        ->onPostgresChanges(supabase::PostgresChangeEvent::Update, QStringLiteral("public"),
                            QStringLiteral("macro_news"), QStringLiteral("id=eq.") + _event.id,
                            [self](const supabase::PostgresChangePayload &payload) {
                                if (self)
                                    self->applyRowUpdate(payload.newRecord);
                            })
        .subscribe();
}

void MacroEventDetailScreen::applyRowUpdate(const QJsonObject &row) {
    if (row.isEmpty())
        return;
    const QJsonValue actual = row.value(QStringLiteral("actual"));
    const QJsonValue post = row.value(QStringLiteral("ai_post_publication"));
    const auto present = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    if (present(actual) && !actual.isString())
        return;
    // The AI document is jsonb (a text, an object or a list), read as the record reader reads it.
    const std::optional<QString> simple = MacroEvent::coerceAiPostPublication(post);
    _event = _event.copyWith(actual.isString() ? std::optional(actual.toString()) : std::nullopt, simple);
    if (simple)
        _event.aiPostPublication = post.isString() ? post.toString() : json_text::encode(post);
    rebuild();
}

QCoro::Task<> MacroEventDetailScreen::_reloadEvent() {
    const QPointer<MacroEventDetailScreen> self(this);
    const QString id = _event.id;
    try {
        const std::optional<MacroEvent> fresh = co_await MacroCalendarService::getEventById(id);
        if (!self)
            co_return;
        if (!fresh) {
            self->showSnack(S::of(self).noNewData());
            co_return;
        }
        self->_event = *fresh;
        self->rebuild();
        self->showSnack(S::of(self).eventDataUpdated());
    } catch (...) {
        if (self)
            self->showSnack(S::of(self).refreshFailed());
    }
}

QCoro::Task<> MacroEventDetailScreen::_loadSentimentData() {
    const QPointer<MacroEventDetailScreen> self(this);
    std::exception_ptr failure;
    try {
        const std::optional<MarketSentiment> reading = co_await MarketSentimentCacheService::getLatest();
        if (!self)
            co_return;
        if (reading) {
            self->_sentimentValue = reading->currentValue;
            self->_sentimentLabel = reading->sentiment;
            self->_sentimentLastUpdate = reading->lastUpdated;
        } else {
            self->_sentimentValue.reset();
            self->_sentimentLabel.reset();
            self->_sentimentLastUpdate.reset();
        }
        self->rebuild();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    Log::print(QStringLiteral("❌ [MACRO_DETAIL] Error loading sentiment data: ") + streamErrorMessage(failure));
}

void MacroEventDetailScreen::showSnack(const QString &text) {
    if (!isVisible())
        return;
    SnackBarOptions options;
    options.durationMs = 1000;
    SnackBar::show(this, text, options);
}

void MacroEventDetailScreen::selectTab(int tab) {
    if (tab == _selectedTab || (tab != 0 && tab != 1))
        return;
    _selectedTab = tab;
    rebuild();
    if (!_tabContent)
        return;
    // The new tab fades in and slides from a tenth of its width on the right.
    auto *fade = new QGraphicsOpacityEffect(_tabContent);
    _tabContent->setGraphicsEffect(fade);
    auto *animation = new QVariantAnimation(_tabContent);
    animation->setDuration(300);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    const QPointer<QWidget> content(_tabContent);
    connect(animation, &QVariantAnimation::valueChanged, _tabContent, [content, fade](const QVariant &value) {
        const double t = value.toDouble();
        fade->setOpacity(t);
        if (content && content->layout())
            content->layout()->setContentsMargins(int(content->width() * 0.1 * (1 - t)), 0, 0, 0);
    });
    connect(animation, &QVariantAnimation::finished, _tabContent, [content] {
        if (content)
            content->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- building ----------------------------------------------------------------------------------

void MacroEventDetailScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        didChangeDependencies();
}

void MacroEventDetailScreen::rebuild() {
    const S &s = S::of(this);
    _builtPolish = s.isPolish();
    _titleLabel->setText(title());
    while (QLayoutItem *item = _columnLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    _tabContent = nullptr;
    _columnLayout->addWidget(_buildEventHeader());
    if (showsNumbers())
        _columnLayout->addWidget(_buildAiNumbersSection());
    if (showsPostPublication())
        _columnLayout->addWidget(_buildPostPublicationCard(*_event.getAiPostPublication(_language)));
    switch (aiArea()) {
    case AiArea::skeleton:
        _columnLayout->addWidget(_buildAiSkeleton());
        break;
    case AiArea::panel:
        _columnLayout->addWidget(_buildAiPanel());
        break;
    case AiArea::error:
        _columnLayout->addWidget(_buildAiErrorCard());
        break;
    case AiArea::none:
        break;
    }
    _columnLayout->addWidget(new RelatedInstrumentsSection(_event.currency, QMargins(16, 12, 16, 12), _column));
    _columnLayout->addWidget(new NeoSectionHeader(s.marketSentiment(), _column));
    auto *sentiment = new MacroSentimentInlineCard(_sentimentValue, _sentimentLabel, _sentimentLastUpdate);
    sentiment->setObjectName(QStringLiteral("detail_sentiment"));
    _columnLayout->addWidget(new NeoCard(sentiment, NeoAccent::none, false, _column));
    _columnLayout->addStretch();
}

QWidget *MacroEventDetailScreen::_buildEventHeader() {
    const QString impact = _event.impact.toUpper();
    const NeoAccent accent = impact == QLatin1String("HIGH")     ? NeoAccent::red
                             : impact == QLatin1String("MEDIUM") ? NeoAccent::yellow
                                                                 : NeoAccent::green;
    const QColor impactColour = impact == QLatin1String("HIGH")     ? OrvantaTheme::signalRed
                                : impact == QLatin1String("MEDIUM") ? OrvantaTheme::amber
                                                                    : OrvantaTheme::signalGreen;
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(chip(_event.currency, OrvantaTheme::deskAccent, content, "header_currency"));
    chips->addWidget(chip(QStringLiteral("Impact: ") + _event.impact, impactColour, content, "header_impact"));
    chips->addStretch();
    layout->addLayout(chips);
    layout->addWidget(hairline(content));
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(8);
    auto *clock = new QLabel(content);
    clock->setPixmap(Icons::pixmap(QStringLiteral("schedule"), 18, OrvantaTheme::deskTextGrey));
    timeRow->addWidget(clock);
    timeRow->addWidget(plain(headerTime(), QStringLiteral("color: @deskText; font-size: 15px;"), content, "header_time"),
                       1);
    layout->addLayout(timeRow);
    auto *card = new NeoCard(content, accent, false, _column);
    card->setObjectName(QStringLiteral("detail_header"));
    return card;
}

QWidget *MacroEventDetailScreen::_buildAiNumbersSection() {
    const S &s = S::of(this);
    const QString previous = _fmt(_event.previous);
    const QString forecast = _fmt(_event.forecast);
    const QString actual = _fmt(_event.actual);
    Log::print(QStringLiteral("🔍 [DISPLAY from DB] prev:") + previous + QStringLiteral(", fcst:") + forecast +
               QStringLiteral(", act:") + actual);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(plain(s.numericValues(), headingCss(), content));
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    const std::optional<QString> analysisForecast =
        _analysis && _analysis->numbers ? std::optional(_analysis->numbers->forecast) : std::nullopt;
    columns->addWidget(_buildNumberColumn(s.valuePrevious(), previous, neutralColor()), 1);
    columns->addWidget(_buildNumberColumn(s.valueForecast(), forecast, neutralColor()), 1);
    auto *actualColumn =
        _buildNumberColumn(s.valueActual(), actual, actualColor(title(), actual, analysisForecast));
    actualColumn->setObjectName(QStringLiteral("number_actual"));
    columns->addWidget(actualColumn, 1);
    layout->addLayout(columns);
    auto *card = new NeoCard(content, NeoAccent::none, false, _column);
    card->setObjectName(QStringLiteral("detail_numbers"));
    return card;
}

QWidget *MacroEventDetailScreen::_buildNumberColumn(const QString &label, const QString &value,
                                                    const QColor &colour) {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(plain(label, QStringLiteral("color: @deskTextGrey; font-size: 12px;"), column));
    auto *figure = plain(value, QStringLiteral("font-size: 20px; font-weight: 700;"), column, "number_value");
    figure->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(colour.name()));
    figure->setProperty("colour", colour);
    layout->addWidget(figure);
    return column;
}

QWidget *MacroEventDetailScreen::_buildPostPublicationCard(const QString &text) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *icon = new QLabel(content);
    icon->setPixmap(Icons::pixmap(QStringLiteral("insert_chart"), 20, OrvantaTheme::amber));
    head->addWidget(icon);
    head->addWidget(plain(S::of(this).postPublicationAnalysis(),
                          QStringLiteral("color: @amber; font-size: 15px; font-weight: 700;"), content),
                    1);
    layout->addLayout(head);
    layout->addWidget(plain(text.trimmed(), QStringLiteral("color: @textBody; font-size: 14px;"), content,
                            "post_publication_text"));
    auto *card = new NeoCard(content, NeoAccent::orange, false, _column);
    card->setObjectName(QStringLiteral("detail_post_publication"));
    return card;
}

QWidget *MacroEventDetailScreen::_buildAiPanel() {
    const S &s = S::of(this);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto *switcher = new QWidget(content);
    switcher->setObjectName(QStringLiteral("ai_switch"));
    switcher->setAttribute(Qt::WA_StyledBackground);
    switcher->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#ai_switch { background: @deskRaised; border-radius: 12px; }")));
    auto *switchLayout = new QHBoxLayout(switcher);
    switchLayout->setContentsMargins(4, 4, 4, 4);
    switchLayout->setSpacing(4);
    const QString labels[] = {s.aiTabDescription(), s.aiTabScenarios()};
    for (int tab = 0; tab < 2; ++tab) {
        auto *part = new QPushButton(labels[tab], switcher);
        part->setObjectName(tab == 0 ? QStringLiteral("ai_tab_description") : QStringLiteral("ai_tab_scenarios"));
        part->setCursor(Qt::PointingHandCursor);
        part->setFlat(true);
        const bool selected = tab == _selectedTab;
        part->setStyleSheet(OrvantaTheme::css(
            selected ? QStringLiteral("QPushButton { background: @signalOrange; color: @onPrimary; border: none;"
                                      " border-radius: 10px; padding: 8px; font-weight: 700; }")
                     : QStringLiteral("QPushButton { background: transparent; color: @deskText; border: none;"
                                      " border-radius: 10px; padding: 8px; font-weight: 600; }")));
        connect(part, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        switchLayout->addWidget(part, 1);
    }
    layout->addWidget(switcher);
    _tabContent = _selectedTab == 0 ? _buildAiDescriptionTab() : _buildAiScenariosTab();
    _tabContent->setParent(content);
    layout->addWidget(_tabContent);
    auto *card = new NeoCard(content, NeoAccent::orange, false, _column);
    card->setObjectName(QStringLiteral("detail_ai_panel"));
    return card;
}

QWidget *MacroEventDetailScreen::_buildAiDescriptionTab() {
    const S &s = S::of(this);
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("ai_description"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (_analysis && _analysis->about && !_analysis->about->isEmpty()) {
        layout->addWidget(plain(s.aboutTheEvent(), headingCss(), tab));
        layout->addWidget(plain(*_analysis->about, QStringLiteral("color: @textBody; font-size: 14px;"), tab,
                                "ai_about"));
    }
    if (_analysis && !_analysis->watchlist.isEmpty()) {
        layout->addSpacing(6);
        layout->addWidget(plain(s.onTheRadar(), headingCss(), tab));
        for (const QString &item : _analysis->watchlist) {
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            const WatchIcon look = _getWatchlistIcon(item);
            auto *icon = new QLabel(tab);
            icon->setPixmap(Icons::pixmap(look.icon, 18, look.colour));
            row->addWidget(icon, 0, Qt::AlignTop);
            row->addWidget(plain(item, QStringLiteral("color: @deskText; font-size: 14px;"), tab, "watch_item"), 1);
            layout->addLayout(row);
        }
    }
    return tab;
}

QWidget *MacroEventDetailScreen::_buildAiScenariosTab() {
    const S &s = S::of(this);
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("ai_scenarios"));
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    if (!_analysis || !_analysis->scenarios) {
        auto *none = plain(s.noScenarios(), QStringLiteral("color: @deskTextGrey; font-size: 14px;"), tab,
                           "no_scenarios");
        none->setAlignment(Qt::AlignCenter);
        layout->addWidget(none);
        return tab;
    }
    const ScenariosData &scenarios = *_analysis->scenarios;
    const struct {
        const std::optional<ScenarioData> &data;
        QString title;
        ScenarioType type;
    } rows[] = {{scenarios.equalToForecast, s.scenarioEqual(), ScenarioType::equal},
                {scenarios.lowerThanForecast, s.scenarioLower(), ScenarioType::lower},
                {scenarios.higherThanForecast, s.scenarioHigher(), ScenarioType::higher}};
    bool first = true;
    for (const auto &row : rows) {
        if (!row.data)
            continue;
        if (!first)
            layout->addWidget(hairline(tab));
        first = false;
        layout->addWidget(new ScenarioCard(row.title, row.data->summary.value_or(QString()), row.type, tab));
    }
    return tab;
}

QWidget *MacroEventDetailScreen::_buildAiSkeleton() {
    auto *card = new NeoCard(nullptr, NeoAccent::none, true, _column);
    card->setObjectName(QStringLiteral("detail_ai_skeleton"));
    card->setFixedHeight(200);
    return card;
}

QWidget *MacroEventDetailScreen::_buildAiErrorCard() {
    const S &s = S::of(this);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(plain(QStringLiteral("⚠️ ") + s.aiDataFailed(),
                            QStringLiteral("color: @signalRed; font-size: 15px; font-weight: 700;"), content,
                            "ai_error_title"));
    auto *toggle = new QToolButton(content);
    toggle->setObjectName(QStringLiteral("raw_json_toggle"));
    toggle->setText(s.showRawJson());
    toggle->setCheckable(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setStyleSheet(OrvantaTheme::css(QStringLiteral("QToolButton { color: @deskText; font-size: 13px; }")));
    layout->addWidget(toggle);
    auto *raw = new QPlainTextEdit(_rawText.value_or(QString()), content);
    raw->setObjectName(QStringLiteral("raw_json"));
    raw->setReadOnly(true);
    raw->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    raw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    raw->setMinimumHeight(160);
    raw->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPlainTextEdit { background: @shade/0.35; color: @deskText; border: 1px solid @deskBorder;"
        " border-radius: 8px; }")));
    raw->setVisible(false);
    layout->addWidget(raw);
    connect(toggle, &QToolButton::toggled, raw, [toggle, raw](bool open) {
        raw->setVisible(open);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    auto *card = new NeoCard(content, NeoAccent::red, false, _column);
    card->setObjectName(QStringLiteral("detail_ai_error"));
    return card;
}
