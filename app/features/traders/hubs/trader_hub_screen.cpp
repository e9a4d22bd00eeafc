/*
 * Looks up one trader by id and shows the result as a page under a header: a ring while loading, a
 * not-found text, or three tabs for signals, instructions and info. The screen's own lookup
 * decides only which of these appears and the header's title. The tabs are given the id rather
 * than the record, and each does its own reading through its own repository. Reads are detached
 * coroutines that hold their widget through a QPointer and check it after the wait, because the
 * widget can be deleted meanwhile. State is stored first and the page is then rebuilt from it.
 */
#include "features/traders/hubs/trader_hub_screen.h"

#include "features/traders/hubs/trader_how_to_view.h"
#include "features/traders/hubs/trader_hub_parts.h"
#include "features/traders/trader_hub_config.h"
#include "features/traders/trader_permissions.h"

#include "core/detached.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace trader_hubs;
using social::UserProfile;

namespace {

const QColor cyan = OrvantaTheme::primary;
// Shared by the screen and by the how-to and info tabs, so a failed lookup reads the same in all
// three.
const QString kNotFound = QStringLiteral("Nie znaleziono tradera");
// Compared with the trader id in the info tab to decide whether a community profile is read as
// well.
const QString kBrastowId = QStringLiteral("trader_pemrin");

QWidget *centredText(const QString &text, QWidget *parent, const QString &name) {
    QLabel *label = plainLabel(text, labelCss(OrvantaTheme::textPrimary, 16), parent, name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A page of the tabs: a loading ring, the not-found text or the tab's content.
class LoadingPage : public QWidget {
public:
    // The layout has to exist before present() runs, since present() adds to it. The ring is in
    // place when a subclass constructor starts its read, so even a read that answers at once has
    // something to replace.
    explicit LoadingPage(const QString &name, QWidget *parent) : QWidget(parent) {
        setObjectName(name);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        present(new ProgressRing(32, this));
    }
    QWidget *shown() const { return _shown; }

protected:
    // Swaps the page's single content widget. The old one goes through deleteLater, so it lives
    // until control returns to the event loop; _shown already points at the new one by then.
    void present(QWidget *next) {
        if (_shown)
            _shown->deleteLater();
        _shown = next;
        layout()->addWidget(next);
    }
    // Takes a page built without a parent; setWidget makes the scroll area its owner. The page
    // follows the viewport's width, which lets wrapped labels break instead of asking for sideways
    // scrolling.
    static QScrollArea *scrolling(QWidget *page, QWidget *parent) {
        auto *scroll = new QScrollArea(parent);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        page->setObjectName(QStringLiteral("hub_page"));
        // The id selector keeps the transparent background on the page itself; a bare rule would
        // also be inherited by the cards and labels inside it.
        page->setStyleSheet(QStringLiteral("#hub_page { background: transparent; }"));
        scroll->setWidget(page);
        return scroll;
    }

private:
    QPointer<QWidget> _shown;
};

// ---- signals tab --------------------------------------------------------------------------------

class TraderSignalsTab final : public QWidget {
public:
    // The order matters: restyle() uses both pills and _buildSignalsList() uses _list, so these
    // are created first. The reads start last because a coroutine runs immediately up to its first
    // real wait and may already touch those members.
    TraderSignalsTab(const QString &traderId, QWidget *parent) : QWidget(parent), _traderId(traderId) {
        setObjectName(QStringLiteral("TraderSignalsTab"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(16);
        auto *strip = new QHBoxLayout;
        strip->setSpacing(16);
        _active = pill(QStringLiteral("Aktywne"), QStringLiteral("signals_active"), TraderSignalStatus::active);
        _closed = pill(QStringLiteral("Zamknięte"), QStringLiteral("signals_closed"), TraderSignalStatus::closed);
        strip->addWidget(_active, 1);
        strip->addWidget(_closed, 1);
        column->addLayout(strip);
        _list = new QStackedWidget(this);
        column->addWidget(_list, 1);
        restyle();
        _buildSignalsList();
        runDetached(_loadSignals(this));
        runDetached(_checkPermissions(this));
    }

private:
    QPushButton *pill(const QString &text, const QString &name, TraderSignalStatus status) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setCursor(Qt::PointingHandCursor);
        // The 42 px height goes with the 21 px radius in restyle(): half the height gives fully
        // rounded ends. Change the two together.
        button->setMinimumHeight(42);
        // A tap reloads also when the pill is already selected.
        connect(button, &QPushButton::clicked, this, [this, status] { _onStatusChanged(status); });
        return button;
    }

    void restyle() {
        for (QPushButton *button : {_active, _closed}) {
            // True for the pill that matches _status. With closed chosen, _active gives true ==
            // false, so it is unselected, and _closed gives false == false, so it is selected.
            const bool selected = (button == _active) == (_status == TraderSignalStatus::active);
            button->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; border: 2px solid %3; border-radius: 21px;"
                               " font-size: 14px; font-weight: 700; }")
                    .arg(selected ? OrvantaTheme::hex(cyan) : QStringLiteral("transparent"),
                         selected ? OrvantaTheme::hex(OrvantaTheme::textPrimary) : OrvantaTheme::hex(cyan),
                         OrvantaTheme::hex(cyan)));
        }
    }

    // Static with a QPointer, so that the code after the wait can tell whether the tab still
    // exists. The status is copied before the wait, and the answer goes into a local list first,
    // so nothing is written to the tab until it has been checked.
    static QCoro::Task<> _loadSignals(QPointer<TraderSignalsTab> self) {
        const TraderSignalStatus status = self->_status;
        QList<TraderSignal> list;
        bool ok = true;
        try {
            list = co_await self->_repository.listSignals(status, self->_traderId);
        } catch (const std::exception &) {
            ok = false;
        }
        if (!self)
            co_return;
        // A failed read leaves _signals as it was. On the first load that is the empty list, so
        // the tab then shows its empty text and not an error.
        if (ok)
            self->_signals = list;
        self->_isLoading = false;
        self->_buildSignalsList();
    }

    // Adds the round add button below the list once the permission check says yes; until then the
    // tab has no such button. The test on _add keeps it to one button.
    static QCoro::Task<> _checkPermissions(QPointer<TraderSignalsTab> self) {
        const bool may = co_await canAddSignalsFor(self->_traderId);
        if (!self)
            co_return;
        self->_mayAdd = may;
        if (may && !self->_add) {
            self->_add = new QPushButton(self);
            self->_add->setObjectName(QStringLiteral("signals_add"));
            self->_add->setIcon(Icons::icon(QStringLiteral("add"), OrvantaTheme::textPrimary));
            self->_add->setFixedSize(56, 56);
            self->_add->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; border-radius: 28px; }").arg(OrvantaTheme::hex(cyan)));
            // The tab is also the connection's context object, so the connection ends with the tab
            // and the raw pointer in the lambda is not used after that.
            connect(self->_add, &QPushButton::clicked, self, [tab = self.data()] { tab->_onAddSignal(); });
            self->layout()->addWidget(self->_add);
            self->layout()->setAlignment(self->_add, Qt::AlignRight);
        }
    }

    // _status must be set first, as both restyle() and _loadSignals() read it. _isLoading is
    // raised before the rebuild so that the ring replaces the old rows while the new read runs.
    void _onStatusChanged(TraderSignalStatus status) {
        _status = status;
        _isLoading = true;
        restyle();
        _buildSignalsList();
        runDetached(_loadSignals(this));
    }

    void _onAddSignal() {
        SnackBarOptions options;
        options.background = OrvantaTheme::orange;
        options.durationMs = 4000;
        SnackBar::show(this, QStringLiteral("Wersja mock (dodawanie będzie po integracji)"), options);
    }

    // Rebuilds the list area from _isLoading, _signals and _status, in that order of precedence:
    // while loading, the ring wins even if older signals are still held. Call it after changing
    // any of these.
    void _buildSignalsList() {
        while (_list->count() > 0) {
            QWidget *w = _list->widget(0);
            // removeWidget only takes the page out of the stack and does not delete it, so the
            // deletion is requested separately. It also lowers count(), which is what ends the
            // loop.
            _list->removeWidget(w);
            w->deleteLater();
        }
        QWidget *shown = nullptr;
        if (_isLoading) {
            shown = new ProgressRing(32, _list);
        } else if (_signals.isEmpty()) {
            const bool active = _status == TraderSignalStatus::active;
            shown = new QWidget(_list);
            shown->setObjectName(QStringLiteral("signals_empty"));
            auto *column = new QVBoxLayout(shown);
            // Paired with the stretch at the end of this branch, this centres the icon and the two
            // lines vertically.
            column->addStretch(1);
            auto *icon = new QLabel(shown);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(Icons::pixmap(active ? QStringLiteral("trending_up") : QStringLiteral("history"), 64,
                                          OrvantaTheme::textDisabled));
            column->addWidget(icon);
            QLabel *title = plainLabel(
                active ? QStringLiteral("Brak aktywnych sygnałów") : QStringLiteral("Brak zamkniętych sygnałów"),
                labelCss(OrvantaTheme::textPrimary, 18, 700), shown, QStringLiteral("signals_empty_title"));
            title->setAlignment(Qt::AlignCenter);
            column->addWidget(title);
            QLabel *line =
                plainLabel(active ? QStringLiteral("Aktywne sygnały pojawią się tutaj")
                                  : QStringLiteral("Zamknięte sygnały pojawią się tutaj"),
                           labelCss(OrvantaTheme::textMuted, 14), shown, QStringLiteral("signals_empty_line"));
            line->setAlignment(Qt::AlignCenter);
            column->addWidget(line);
            column->addStretch(1);
        } else {
            // The built-in directory holds no signal; a row names its status.
            shown = new QWidget(_list);
            auto *column = new QVBoxLayout(shown);
            for (const TraderSignal &signal : std::as_const(_signals))
                column->addWidget(
                    plainLabel(traderSignalStatusName(signal.status), labelCss(OrvantaTheme::textPrimary, 14), shown));
            column->addStretch(1);
        }
        // The stack was emptied above, so this page is its only one and becomes the current one
        // without a setCurrentWidget call.
        _list->addWidget(shown);
    }

    QString _traderId;
    MockTraderRepository _repository;
    TraderSignalStatus _status = TraderSignalStatus::active;
    // Starts true so that the constructor's first _buildSignalsList() shows the ring and not the
    // empty text.
    bool _isLoading = true;
    bool _mayAdd = false;
    QList<TraderSignal> _signals;
    QPushButton *_active;
    QPushButton *_closed;
    QStackedWidget *_list;
    QPushButton *_add = nullptr;
};

// ---- how-to tab ---------------------------------------------------------------------------------

class TraderHowToTab final : public LoadingPage {
public:
    TraderHowToTab(const QString &traderId, QWidget *parent)
        : LoadingPage(QStringLiteral("TraderHowToTab"), parent), _traderId(traderId) {
        runDetached(_loadTrader(this));
    }

private:
    // An exception leaves trader empty, so a failed read and an unknown trader both end in the
    // not-found text.
    static QCoro::Task<> _loadTrader(QPointer<TraderHowToTab> self) {
        std::optional<TraderProfile> trader;
        try {
            trader = co_await self->_repository.getTrader(self->_traderId);
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        self->render(trader);
    }

    // Built without a parent; the caller hands it on to howToCard() and creates it only when there
    // is no text to show.
    QWidget *_buildPlaceholder() {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("howto_placeholder"));
        auto *column = new QVBoxLayout(box);
        column->setSpacing(8);
        auto *icon = new QLabel(box);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(Icons::pixmap(QStringLiteral("help_outline"), 56, OrvantaTheme::textDisabled));
        column->addWidget(icon);
        for (const auto &[text, css] :
             {std::pair{QStringLiteral("Brak instrukcji"), labelCss(OrvantaTheme::textPrimary, 18, 700)},
              std::pair{QStringLiteral("Trader nie udostępnił jeszcze instrukcji handlowych"),
                        labelCss(OrvantaTheme::textMuted, 14)}}) {
            QLabel *label = plainLabel(text, css, box);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            column->addWidget(label);
        }
        return box;
    }

    void render(const std::optional<TraderProfile> &trader) {
        if (!trader) {
            present(centredText(kNotFound, this, QStringLiteral("hub_not_found")));
            return;
        }
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 16);
        // Only the Polish text: this hub does not follow the application's language.
        const QString markdown = trader->howToMarkdown.value_or(QString());
        column->addWidget(howToCard(markdown, true, page, markdown.isEmpty() ? _buildPlaceholder() : nullptr));
        column->addStretch(1);
        present(scrolling(page, this));
    }

    QString _traderId;
    MockTraderRepository _repository;
};

// ---- info tab -----------------------------------------------------------------------------------

class TraderInfoTab final : public LoadingPage {
public:
    TraderInfoTab(const QString &traderId, QWidget *parent)
        : LoadingPage(QStringLiteral("TraderInfoTab"), parent), _traderId(traderId) {
        runDetached(_loadTrader(this));
    }

private:
    // Reads the trader first and then, for one id, the community profile, so the tab is tested
    // again between the two waits. The profile stays empty for other traders.
    static QCoro::Task<> _loadTrader(QPointer<TraderInfoTab> self) {
        std::optional<TraderProfile> trader;
        std::optional<UserProfile> profile;
        try {
            trader = co_await self->_repository.getTrader(self->_traderId);
            // Only the second trader has a community account to read.
            if (self && self->_traderId == kBrastowId)
                profile = co_await getBrastowSocialProfile();
        } catch (const std::exception &) {
            // The trader may already be filled in when the second read throws; clearing it makes
            // any exception here end in the not-found text.
            trader.reset();
        }
        if (!self)
            co_return;
        self->render(trader, profile);
    }

    void render(const std::optional<TraderProfile> &trader, const std::optional<UserProfile> &profile) {
        if (!trader) {
            present(centredText(kNotFound, this, QStringLiteral("hub_not_found")));
            return;
        }
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(16, 16, 16, 32);
        column->setSpacing(0);
        // The loader is empty because the profile has already been read by _loadTrader(). The card
        // is filled through setProfile(), and request() is not called on it. The display name is
        // passed for the card's generic kind, which also has to work when the profile is none.
        auto *card = new TraderProfileCard(ProfileCardKind::Generic, TraderHubConfig::genericAvatarUrl(), {}, page,
                                           trader->displayName);
        card->setProfile(profile);
        column->addWidget(card);
        column->addSpacing(24);
        column->addWidget(_buildAboutCard(*trader, page));
        column->addSpacing(16);
        column->addWidget(_buildSocialCards(*trader, page));
        column->addStretch(1);
        present(scrolling(page, this));
    }

    static QWidget *_buildAboutCard(const TraderProfile &trader, QWidget *parent) {
        // hubCard() returns the frame and hands back its column through this pointer; the contents
        // are added to that column, with the frame as their parent.
        QVBoxLayout *inside = nullptr;
        QFrame *card = hubCard(QStringLiteral("about_card"), parent, &inside);
        auto *row = new QHBoxLayout;
        auto *icon = new QLabel(card);
        icon->setPixmap(Icons::pixmap(QStringLiteral("info_outline"), 20, cyan));
        row->addWidget(icon);
        row->addWidget(plainLabel(QStringLiteral("O traderze"), labelCss(OrvantaTheme::textPrimary, 17, 700), card,
                                  QStringLiteral("about_title")),
                       1);
        inside->addLayout(row);
        inside->addSpacing(2);
        QLabel *bio = plainLabel(trader.bio, labelCss(OrvantaTheme::textSoft, 15), card, QStringLiteral("about_bio"));
        bio->setWordWrap(true);
        inside->addWidget(bio);
        return card;
    }

    // The at sign is put in front here, so a stored handle "abc" reads "@abc" on the card, while
    // the screen's header shows the handle as stored.
    static QWidget *_buildSocialCards(const TraderProfile &trader, QWidget *parent) {
        return new ContactCard(QStringLiteral("Instagram"), QStringLiteral("photo_camera"), instagramColours(),
                               u'@' + trader.handle, QUrl(trader.profileLink), parent);
    }

    QString _traderId;
    MockTraderRepository _repository;
};

} // namespace

TraderHubScreen::TraderHubScreen(QString traderId, QWidget *parent)
    : QWidget(parent), _traderId(std::move(traderId)), _views(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("TraderHubScreen"));
    // A plain QWidget subclass does not paint a style sheet background by itself; without this
    // attribute the colour set below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#TraderHubScreen { background: %1; }").arg(OrvantaTheme::hex(OrvantaTheme::deskSurface)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_views);
    render();
    // The first frame shows the loading state; the record is looked up on the next turn.
    QTimer::singleShot(0, this, [this] { runDetached(_loadTrader(this)); });
}

TraderHubScreen::~TraderHubScreen() = default;

// TraderNotFound leaves trader empty, which render() shows as the missing state. Both _trader and
// _isLoading are set before render(), because it picks the page from them.
QCoro::Task<> TraderHubScreen::_loadTrader(QPointer<TraderHubScreen> self) {
    std::optional<TraderProfile> trader;
    try {
        trader = co_await self->_repository.getTrader(self->_traderId);
    } catch (const TraderNotFound &) {
    }
    if (!self)
        co_return;
    self->_trader = std::move(trader);
    self->_isLoading = false;
    self->render();
}

// The header is created with the screen as parent, but adding it to the page's layout in render()
// moves it to the page, so it is deleted together with that page.
QWidget *TraderHubScreen::_deskHeader(const QString &title) {
    return hubHeader(title, QStringLiteral("person"), this);
}

// Replaces the whole page with one for the current state. Loading is tested first, then whether a
// record is held. The object name tells the three states apart.
void TraderHubScreen::render() {
    while (_views->count() > 0) {
        QWidget *w = _views->widget(0);
        _views->removeWidget(w);
        w->deleteLater();
    }
    auto *page = new QWidget(_views);
    page->setObjectName(_isLoading ? QStringLiteral("hub_loading")
                        : _trader  ? QStringLiteral("hub_loaded")
                                   : QStringLiteral("hub_missing"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_deskHeader(_trader ? _trader->handle : QStringLiteral("Trader Hub")));
    column->addWidget(hubDivider(page));
    if (_isLoading) {
        column->addWidget(new ProgressRing(32, page), 1);
    } else if (!_trader) {
        column->addWidget(centredText(kNotFound, page, QStringLiteral("hub_not_found")), 1);
    } else {
        // The labels and the bodies below must stay in the same order, since the tab's index is
        // used directly as the stack's index: tab 1 shows TraderHowToTab.
        QTabBar *tabs = hubTabBar({QStringLiteral("Sygnały"), QStringLiteral("Jak handlować"), QStringLiteral("Info")},
                                  OrvantaTheme::deskAccent, OrvantaTheme::deskTextGrey, false, page);
        column->addWidget(tabs);
        column->addWidget(hubDivider(page));
        auto *bodies = new QStackedWidget;
        // All three tabs are built at once, so their reads start now and not when a tab is first
        // opened. Switching tabs later only changes the visible body and reads nothing again.
        bodies->addWidget(new TraderSignalsTab(_traderId, bodies));
        bodies->addWidget(new TraderHowToTab(_traderId, bodies));
        bodies->addWidget(new TraderInfoTab(_traderId, bodies));
        connect(tabs, &QTabBar::currentChanged, bodies, &QStackedWidget::setCurrentIndex);
        column->addWidget(centred(bodies, page), 1);
    }
    _views->addWidget(page);
}
