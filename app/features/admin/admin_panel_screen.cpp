#include "features/admin/admin_panel_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_app_versions_screen.h"
#include "features/admin/admin_ceo_dashboard_screen.h"
#include "features/admin/admin_deleted_accounts_screen.h"
#include "features/admin/admin_errors_screen.h"
#include "features/admin/admin_moderation_screen.h"
#include "features/admin/admin_referral_manager_screen.h"
#include "features/admin/admin_signal_manager_screen.h"
#include "features/admin/admin_trader_analysis_manager_screen.h"
#include "features/admin/admin_user_management_screen.h"
#include "features/admin/back_office.h"
#include "features/admin/codzienne_wpisy_screen.h"
#include "features/admin/manual_push_screen.h"
#include "features/admin/trader_type.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using Theme = OrvantaTheme;

namespace {

// Tile accents of the hub alone.
const QColor accentSystemGrey{0x60, 0x7D, 0x8B};
const QColor accentErrorsRed{0xF4, 0x43, 0x36};

constexpr int tileGap = 12;
constexpr int narrowestTile = 300;

// A section's tiles in equal columns over the whole row: two while both fit at least
// `narrowestTile` wide, else one, so that they line up with the statistics tile at every width.
class TileGrid final : public QWidget {
public:
    explicit TileGrid(QWidget *parent) : QWidget(parent), _grid(new QGridLayout(this)) {
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setHorizontalSpacing(tileGap);
        _grid->setVerticalSpacing(tileGap);
    }
    void addTile(QWidget *tile) {
        _tiles.append(tile);
        place();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place() {
        const int columns = width() >= 2 * narrowestTile + tileGap ? 2 : 1;
        if (columns == _columns && _grid->count() == _tiles.size())
            return;
        _columns = columns;
        while (_grid->count() > 0)
            delete _grid->takeAt(0);
        for (int i = 0; i < _tiles.size(); ++i)
            _grid->addWidget(_tiles.at(i), i / columns, i % columns);
        for (int c = 0; c < 2; ++c)
            _grid->setColumnStretch(c, c < columns ? 1 : 0);
    }

    QGridLayout *_grid;
    QList<QWidget *> _tiles;
    int _columns = 0;
};

void passClicksThrough(QWidget *root) {
    for (QWidget *child : root->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The statistics tile: loads the counts once when created and opens the growth dashboard on a
// click, loaded or not.
class AppStatisticsWidget final : public QPushButton {
public:
    explicit AppStatisticsWidget(QWidget *parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("admin_stats_tile"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(
            Theme::css(QStringLiteral("QPushButton#admin_stats_tile { background: @deskRaised;"
                                      " border: 1px solid @deskBorder; border-radius: 16px; text-align: left; }"
                                      "QPushButton#admin_stats_tile:hover { border-color: @deskAccent; }")));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 18, 20, 16);
        column->setSpacing(14);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(10);
        heading->addWidget(Icons::label(QStringLiteral("bar_chart"), 22, Theme::deskAccent, this));
        heading->addWidget(
            plainLabel(QStringLiteral("Statystyki aplikacji"), labelCss(Theme::deskTextBright, 16, 700), this), 1);
        heading->addWidget(Icons::label(QStringLiteral("arrow_forward"), 20, Theme::deskTextGrey, this));
        column->addLayout(heading);

        _ring = new ProgressRing(22, this);
        _ring->setObjectName(QStringLiteral("admin_stats_loading"));
        column->addWidget(_ring, 0, Qt::AlignHCenter);
        _cards = new QWidget(this);
        auto *row = new QHBoxLayout(_cards);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        _anon = addCard(row, QStringLiteral("admin_stats_anon"), QStringLiteral("person_outline"),
                        QStringLiteral("Niezalogowani"), Theme::textDisabled);
        _free = addCard(row, QStringLiteral("admin_stats_free"), QStringLiteral("person"), QStringLiteral("FREE"),
                        Theme::primary);
        _premium = addCard(row, QStringLiteral("admin_stats_premium"), QStringLiteral("star"),
                           QStringLiteral("PREMIUM"), Theme::secondary);
        column->addWidget(_cards);
        QLabel *hint = plainLabel(QStringLiteral("Kliknij, aby otworzyć pełny dashboard 📊"),
                                  labelCss(Theme::deskTextGrey, 12) + u"font-style: italic;", this);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        passClicksThrough(this);
        setLoading(true);
        runDetached(_loadStatistics());
    }

    // Reads the counts again behind the ones shown: a page opened from the hub (a restore, a
    // deletion) may have changed them.
    void reload() { runDetached(_loadStatistics()); }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

private:
    QLabel *addCard(QHBoxLayout *row, const QString &name, const QString &icon, const QString &label,
                    const QColor &colour) {
        auto *card = new QFrame(_cards);
        card->setObjectName(name);
        card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                                .arg(name, Theme::rgba(colour, 0.08), Theme::rgba(colour, 0.35)));
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(4);
        column->addWidget(Icons::label(icon, 22, colour, card), 0, Qt::AlignHCenter);
        QLabel *count = plainLabel(QStringLiteral("0"), labelCss(colour, 24, 800), card, name + u"_count");
        count->setAlignment(Qt::AlignCenter);
        column->addWidget(count);
        QLabel *caption = plainLabel(label, labelCss(Theme::deskTextGrey, 12, 600), card);
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption);
        row->addWidget(card, 1);
        return count;
    }

    void setLoading(bool loading) {
        _ring->setVisible(loading);
        _cards->setVisible(!loading);
    }

    QCoro::Task<> _loadStatistics() {
        QPointer<AppStatisticsWidget> self(this);
        std::optional<AdminPanelScreen::Counts> counts;
        try {
            const auto result =
                co_await supabase::SupabaseClient::instance().rpc(QStringLiteral("get_total_users_count")).execute();
            counts = AdminPanelScreen::countsFromAnswer(result.data);
            if (counts) {
                Log::print(QStringLiteral("📊 [ADMIN_STATS] Statistics via RPC (no limits):"));
                Log::print(QStringLiteral("- ANON devices: ") + QString::number(counts->anon));
                Log::print(QStringLiteral("- FREE users: ") + QString::number(counts->free));
                Log::print(QStringLiteral("- PREMIUM users: ") + QString::number(counts->premium));
            }
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("❌ [ADMIN_STATS] Error loading statistics: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (counts) {
            _anon->setText(QString::number(counts->anon));
            _free->setText(QString::number(counts->free));
            _premium->setText(QString::number(counts->premium));
        }
        setLoading(false);
    }

    ProgressRing *_ring;
    QWidget *_cards;
    QLabel *_anon;
    QLabel *_free;
    QLabel *_premium;
};

// Waits for the pushed page to close, then has the hub's statistics read again.
QCoro::Task<> reloadCountsAfter(QPointer<QWidget> hub, QCoro::Task<QVariant> page) {
    co_await page;
    if (!hub)
        co_return;
    if (auto *stats =
            dynamic_cast<AppStatisticsWidget *>(hub->findChild<QWidget *>(QStringLiteral("admin_stats_tile"))))
        stats->reload();
}

} // namespace

AdminPanelScreen::AdminPanelScreen(QWidget *parent) : QWidget(parent) {
    back_office::shellScreen(this, QStringLiteral("admin_panel_screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _noAccess = buildNoAccess();
    layout->addWidget(_noAccess);
    refresh();
}

AdminPanelScreen::~AdminPanelScreen() = default;

bool AdminPanelScreen::admits(const std::optional<auth::UserProfile> &profile) {
    return profile.has_value() && profile->isAdmin == true;
}

std::optional<AdminPanelScreen::Counts> AdminPanelScreen::countsFromAnswer(const QJsonValue &answer) {
    if (!answer.isArray() || answer.toArray().isEmpty())
        return std::nullopt;
    const QJsonObject row = answer.toArray().first().toObject();
    const auto count = [&row](const char *key) {
        const QJsonValue value = row.value(QLatin1String(key));
        return value.isDouble() && std::isfinite(value.toDouble()) ? int(std::trunc(value.toDouble())) : 0;
    };
    return Counts{count("anon_count"), count("free_count"), count("premium_count")};
}

void AdminPanelScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (!_listening) {
        if (auto *auth = Provider::maybeOf<AuthProvider>(this)) {
            _listening = true;
            auth->addListener([this] { refresh(); }, this);
        }
    }
    refresh();
}

void AdminPanelScreen::refresh() {
    auto *auth = Provider::maybeOf<AuthProvider>(this);
    const bool admin = auth && admits(auth->userProfile);
    if (admin && !_hub) {
        _hub = buildHub();
        layout()->addWidget(_hub);
    } else if (!admin && _hub) {
        // A later admission builds the hub anew, and with it a fresh load of the counts.
        _hub->hide();
        _hub->deleteLater();
        _hub = nullptr;
    }
    _noAccess->setVisible(!admin);
}

QWidget *AdminPanelScreen::buildNoAccess() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("admin_no_access"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    auto *header = new PremiumScreenHeader(QStringLiteral("🚫 Brak dostępu"), page);
    header->titleLabel()->setStyleSheet(labelCss(back_office::failureRed, 20, 700));
    column->addWidget(header);
    column->addStretch();
    column->addWidget(Icons::label(QStringLiteral("block"), 96, back_office::failureRed, page), 0, Qt::AlignHCenter);
    column->addSpacing(16);
    QLabel *line = plainLabel(QStringLiteral("Brak uprawnień administratora"), labelCss(Theme::deskTextBright, 20, 700),
                              page, QStringLiteral("admin_no_access_title"));
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    QLabel *sub = plainLabel(QStringLiteral("Tylko administratorzy mają dostęp do tego panelu."),
                             labelCss(Theme::deskTextGrey, 14), page);
    sub->setAlignment(Qt::AlignCenter);
    column->addWidget(sub);
    column->addStretch();
    return page;
}

QWidget *AdminPanelScreen::buildHub() {
    auto *hub = new QWidget(this);
    hub->setObjectName(QStringLiteral("admin_hub"));
    auto *column = new QVBoxLayout(hub);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PremiumScreenHeader(QStringLiteral("Panel Administratora"), hub,
                                              Icons::icon(QStringLiteral("admin_panel_settings"), Theme::deskAccent)));
    auto *rule = new QFrame(hub);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::hex(Theme::deskBorder)));
    column->addWidget(rule);

    auto *scroll = new QScrollArea(hub);
    back_office::clearScroll(scroll);
    QWidget *body = back_office::clearHolder(QStringLiteral("admin_hub_body"));
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(24, 24, 24, 24);
    list->setSpacing(12);

    auto *stats = new AppStatisticsWidget(content);
    connect(stats, &QPushButton::clicked, this, [this] { push(new AdminCeoDashboardScreen); });
    list->addWidget(stats);
    for (const AdminSection &section : _getSections()) {
        list->addSpacing(14);
        list->addWidget(plainLabel(section.title.toUpper(), labelCss(Theme::deskTextGrey, 12, 700, 1.2), content));
        auto *tiles = new TileGrid(content);
        for (const AdminItem &item : section.items)
            tiles->addTile(_buildAdminCard(item, tiles));
        list->addWidget(tiles);
    }
    list->addStretch();

    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(back_office::centredPage(content, 1000 + 2 * 24, body));
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    return hub;
}

QList<AdminPanelScreen::AdminSection> AdminPanelScreen::_getSections() const {
    return {
        {QStringLiteral("Zarządzanie treścią"),
         {{QStringLiteral("Zarządzanie sygnałami"), QStringLiteral("Dodawaj i aktualizuj sygnały"),
           QStringLiteral("trending_up"), Theme::neonGreen,
           [] {
               return new AdminSignalManagerScreen(TraderType::velko);
           }},
          {QStringLiteral("ORVANTA BLOG"), QStringLiteral("Zarządzaj analizami blogowymi"), QStringLiteral("article"),
           Theme::primary,
           [] {
               return new AdminTraderAnalysisManagerScreen;
           }},
          {QStringLiteral("Codzienne wpisy"), QStringLiteral("Notatki administratora"), QStringLiteral("edit_note"),
           Theme::purple,
           [] {
               return new CodzienneWpisyScreen;
           }}}},
        {QStringLiteral("Powiadomienia & Moderacja"),
         {{QStringLiteral("Manual Push"), QStringLiteral("Wysyłaj powiadomienia push"),
           QStringLiteral("notifications_active"), Theme::orange,
           [] {
               return new ManualPushScreen;
           }},
          {QStringLiteral("Moderacja treści"), QStringLiteral("Zgłoszenia użytkowników"), QStringLiteral("flag"),
           Theme::pink,
           [] {
               return new AdminModerationScreen;
           }}}},
        {QStringLiteral("Użytkownicy"),
         {{QStringLiteral("Zarządzanie użytkownikami"), QStringLiteral("Lista kont i statusy członkostwa"),
           QStringLiteral("group"), Theme::primary,
           [] {
               return new AdminUserManagementScreen;
           }},
          {QStringLiteral("Kody Referral"), QStringLiteral("Zarządzaj kodami polecającymi"),
           QStringLiteral("card_giftcard"), Theme::tertiary,
           [] {
               return new AdminReferralManagerScreen;
           }}}},
        {QStringLiteral("System"),
         {{QStringLiteral("Wersje aplikacji"), QStringLiteral("iOS i Android"), QStringLiteral("phone_android"),
           accentSystemGrey,
           [] {
               return new AdminAppVersionsScreen;
           }},
          {QStringLiteral("Błędy aplikacji"), QStringLiteral("Crashy i błędy użytkowników"),
           QStringLiteral("bug_report"), accentErrorsRed,
           [] {
               return new AdminErrorsScreen;
           }},
          {QStringLiteral("Usunięte konta"), QStringLiteral("Przywróć konto użytkownika"), QStringLiteral("person_off"),
           Theme::textDisabled,
           [] {
               return new AdminDeletedAccountsScreen;
           }}}},
    };
}

QWidget *AdminPanelScreen::_buildAdminCard(const AdminItem &item, QWidget *parent) {
    auto *card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("admin_tile"));
    card->setAccessibleName(item.title);
    card->setCursor(Qt::PointingHandCursor);
    card->setMinimumWidth(1);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The theme's button padding and minimum would size the tile by its (empty) text, not by the row it
    // holds: the tile's own sheet sets its height (84 px with the border).
    card->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 14px; padding: 0;"
                       " min-height: 82px; max-height: 82px; }"
                       "QPushButton:hover { border-color: %3; }")
            .arg(Theme::hex(Theme::deskRaised), Theme::rgba(item.accent, 0.35), Theme::rgba(item.accent, 0.8)));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto *square = new QFrame(card);
    square->setFixedSize(44, 44);
    square->setStyleSheet(QStringLiteral("QFrame { background: %1; border: none; border-radius: 10px; }")
                              .arg(Theme::rgba(item.accent, 0.15)));
    auto *squareLayout = new QVBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(Icons::label(item.icon, 24, item.accent, square), 0, Qt::AlignCenter);
    row->addWidget(square);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(item.title, labelCss(Theme::deskTextBright, 15, 700), card));
    auto *subtitle = new ClampedLabel(2, card);
    subtitle->setStyleSheet(labelCss(Theme::deskTextGrey, 13));
    subtitle->setFullText(item.subtitle);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(Icons::label(QStringLiteral("chevron_right"), 22, Theme::deskTextGrey, card));
    passClicksThrough(card);
    connect(card, &QPushButton::clicked, this, [this, make = item.screen] { push(make()); });
    return card;
}

void AdminPanelScreen::push(QWidget *screen) {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator) {
        delete screen;
        return;
    }
    runDetached(reloadCountsAfter(QPointer<QWidget>(this), navigator->push(screen)));
}
