#include "features/social/social_home_page.h"

#include "features/chat/chat_notifications_modal.h"
#include "features/chat/chat_room_card.h"
#include "features/chat/chat_terms.h"
#include "features/chat/social_constants.h"
#include "features/onboarding/onboarding_targets.h"
#include "features/social/friends_controller.h"
#include "features/social/friends_repository.h"
#include "features/social/profiles_repository.h"
#include "features/social/social_provider.h"
#include "features/traders/mock_trader_repository.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "navigation/main_nav_intent.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "services/online_presence_service.h"
#include "services/total_users_count.h"
#include "services/user_streak_service.h"
#include "supabase/reachability.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/opaque_viewport.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/progress_ring.h"
#include "widgets/server_unreachable_notice.h"
#include "widgets/side_column_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <utility>

using supabase::SupabaseClient;

namespace {

const QString tradingRoomsKey = QStringLiteral("social_trading_rooms");

std::optional<QString> backendUserId() {
    if (!SupabaseClient::isInitialized())
        return std::nullopt;
    const auto user = SupabaseClient::instance().auth().currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    return user->id;
}

int intOf(const QJsonObject &row, const char *key) {
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : 0;
}

// A heading with its icon, and room for something at the right end.
QHBoxLayout *sectionHeading(const QString &icon, const QString &title, QWidget *parent) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(Icons::label(icon, 20, OrvantaTheme::deskAccent, parent));
    row->addWidget(plainLabel(title, labelCss(OrvantaTheme::deskTextBright, 16, 700), parent));
    row->addStretch(1);
    return row;
}

QPushButton *chip(const QString &name, const QString &icon, const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setIcon(Icons::icon(icon, OrvantaTheme::deskText));
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(32);
    button->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: @deskRaised; color: @deskText; border: 1px solid @deskBorder;"
                       " border-radius: 16px; padding: 0 12px; font-size: 13px; font-weight: 600; }"
                       "QPushButton:hover { border-color: @deskAccent; color: @deskTextBright; }")));
    return button;
}

// Cards side by side while the grid is wider than 600 px, else one per row; an odd last card keeps
// its half and leaves the other cell empty.
class CardGrid final : public QWidget {
public:
    CardGrid(const QString &name, QWidget *parent) : QWidget(parent), _grid(new QGridLayout(this)) {
        setObjectName(name);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setHorizontalSpacing(10);
        _grid->setVerticalSpacing(10);
    }

    void addCard(QWidget *card) {
        _cards.append(card);
        arrange();
    }
    int columns() const { return _columns; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        const int wanted = width() > SocialHomePage::twoColumnsAbove ? 2 : 1;
        if (wanted != _columns) {
            _columns = wanted;
            arrange();
        }
    }

private:
    void arrange() {
        for (QWidget *card : std::as_const(_cards))
            _grid->removeWidget(card);
        for (int i = 0; i < _cards.size(); ++i)
            _grid->addWidget(_cards[i], i / _columns, i % _columns);
        _grid->setColumnStretch(0, 1);
        _grid->setColumnStretch(1, _columns == 2 ? 1 : 0);
        setProperty("columns", _columns);
    }

    QGridLayout *_grid;
    QList<QWidget *> _cards;
    int _columns = 1;
};

// A card that calls back on a completed click anywhere on it.
class TapCard final : public QWidget {
public:
    TapCard(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const bool tapped = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tapped && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// The 44 px circle of a trader's initials.
class InitialsCircle final : public QWidget {
public:
    InitialsCircle(QString initials, QColor accent, QWidget *parent)
        : QWidget(parent), _initials(std::move(initials)), _accent(accent) {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(OrvantaTheme::withAlpha(_accent, 128), 1.5));
        p.setBrush(OrvantaTheme::withAlpha(_accent, 38));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QFont font = this->font();
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.setPen(_accent);
        p.drawText(rect(), Qt::AlignCenter, _initials);
    }

private:
    QString _initials;
    QColor _accent;
};

} // namespace

// --- construction -------------------------------------------------------------------------------

SocialHomePage::SocialHomePage(bool openTradingRooms, std::function<void()> onTradingRoomsOpened, QWidget *parent)
    : QWidget(parent)
    , _openTradingRooms(openTradingRooms)
    , _onTradingRoomsOpened(std::move(onTradingRoomsOpened))
    , _traderRepository(std::make_unique<MockTraderRepository>()) {
    setObjectName(QStringLiteral("OrvantaSocialScreen"));
    setProperty("openTradingRooms", openTradingRooms);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(QStringLiteral("QWidget#OrvantaSocialScreen { background: @shellBackground; }")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _scrollAnimation = new QVariantAnimation(this);
    _scrollAnimation->setDuration(scrollMs);
    _scrollAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    _scrollAnimation->setStartValue(0.0);
    _scrollAnimation->setEndValue(1.0);
    // The goal is read at every step: cards that rearrange while the scroll runs move it.
    connect(_scrollAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (const std::optional<int> goal = tradersScrollGoal())
            _mainScroll->verticalScrollBar()->setValue(
                int(std::lround(_scrollStart + (*goal - _scrollStart) * value.toDouble())));
    });
    start();
    rebuild();
}

SocialHomePage::~SocialHomePage() = default;

void SocialHomePage::start() {
    if (SupabaseClient::isInitialized()) {
        SupabaseClient &client = SupabaseClient::instance();
        _socialProvider = std::make_unique<SocialProvider>(client);
        _friendsController = std::make_unique<FriendsController>(std::make_unique<FriendsRepository>(client));
        // Shown nowhere yet; a notification rebuilds nothing the member could see change.
        _socialProvider->addListener([] {}, this);
        _friendsController->addListener([] {}, this);
    }
    const QPointer<SocialHomePage> self(this);
    runDetached(loadTradersForDesktop(self));
    runDetached(loadStreakForDesktop(self));
    // The server answering again reads the ranking it could not read.
    connect(&supabase::Reachability::instance(), &supabase::Reachability::changed, this, [this](bool reachable) {
        if (reachable && _rankingUnreachable && !std::exchange(_loadingRanking, true))
            runDetached(loadStreakForDesktop(QPointer<SocialHomePage>(this)));
    });
    // Process-wide and never stopped here: later openings find it running.
    runDetached(OnlinePresenceService::instance().initialize());
    if (backendUserId()) {
        runDetached([]() -> QCoro::Task<> {
            try {
                ProfilesRepository repository(SupabaseClient::instance());
                co_await repository.ensureProfile();
            } catch (const std::exception &e) {
                Log::print(QStringLiteral("⚠️ [PROFILE] ensure_profile failed: ") + QString::fromUtf8(e.what()));
            }
        }());
    }
    if (_openTradingRooms)
        scheduleScrollToTradingRooms();
}

void SocialHomePage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_listening)
        return;
    // The account and the language are known once the page hangs in the screen tree.
    _listening = true;
    if ((_auth = Provider::maybeOf<AuthProvider>(this)))
        _auth->addListener([this] { rebuild(); }, this);
    dependenciesChanged();
    rebuild();
}

void SocialHomePage::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange && _listening) {
        dependenciesChanged();
        rebuild();
    }
}

void SocialHomePage::dependenciesChanged() {
    const QString language = LocaleProvider::effectiveLanguageCode(this);
    if (language == _languageCode)
        return;
    _languageCode = language;
    if (_socialProvider)
        runDetached(_socialProvider->initialize(language));
    if (isSignedIn() && _friendsController)
        runDetached(_friendsController->initialize());
}

bool SocialHomePage::isSignedIn() const {
    return _auth && _auth->userProfile.has_value();
}

void SocialHomePage::rebuild() {
    const int scrolled = _mainScroll ? _mainScroll->verticalScrollBar()->value() : 0;
    _rooms = SocialConstants::roomsFor(LocaleProvider::effectiveLanguageCode(this), S::of(this).isPolish());
    if (_content) {
        layout()->removeWidget(_content);
        _content->hide();
        // Later: the rebuild may come from a click inside the old content.
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *line = new QWidget(_content);
    line->setFixedHeight(1);
    line->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder;")));
    column->addWidget(line);

    auto *divider = new QWidget(_content);
    divider->setFixedWidth(1);
    divider->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskBorder;")));
    QScrollArea *main = buildMainColumn();
    QScrollArea *side = buildSideColumn();
    column->addWidget(new SideColumnPage(main, side, divider, _content), 1);
    layout()->addWidget(_content);
    _mainScroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *SocialHomePage::buildHeader() {
    const S &s = S::of(this);
    auto *header = new QWidget(_content);
    header->setObjectName(QStringLiteral("social_header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(10);
    row->addWidget(Icons::label(QStringLiteral("groups"), 26, OrvantaTheme::deskAccent, header));
    row->addWidget(plainLabel(s.socialTitle(), labelCss(OrvantaTheme::deskTextBright, 22, 700), header));
    row->addStretch(1);
    if (isSignedIn()) {
        auto *bell = chip(QStringLiteral("social_notifications"), QStringLiteral("notifications"),
                          s.socialNotifications(), header);
        connect(bell, &QPushButton::clicked, this, [this] { showNotificationsModal(); });
        row->addWidget(bell);
        auto *profile = chip(QStringLiteral("social_profile"), QStringLiteral("person"), s.socialMyProfile(), header);
        connect(profile, &QPushButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::maybeOf(this))
                navigator->pushNamed(QStringLiteral("/profile"));
        });
        row->addWidget(profile);
    } else {
        auto *login = chip(QStringLiteral("social_login"), QStringLiteral("person"), s.logIn(), header);
        connect(login, &QPushButton::clicked, this, [this] {
            if (Navigator *navigator = Navigator::maybeOf(this))
                navigator->pushNamed(QStringLiteral("/login"));
        });
        row->addWidget(login);
    }
    return header;
}

QScrollArea *SocialHomePage::buildMainColumn() {
    _mainScroll = new QScrollArea(_content);
    _mainScroll->setObjectName(QStringLiteral("social_main_scroll"));
    _mainScroll->setFrameShape(QFrame::NoFrame);
    _mainScroll->setWidgetResizable(true);
    _mainScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(_mainScroll, OrvantaTheme::shellBackground);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("social_main_column"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(28);
    column->addWidget(buildRoomsSection(content));
    column->addWidget(buildTradersSection(content));
    column->addWidget(buildArenaSection(content));
    column->addStretch(1);
    _mainScroll->setWidget(content);
    return _mainScroll;
}

QWidget *SocialHomePage::buildRoomsSection(QWidget *parent) {
    auto *section = new QWidget(parent);
    section->setObjectName(OnboardingTargets::socialChatRooms);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(sectionHeading(QStringLiteral("chat"), S::of(this).socialChatRooms(), section));
    auto *grid = new CardGrid(QStringLiteral("rooms_grid"), section);
    for (const ChatRoom &room : std::as_const(_rooms)) {
        const QPointer<SocialHomePage> self(this);
        grid->addCard(new ChatRoomCard(
            room,
            [self, room] {
                if (self)
                    runDetached(self->handleRoomTap(room));
            },
            grid));
    }
    column->addWidget(grid);
    return section;
}

QWidget *SocialHomePage::buildTradersSection(QWidget *parent) {
    const S &s = S::of(this);
    auto *section = new QWidget(parent);
    section->setObjectName(OnboardingTargets::socialTraders);
    auto *outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *rooms = new QWidget(section);
    rooms->setObjectName(tradingRoomsKey);
    outer->addWidget(rooms);
    auto *column = new QVBoxLayout(rooms);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QHBoxLayout *heading = sectionHeading(QStringLiteral("person_search"), s.socialTraders(), rooms);
    auto *premium = new QPushButton(s.socialPremiumSignals(), rooms);
    premium->setObjectName(QStringLiteral("social_premium_signals"));
    premium->setCursor(Qt::PointingHandCursor);
    premium->setLayoutDirection(Qt::RightToLeft); // the arrow after the text
    premium->setIcon(Icons::icon(QStringLiteral("arrow_forward"), OrvantaTheme::deskAccent));
    premium->setIconSize(QSize(16, 16));
    premium->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { background: transparent; color: @deskAccent; border: none; font-weight: 600;"
                       " font-size: 13px; padding: 4px 6px; }"
                       "QPushButton:hover { color: @deskAccentLight; }")));
    connect(premium, &QPushButton::clicked, this, [] { MainNavIntent::goToSocialTradingRooms(); });
    heading->addWidget(premium);
    column->addLayout(heading);

    if (_loadingTraders) {
        auto *spinner = new ProgressRing(24, rooms);
        spinner->setObjectName(QStringLiteral("traders_spinner"));
        spinner->setColour(OrvantaTheme::deskAccent);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (!_traders.isEmpty()) {
        auto *grid = new CardGrid(QStringLiteral("traders_grid"), rooms);
        for (const TraderProfile &trader : std::as_const(_traders))
            grid->addCard(buildTraderCard(trader, grid));
        column->addWidget(grid);
    }
    return section;
}

QWidget *SocialHomePage::buildTraderCard(const TraderProfile &trader, QWidget *parent) {
    const S &s = S::of(this);
    const QColor accent = traderAccent(trader.handle);
    const QPointer<SocialHomePage> self(this);
    const QString id = trader.id;
    const auto open = [self, id] {
        if (self)
            self->navigateToTrader(id);
    };
    auto *card = new TapCard(open, parent);
    card->setObjectName(QStringLiteral("trader_card_") + trader.id);
    card->setStyleSheet(
        QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
            .arg(card->objectName(), OrvantaTheme::hex(OrvantaTheme::roomCardFill), OrvantaTheme::rgba(accent, 0.35)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new InitialsCircle(trader.initials(), accent, card));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(plainLabel(trader.displayName, labelCss(OrvantaTheme::deskTextBright, 15, 700), card));
    names->addWidget(plainLabel(QStringLiteral("@") + trader.handle, labelCss(accent, 13, 600), card));
    top->addLayout(names, 1);
    column->addLayout(top);
    auto *desc = new ClampedLabel(2, card);
    desc->setObjectName(QStringLiteral("trader_desc"));
    desc->setStyleSheet(labelCss(OrvantaTheme::deskTextGrey, 13));
    desc->setFullText(traderDesc(trader.handle, s.isPolish()));
    column->addWidget(desc);
    auto *enter = new QPushButton(s.socialEnterRoom(), card);
    enter->setObjectName(QStringLiteral("trader_enter"));
    enter->setIcon(Icons::icon(QStringLiteral("candlestick_chart"), OrvantaTheme::onPrimary));
    enter->setIconSize(QSize(18, 18));
    enter->setCursor(Qt::PointingHandCursor);
    enter->setMinimumHeight(38);
    enter->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                                        " font-weight: 700; font-size: 13px; }"
                                        "QPushButton:hover { background: %3; }")
                             .arg(OrvantaTheme::hex(accent), OrvantaTheme::hex(OrvantaTheme::onPrimary),
                                  OrvantaTheme::rgba(accent, 0.85)));
    connect(enter, &QPushButton::clicked, this, open);
    column->addWidget(enter);
    return card;
}

QWidget *SocialHomePage::buildArenaSection(QWidget *parent) {
    const S &s = S::of(this);
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("social_arena"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(sectionHeading(QStringLiteral("sports_mma"), s.socialArena(), section));
    auto *card = new QWidget(section);
    card->setObjectName(QStringLiteral("arena_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#arena_card { background: @roomCardFill; border: 1px solid @deskBorder; border-radius: 14px; }")));
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(18, 16, 18, 16);
    inner->setSpacing(8);
    inner->addWidget(plainLabel(s.socialArena(), labelCss(OrvantaTheme::deskTextBright, 16, 700), card));
    auto *line = new ClampedLabel(2, card);
    line->setStyleSheet(labelCss(OrvantaTheme::deskTextGrey, 13));
    line->setFullText(s.socialArenaLine());
    inner->addWidget(line);
    auto *pill = new QWidget(card);
    pill->setObjectName(QStringLiteral("arena_pill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#arena_pill { background: @deskRaised; border: 1px solid @deskBorder; border-radius: 11px; }")));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 3, 12, 3);
    pillRow->setSpacing(6);
    auto *dot = new QWidget(pill);
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(OrvantaTheme::css(QStringLiteral("background: @deskTextGrey; border-radius: 4px;")));
    pillRow->addWidget(dot);
    pillRow->addWidget(plainLabel(s.socialComingSoon(), labelCss(OrvantaTheme::deskTextGrey, 12, 600), pill));
    inner->addWidget(pill, 0, Qt::AlignLeft);
    column->addWidget(card);
    return section;
}

QScrollArea *SocialHomePage::buildSideColumn() {
    const S &s = S::of(this);
    auto *scroll = new QScrollArea(_content);
    scroll->setObjectName(QStringLiteral("social_side_scroll"));
    scroll->setFixedWidth(sideColumnWidth);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fillViewport(scroll, OrvantaTheme::shellBackground);
    auto *side = new QWidget;
    side->setObjectName(OnboardingTargets::socialStreakRanking);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(18, 20, 18, 20);
    column->setSpacing(10);

    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(Icons::label(QStringLiteral("local_fire_department"), 20, OrvantaTheme::orange, side));
    heading->addWidget(plainLabel(s.socialStreakRanking(), labelCss(OrvantaTheme::deskTextBright, 16, 700), side));
    heading->addStretch(1);
    if (_totalUsers > 0) {
        auto *users = plainLabel(s.socialUsersCount(formatCount(_totalUsers)),
                                 labelCss(OrvantaTheme::deskGreen, 12, 700), side, QStringLiteral("social_users_chip"));
        users->setStyleSheet(
            users->styleSheet() +
            QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px; padding: 2px 8px;")
                .arg(OrvantaTheme::rgba(OrvantaTheme::deskGreen, 0.12),
                     OrvantaTheme::rgba(OrvantaTheme::deskGreen, 0.4)));
        heading->addWidget(users);
    }
    column->addLayout(heading);

    // No answer is no empty ranking: what was shown stays under the notice, which offers a retry.
    if (_rankingUnreachable && !_loadingRanking) {
        auto *notice = new ServerUnreachableNotice(side);
        notice->setObjectName(QStringLiteral("ranking_unreachable"));
        notice->show();
        connect(notice, &ServerUnreachableNotice::retryRequested, this, [this] {
            if (std::exchange(_loadingRanking, true))
                return;
            runDetached(loadStreakForDesktop(QPointer<SocialHomePage>(this)));
        });
        column->addWidget(notice);
    }
    if (_loadingRanking) {
        auto *spinner = new ProgressRing(24, side);
        spinner->setObjectName(QStringLiteral("ranking_spinner"));
        spinner->setColour(OrvantaTheme::deskAccent);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (_ranking.isEmpty() && !_rankingUnreachable) {
        column->addWidget(plainLabel(s.socialNoRanking(), labelCss(OrvantaTheme::deskTextGrey, 13), side,
                                     QStringLiteral("ranking_empty")));
    } else {
        const std::optional<QString> me = backendUserId();
        for (int i = 0; i < _ranking.size(); ++i) {
            const QJsonObject &entry = _ranking[i];
            const bool mine = me && entry.value(QStringLiteral("user_id")).toString() == *me;
            auto *row = new QWidget(side);
            row->setObjectName(QStringLiteral("ranking_row_%1").arg(i + 1));
            row->setProperty("own", mine);
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(
                QStringLiteral("QWidget#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                    .arg(row->objectName(),
                         mine ? OrvantaTheme::rgba(OrvantaTheme::deskSelection, 0.18) : QStringLiteral("transparent"),
                         mine ? OrvantaTheme::rgba(OrvantaTheme::deskSelection, 0.6) : QStringLiteral("transparent")));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(8, 6, 8, 6);
            line->setSpacing(8);
            static const QStringList medals{QStringLiteral("🥇"), QStringLiteral("🥈"), QStringLiteral("🥉")};
            QLabel *position =
                i < 3 ? plainLabel(medals[i], labelCss(OrvantaTheme::deskTextBright, 18), row)
                      : plainLabel(QString::number(i + 1), labelCss(OrvantaTheme::deskTextGrey, 12, 700), row);
            position->setObjectName(QStringLiteral("ranking_position"));
            position->setFixedWidth(26);
            position->setAlignment(Qt::AlignCenter);
            line->addWidget(position);
            const QJsonValue nickname = entry.value(QStringLiteral("nickname"));
            QString name = nickname.isString() && !nickname.toString().isEmpty() ? nickname.toString() : s.chatUser();
            if (mine)
                name += s.socialYouSuffix();
            auto *nameLabel =
                plainLabel(name, labelCss(mine ? OrvantaTheme::deskAccentLight : OrvantaTheme::deskText, 13, 600), row,
                           QStringLiteral("ranking_name"));
            nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(nameLabel, 1);
            const int level = intOf(entry, "cached_level");
            if (level > 0)
                line->addWidget(plainLabel(QStringLiteral("⭐ %1").arg(level), labelCss(OrvantaTheme::gold, 12, 600),
                                           row, QStringLiteral("ranking_level")));
            line->addWidget(plainLabel(QStringLiteral("🔥 %1").arg(intOf(entry, "current_streak")),
                                       labelCss(OrvantaTheme::orange, 12, 700), row, QStringLiteral("ranking_streak")));
            column->addWidget(row);
        }
    }
    column->addStretch(1);
    scroll->setWidget(side);
    return scroll;
}

// --- data ---------------------------------------------------------------------------------------

QCoro::Task<> SocialHomePage::loadTradersForDesktop(QPointer<SocialHomePage> self) {
    const QList<TraderProfile> traders = co_await self->_traderRepository->listTraders();
    if (!self)
        co_return;
    self->_traders = traders;
    self->_loadingTraders = false;
    self->rebuild();
    if (!self->_loadingRanking)
        Q_EMIT self->loaded();
}

QCoro::Task<> SocialHomePage::loadStreakForDesktop(QPointer<SocialHomePage> self) {
    std::optional<QList<QJsonObject>> rows;
    try {
        rows = co_await UserStreakService::instance().getTopStreakUsers(rankingLimit);
    } catch (const supabase::BackendError &) {
    }
    // Without an answer at all the ranking shown stays, under the offline words; a refusal of a
    // server that answers shows the empty ranking.
    const bool unreachable = !rows && !supabase::Reachability::isReachable();
    const int total = co_await TotalUsersCount::fetch();
    if (!self)
        co_return;
    if (!unreachable)
        self->_ranking = rows.value_or(QList<QJsonObject>());
    if (total > 0)
        self->_totalUsers = total;
    self->_rankingUnreachable = unreachable;
    self->_loadingRanking = false;
    self->rebuild();
    if (!self->_loadingTraders)
        Q_EMIT self->loaded();
}

QString SocialHomePage::formatCount(int count) {
    if (count >= 1000000)
        return QString::number(count / 1000000.0, 'f', 1) + QLatin1Char('M');
    if (count >= 1000)
        return QString::number(count / 1000.0, 'f', 1) + QLatin1Char('k');
    return QString::number(count);
}

// --- actions ------------------------------------------------------------------------------------

QCoro::Task<> SocialHomePage::handleRoomTap(ChatRoom room) {
    const QPointer<SocialHomePage> self(this);
    const bool signedIn = isSignedIn();
    if (!signedIn && room.type != u"announcements") {
        showLoginRequiredDialog();
        Q_EMIT roomTapHandled();
        co_return;
    }
    try {
        if (signedIn) {
            const bool accepted = co_await ensureChatTermsAccepted(this);
            if (!self)
                co_return;
            if (!accepted) {
                Q_EMIT self->roomTapHandled();
                co_return;
            }
        }
        Navigator *navigator = Navigator::maybeOf(self);
        if (!navigator)
            throw std::runtime_error("no navigator");
        navigator->pushNamed(QStringLiteral("/chat-room"),
                             QVariantMap{{QStringLiteral("chatId"), room.id}, {QStringLiteral("chatName"), room.name}});
    } catch (const std::exception &e) {
        if (self)
            SnackBar::showError(self, S::of(self).socialOpenRoomError(QString::fromUtf8(e.what())));
    }
    if (self)
        Q_EMIT self->roomTapHandled();
}

void SocialHomePage::navigateToTrader(const QString &traderId) {
    if (!isSignedIn()) {
        showLoginRequiredDialog();
        return;
    }
    const TraderRoute route = traderRoute(traderId);
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushNamed(route.name, route.argument);
}

SocialHomePage::TraderRoute SocialHomePage::traderRoute(const QString &traderId) {
    const auto is = [&traderId](std::initializer_list<const char *> ids) {
        for (const char *id : ids)
            if (traderId == QLatin1String(id))
                return true;
        return false;
    };
    if (is({"velko", "Velkofxor", "trader_velko"}))
        return {QStringLiteral("/trader/velko"), {}};
    if (is({"trader_pemrin", "Brastow", "brastow"}))
        return {QStringLiteral("/trader/brastow"), {}};
    if (is({"trader_ai", "OrvantaAI"}))
        return {QStringLiteral("/trader/ai"), {}};
    return {QStringLiteral("/trader-hub"), traderId};
}

QColor SocialHomePage::traderAccent(const QString &handle) {
    if (handle == u"Velkofxor")
        return OrvantaTheme::traderVelko;
    if (handle == u"Brastow")
        return OrvantaTheme::traderBrastow;
    if (handle == u"OrvantaAI")
        return OrvantaTheme::traderAi;
    return OrvantaTheme::traderOther;
}

QString SocialHomePage::traderDesc(const QString &handle, bool polish) {
    const S &s = S::forLanguage(polish ? u"pl" : u"en");
    if (handle == u"Velkofxor")
        return s.socialTraderVelko();
    if (handle == u"Brastow")
        return s.socialTraderBrastow();
    if (handle == u"OrvantaAI")
        return s.socialTraderAi();
    return QStringLiteral("Trader");
}

void SocialHomePage::showLoginRequiredDialog() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushNamed(QStringLiteral("/profile-gate"));
}

void SocialHomePage::showNotificationsModal() {
    BarrierDialogOptions options;
    options.maxWidth = ChatNotificationsModal::maxWidth;
    runDetached([](QPointer<SocialHomePage> self, BarrierDialogOptions options) -> QCoro::Task<> {
        if (self)
            co_await showBarrierDialog(self, new ChatNotificationsModal, options);
    }(QPointer<SocialHomePage>(this), options));
}

// --- scrolling to the traders -------------------------------------------------------------------

void SocialHomePage::setOpenTradingRooms(bool open) {
    const bool rising = open && !_openTradingRooms;
    _openTradingRooms = open;
    setProperty("openTradingRooms", open);
    if (rising) {
        _scrollAttempts = 0;
        _requestAnswered = false;
        scheduleScrollToTradingRooms();
    }
}

void SocialHomePage::scheduleScrollToTradingRooms() {
    if (!_openTradingRooms)
        return;
    const QPointer<SocialHomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scrollToTradingRoomsIfNeeded();
    });
    QTimer::singleShot(secondScrollMs, this, [self] {
        if (self && self->_openTradingRooms)
            self->scrollToTradingRoomsIfNeeded();
    });
}

void SocialHomePage::scrollToTradingRoomsIfNeeded() {
    if (!_openTradingRooms || _requestAnswered)
        return;
    auto *target = _mainScroll ? _mainScroll->widget()->findChild<QWidget *>(tradingRoomsKey) : nullptr;
    const bool laidOut = target && target->isVisible() && target->height() > 0;
    if (!laidOut) {
        ++_scrollAttempts;
        if (_scrollAttempts < maxScrollAttempts) {
            const QPointer<SocialHomePage> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->scrollToTradingRoomsIfNeeded();
            });
            return;
        }
        finishTradingRoomsRequest();
        return;
    }
    _scrollAttempts = 0;
    _scrollAnimation->stop();
    _scrollStart = _mainScroll->verticalScrollBar()->value();
    _scrollAnimation->start();
    Q_EMIT scrolledToTraders();
    finishTradingRoomsRequest();
}

std::optional<int> SocialHomePage::tradersScrollGoal() const {
    auto *target = _mainScroll ? _mainScroll->widget()->findChild<QWidget *>(tradingRoomsKey) : nullptr;
    if (!target)
        return std::nullopt;
    const QScrollBar *bar = _mainScroll->verticalScrollBar();
    const int top = target->mapTo(_mainScroll->widget(), QPoint(0, 0)).y();
    return std::clamp(top - int(scrollAlignment * _mainScroll->viewport()->height()), bar->minimum(), bar->maximum());
}

void SocialHomePage::finishTradingRoomsRequest() {
    // One answer per request: the second scheduled call finds it answered.
    _requestAnswered = true;
    if (_onTradingRoomsOpened)
        _onTradingRoomsOpened();
}
