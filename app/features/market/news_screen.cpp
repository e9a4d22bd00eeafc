#include "features/market/news_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/auth/account_form.h"
#include "features/market/market_widgets.h"
#include "features/market/news_expandable_tile.h"
#include "features/market/newsroom_service.h"

#include "core/detached.h"
#include "core/log.h"
#include "core/stream.h"
#include "l10n/s.h"
#include "notifications/newsroom_notifications_service.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/cache_service.h"
#include "services/read_status_service.h"
#include "supabase/backend_error.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/gates/gate_scaffold.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"
#include "widgets/refresh_scroll_area.h"
#include "widgets/skeleton_loader.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 820;
constexpr int kTileGap = 14;

// The screen's texts, Polish and English; the guest prompt's come from the string tables.
const BilingualText kTitle{"Aktualności", "News"};
const BilingualText kEnable{"Włącz powiadomienia", "Enable notifications"};
const BilingualText kDisable{"Wyłącz powiadomienia", "Disable notifications"};
const BilingualText kSaveFailed{"Błąd zapisywania ustawienia", "Error saving setting"};
const BilingualText kNoNews{"Brak newsów.", "No news available."};
const BilingualText kGuestMessage{
    "Newsroom jest dostępny po zalogowaniu. Zaloguj się lub utwórz konto, aby przejść dalej.",
    "Newsroom is available after logging in. Log in or create an account to continue."};

bool sameItem(const NewsEvent &a, const NewsEvent &b) {
    return a.title == b.title && a.publishedAt == b.publishedAt;
}

} // namespace

NewsScreen::NewsScreen(QWidget *parent) : QWidget(parent), _readSvc(ReadStatusService::instance()) {
    setObjectName(QStringLiteral("news_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#news_screen { background: @shellBackground; }")));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    _views = new QStackedWidget(this);
    page->addWidget(_views);
    buildMemberView();
    buildLoginPrompt();

    // Every change of the read marks only redraws the tiles.
    _readSubscription = _readSvc.stream().listen([this](const QStringList &) {
        for (NewsExpandableTile *tile : std::as_const(_tiles))
            tile->refresh();
    });
    connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _onScroll(); });
    retranslate();
    runDetached(_loadNotificationSetting());
}

NewsScreen::~NewsScreen() {
    _readSubscription.cancel();
}

void NewsScreen::buildMemberView() {
    auto *member = new QWidget(_views);
    auto *column = new QVBoxLayout(member);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *actions = new QWidget(member);
    auto *actionsRow = new QHBoxLayout(actions);
    actionsRow->setContentsMargins(0, 0, 0, 0);
    _settingRing = new ProgressRing(18, actions);
    actionsRow->addWidget(_settingRing);
    _muteButton = market_widgets::iconButton(QStringLiteral("notifications"), actions, "news_mute");
    connect(_muteButton, &QToolButton::clicked, this, [this] { runDetached(_toggleNotificationSetting()); });
    actionsRow->addWidget(_muteButton);
    _header = new PremiumScreenHeader(
        QString(), member, Icons::icon(QStringLiteral("newspaper"), OrvantaTheme::appBarAccent), nullptr, {actions});
    column->addWidget(_header);
    column->addWidget(market_widgets::hairline(member));

    _feed = new QStackedWidget(member);
    _skeleton = new RefreshScrollArea(_feed);
    _skeleton->setObjectName(QStringLiteral("news_skeleton"));
    const auto placeholders = market_widgets::fillCentredScroll(_skeleton, kColumnWidth, 16, 16, 16, 16);
    placeholders.layout->setSpacing(kTileGap);
    for (int i = 0; i < 5; ++i)
        placeholders.layout->addWidget(new SkeletonCard(placeholders.column));
    // Ignored while the load runs, like every fetch while one is under way.
    connect(_skeleton, &RefreshScrollArea::refreshRequested, this, [this] { runDetached(fetchNews(true)); });
    _feed->addWidget(_skeleton);

    _empty = market_widgets::plainLabel(QString(), QStringLiteral("color: @deskTextGrey; font-size: 15px;"), _feed,
                                        "news_empty");
    _empty->setAlignment(Qt::AlignCenter);
    _feed->addWidget(_empty);

    _scroll = new QScrollArea(_feed);
    _scroll->setObjectName(QStringLiteral("news_scroll"));
    const auto list = market_widgets::fillCentredScroll(_scroll, kColumnWidth, 16, 16, 16, 24);
    _listLayout = list.layout;
    _listLayout->setSpacing(kTileGap);
    _loadingRow = new QWidget(list.column);
    _loadingRow->setObjectName(QStringLiteral("news_loading_row"));
    auto *ringRow = new QHBoxLayout(_loadingRow);
    ringRow->setContentsMargins(0, 8, 0, 8);
    ringRow->addWidget(new ProgressRing(24, _loadingRow), 0, Qt::AlignCenter);
    _listLayout->addWidget(_loadingRow);
    _feed->addWidget(_scroll);
    column->addWidget(_feed, 1);
    _views->addWidget(member);
}

void NewsScreen::buildLoginPrompt() {
    GateScaffold::Content content;
    content.illustration = account_form::iconBadge(QStringLiteral("lock"), OrvantaTheme::primary, nullptr, 88);
    content.primaryAction = [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushNamed(QStringLiteral("/profile-gate"));
    };
    content.secondaryAction = [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
    };
    _gate = new GateScaffold(std::move(content), _views);
    _gate->setObjectName(QStringLiteral("news_login_prompt"));
    _views->addWidget(_gate);
}

// State ----------------------------------------------------------------------------------------

NewsScreen::Feed NewsScreen::feed() const {
    switch (_feed->currentIndex()) {
    case 0:
        return Feed::skeleton;
    case 1:
        return Feed::empty;
    default:
        return Feed::list;
    }
}

bool NewsScreen::showsLoginPrompt() const {
    return _views->currentWidget() == _gate;
}

bool NewsScreen::showsLoadingRow() const {
    return feed() == Feed::list && !_loadingRow->isHidden();
}

QScrollArea *NewsScreen::scrollArea() const {
    return _scroll;
}

void NewsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    if (auto *auth = Provider::maybeOf<AuthProvider>(this))
        auth->addListener([this] { render(); }, this);
    didChangeDependencies();
}

void NewsScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        retranslate();
        if (_started)
            didChangeDependencies();
    }
}

void NewsScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    loadOnWhileShort(); // a taller window may leave the list unable to scroll
}

void NewsScreen::didChangeDependencies() {
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    if (language == _languageCode && !_news.isEmpty())
        return;
    _languageCode = language;
    // A page still on its way belongs to the old language: the new generation drops it, so the
    // reload need not wait for it.
    ++_generation;
    _loading = false;
    _offset = 0;
    _hasMore = true;
    _news.clear();
    replaceTiles();
    runDetached(fetchNews(true));
}

// Loading --------------------------------------------------------------------------------------

QCoro::Task<> NewsScreen::fetchNews(bool force) {
    if (_loading || !_hasMore)
        co_return;
    QPointer<NewsScreen> self(this);
    _loading = true;
    render();
    const quint64 generation = _generation;
    const QString language = _languageCode;
    const int offset = _offset;
    if (offset == 0 && !force && showCachedFirstPage(language)) {
        // The read behind the cached page counts as the page in flight, so that a scroll
        // meanwhile does not ask for the same page.
        _loading = true;
        render();
        const PageResult background = co_await _fetchNewsFromNetwork(generation, language, _offset);
        if (self && background == PageResult::failed && generation == _generation) {
            _loading = false;
            _hasMore = false;
            render();
        }
        co_return;
    }
    const PageResult result = co_await _fetchNewsFromNetwork(generation, language, offset);
    if (!self || result != PageResult::failed || generation != _generation)
        co_return;
    if (offset == 0 && showCachedFirstPage(language)) {
        Log::print(QStringLiteral("✅ [NEWS] Using cached data as fallback"));
        co_return;
    }
    // A failed page ends the feed, as an empty one would, until the next first-page load.
    _loading = false;
    _hasMore = false;
    render();
}

bool NewsScreen::showCachedFirstPage(const QString &language) {
    const auto cached = CacheService::getCachedNewsFirstPage(language);
    if (!cached || cached->isEmpty())
        return false;
    QList<NewsEvent> items;
    for (const QJsonObject &row : *cached) {
        try {
            items.append(NewsEvent::fromJson(row));
        } catch (const std::exception &) {
            // a damaged cached item is left out
        }
    }
    if (items.isEmpty())
        return false;
    Log::print(QStringLiteral("✅ [NEWS] Using cached first page (%1 news)").arg(items.size()));
    showFirstPage(items);
    _loading = false;
    _offset = pageSize;
    _hasMore = items.size() >= pageSize;
    render();
    return true;
}

QCoro::Task<NewsScreen::PageResult> NewsScreen::_fetchNewsFromNetwork(quint64 generation, QString language,
                                                                      int offset) {
    QPointer<NewsScreen> self(this);
    std::optional<QList<NewsEvent>> page;
    try {
        page = co_await NewsroomService::fetchNewsEvents(language, pageSize, offset);
    } catch (const supabase::BackendError &) {
    }
    if (!self || generation != _generation)
        co_return PageResult::stale; // closed, or the language changed meanwhile: never shown, never cached
    if (!page) {
        Log::print(QStringLiteral("❌ [NEWS] Error fetching news: the back end did not answer with a page"));
        co_return PageResult::failed;
    }
    if (offset == 0 && !page->isEmpty()) {
        CacheService::Rows rows;
        for (const NewsEvent &item : *page)
            rows.append(item.toJson());
        CacheService::cacheNewsFirstPage(rows, language);
    }
    if (offset == 0)
        showFirstPage(*page);
    else
        appendPage(*page);
    _loading = false;
    _offset = offset + pageSize;
    _hasMore = page->size() >= pageSize;
    render();
    QTimer::singleShot(0, this, [this] { loadOnWhileShort(); });
    co_return PageResult::applied;
}

void NewsScreen::showFirstPage(const QList<NewsEvent> &items) {
    _news = items;
    replaceTiles();
}

void NewsScreen::appendPage(const QList<NewsEvent> &items) {
    const qsizetype from = _news.size();
    for (const NewsEvent &item : items) {
        const bool shown =
            std::any_of(_news.cbegin(), _news.cend(), [&item](const NewsEvent &e) { return sameItem(e, item); });
        if (!shown)
            _news.append(item);
    }
    addTiles(from);
}

void NewsScreen::_onScroll() {
    const QScrollBar *bar = _scroll->verticalScrollBar();
    if (bar->value() >= bar->maximum() - loadMoreWithinPx && !_loading && _hasMore)
        runDetached(fetchNews(false));
}

void NewsScreen::loadOnWhileShort() {
    if (_loading || !_hasMore || _news.isEmpty() || !isVisible() || feed() != Feed::list)
        return;
    // The list's size settles once its layout has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (_scroll->verticalScrollBar()->maximum() > 0)
        return;
    runDetached(fetchNews(false));
}

// Mute setting ---------------------------------------------------------------------------------

QCoro::Task<> NewsScreen::_loadNotificationSetting() {
    QPointer<NewsScreen> self(this);
    const bool muted = co_await NewsroomNotificationsService::getMuteSetting();
    if (!self)
        co_return;
    _muted = muted;
    _settingLoading = false;
    renderHeader();
}

QCoro::Task<> NewsScreen::_toggleNotificationSetting() {
    QPointer<NewsScreen> self(this);
    const bool previous = _muted;
    _muted = !previous;
    renderHeader();
    std::exception_ptr failure;
    try {
        co_await NewsroomNotificationsService::updateMuteSetting(!previous);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    _muted = previous;
    renderHeader();
    SnackBar::showError(this,
                        kSaveFailed.of(S::of(this).isPolish()) + QStringLiteral(": ") + streamErrorMessage(failure));
}

// Rendering ------------------------------------------------------------------------------------

void NewsScreen::render() {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    const bool signedIn = auth && auth->currentSession().has_value();
    _views->setCurrentIndex(signedIn ? 0 : 1);
    if (_news.isEmpty())
        _feed->setCurrentIndex(_loading ? 0 : 1);
    else
        _feed->setCurrentIndex(2);
    _loadingRow->setVisible(_hasMore);
    renderHeader();
}

void NewsScreen::renderHeader() {
    const bool polish = S::of(this).isPolish();
    _settingRing->setVisible(_settingLoading);
    _muteButton->setVisible(!_settingLoading);
    _muteButton->setIcon(_muted ? Icons::icon(QStringLiteral("notifications_off"), OrvantaTheme::deskTextGrey)
                                : Icons::icon(QStringLiteral("notifications"), OrvantaTheme::deskTextBright));
    _muteButton->setToolTip((_muted ? kEnable : kDisable).of(polish));
}

void NewsScreen::replaceTiles() {
    for (NewsExpandableTile *tile : std::as_const(_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    addTiles(0);
    render();
}

void NewsScreen::addTiles(qsizetype from) {
    QWidget *column = _loadingRow->parentWidget();
    for (qsizetype i = from; i < _news.size(); ++i) {
        const QString title = _news.at(i).title;
        auto *tile = new NewsExpandableTile(
            _news.at(i), _readSvc, [this, title] { _readSvc.markRead(title); },
            [this, title] { _readSvc.toggle(title); }, column);
        // Before the loading row, which stays last.
        _listLayout->insertWidget(_listLayout->count() - 1, tile);
        _tiles.append(tile);
    }
}

void NewsScreen::retranslate() {
    const S &s = S::of(this);
    _header->setTitle(kTitle.of(s.isPolish()));
    _empty->setText(kNoNews.of(s.isPolish()));
    _gate->setTexts(s.logInToContinue(), kGuestMessage.of(s.isPolish()), s.logIn(), s.cancel());
    renderHeader();
}
