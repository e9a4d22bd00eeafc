/*
 * Builds a hub of three pages, feed, how-to and info, in a stack whose page numbers match the tab
 * numbers. A tab change either switches the page and asks the profile card for a new read or, for
 * the how-to tab without a session, starts the login prompt and returns to the feed. The how-to
 * page reads its record once in a detached coroutine and redraws when the answer comes. On a
 * language change the screen renames its tabs, while the how-to and info pages rebuild their own
 * texts.
 */
#include "features/traders/hubs/trader_hub_brastow_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/analyses/feeds/brastow_analyses_chat.h"
#include "features/traders/hubs/trader_how_to_view.h"
#include "features/traders/hubs/trader_hub_parts.h"
#include "features/traders/mock_trader_repository.h"
#include "features/traders/trader_hub_config.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/brastow_signals_service.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/gates/login_guards.h"
#include "widgets/progress_ring.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace trader_hubs;

namespace {

const QColor tabBlue = OrvantaTheme::deskAccentLight;

const BilingualText kTabAnalyses{"Analizy", "Analyses"};
const BilingualText kTabHowTo{"Jak handlować", "How to trade"};
const BilingualText kTabInfo{"Info", "Info"};
const BilingualText kCannotLoad{"Nie można załadować instrukcji", "Cannot load instructions"};
const BilingualText kSoon{"Instrukcje handlowe będą dostępne wkrótce", "Trading instructions will be available soon"};
const BilingualText kAboutTitle{"O traderze", "About the trader"};

// The hub's own biography (the built-in record's gives another number of years).
const BilingualText kBio{
    "Brastow – Profesjonalny trader z ponad 7-letnim doświadczeniem na rynkach finansowych. Specjalizuje się w handlu "
    "złotem (XAUUSD), wykorzystując zaawansowane techniki analizy technicznej i fundamentalnej.\n\n"
    "Jego podejście do tradingu opiera się na precyzyjnym zarządzaniu ryzykiem i konsekwentnym stosowaniu sprawdzonych "
    "strategii. Dzięki głębokiej wiedzy o rynkach i umiejętności czytania między wierszami, potrafi identyfikować "
    "kluczowe strefy wejścia i wyjścia z pozycji.\n\n"
    "Brastow to trader, który nie boi się mówić prawdy o rynkach – jego analizy są szczere, bezpośrednie i oparte na "
    "rzeczywistych doświadczeniach. Dzieli się swoją wiedzą w sposób przystępny, pomagając innym traderom rozwijać "
    "swoje umiejętności i unikać typowych błędów.",
    "Brastow – A professional trader with over 7 years of experience in the financial markets. He specializes in "
    "trading gold (XAUUSD), using advanced technical and fundamental analysis techniques.\n\n"
    "His approach to trading is based on precise risk management and consistent application of proven strategies. "
    "With deep market knowledge and the ability to read between the lines, he can identify key entry and exit "
    "zones.\n\n"
    "Brastow is a trader who is not afraid to speak the truth about the markets – his analyses are honest, "
    "straightforward and based on real experience. He shares his knowledge in an accessible way, helping other "
    "traders develop their skills and avoid common mistakes."};

// The how-to tab: the second trader's built-in record, read once per opening of the hub.
class BrastowHowToTab final : public QWidget {
public:
    // The layout has to exist before render(), which adds its widget through layout(). The first
    // render shows the progress ring, since _loading is still true, and the detached read replaces
    // it later.
    explicit BrastowHowToTab(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("brastow_howto_tab"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        render();
        runDetached(_loadTrader(this));
    }

protected:
    void changeEvent(QEvent *event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::LocaleChange)
            render();
    }

private:
    // Static with a guarded pointer, because the tab can be deleted while the read is suspended;
    // the pointer is then null and nothing is updated. An exception is swallowed and leaves
    // `trader` empty, which render() shows as the failure message.
    static QCoro::Task<> _loadTrader(QPointer<BrastowHowToTab> self) {
        std::optional<TraderProfile> trader;
        try {
            trader = co_await self->_repository.getTrader(QStringLiteral("trader_pemrin"));
        } catch (const std::exception &) {
        }
        if (!self)
            co_return;
        self->_trader = std::move(trader);
        self->_loading = false;
        self->render();
    }

    QWidget *_buildPlaceholder(bool polish) {
        QLabel *label = plainLabel(kSoon.of(polish), labelCss(OrvantaTheme::textSecondary, 15), nullptr,
                                   QStringLiteral("howto_placeholder"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    }

    // Swaps the tab's one visible widget according to the state: the ring while loading, a message
    // without a record, otherwise the scrolled card. It builds from nothing each time, so it
    // serves the first display, the answer and a language change alike.
    void render() {
        const bool polish = S::of(this).isPolish();
        if (_shown)
            _shown->deleteLater();
        QWidget *next = nullptr;
        if (_loading) {
            next = new ProgressRing(32, this);
        } else if (!_trader) {
            QLabel *label = plainLabel(kCannotLoad.of(polish), labelCss(OrvantaTheme::textPrimary, 16), this,
                                       QStringLiteral("howto_failed"));
            label->setAlignment(Qt::AlignCenter);
            next = label;
        } else {
            // The English text is taken only outside Polish and only when it isn't empty. In
            // English with howToMarkdownEn equal to "", the test fails and the reader gets
            // howToMarkdown instead.
            const std::optional<QString> &english = _trader->howToMarkdownEn;
            const std::optional<QString> chosen =
                !polish && english && !english->isEmpty() ? english : _trader->howToMarkdown;
            auto *scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("howto_scroll"));
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
            auto *page = new QWidget(scroll);
            page->setObjectName(QStringLiteral("hub_page"));
            page->setStyleSheet(QStringLiteral("#hub_page { background: transparent; }"));
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(16, 16, 16, 32);
            // A missing and an empty text count alike: both put the placeholder in the card. With
            // real text the last argument is null, which makes howToCard show the Markdown.
            const bool hasText = chosen && !chosen->isEmpty();
            column->addWidget(
                howToCard(chosen.value_or(QString()), polish, page, hasText ? nullptr : _buildPlaceholder(polish)));
            column->addStretch(1);
            scroll->setWidget(page);
            next = scroll;
        }
        _shown = next;
        layout()->addWidget(next);
    }

    MockTraderRepository _repository;
    // Tells waiting from failure: an empty _trader means the ring while this is true and the
    // failure message once it is false.
    bool _loading = true;
    std::optional<TraderProfile> _trader;
    QPointer<QWidget> _shown;
};

QWidget *aboutCard(bool polish, const TraderContacts &contacts, QWidget *parent) {
    QVBoxLayout *inside = nullptr;
    QFrame *card = hubCard(QStringLiteral("about_card"), parent, &inside);
    inside->addWidget(plainLabel(kAboutTitle.of(polish), labelCss(OrvantaTheme::textPrimary, 17, 700), card,
                                 QStringLiteral("about_title")));
    QLabel *bio =
        plainLabel(kBio.of(polish), labelCss(OrvantaTheme::textSoft, 15) + QStringLiteral(" line-height: 150%;"), card,
                   QStringLiteral("about_bio"));
    bio->setWordWrap(true);
    inside->addWidget(bio);
    inside->addSpacing(6);
    inside->addWidget(sectionHeading(QStringLiteral("Social Media"), card));
    // The photo-sharing tile, without a handle.
    inside->addWidget(new ContactCard(QStringLiteral("Instagram"), QStringLiteral("photo_camera"), instagramColours(),
                                      QString(), QUrl(contacts.instagramUrl), card));
    return card;
}

} // namespace

TraderHubBrastowScreen::TraderHubBrastowScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TraderHubBrastowScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TraderHubBrastowScreen { background: %1; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::shellBackground)));
    BrastowSignalsService::initializeStreams();
    Log::print(QStringLiteral("🔍 [BRASTOW_TRADER_HUB] Testing streams..."));
    Log::print(QStringLiteral("🔍 [BRASTOW_TRADER_HUB] Building TraderHubBrastowScreen"));

    const bool polish = S::of(this).isPolish();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(hubHeader(QStringLiteral("Brastow"), QStringLiteral("person"), this));
    column->addWidget(hubDivider(this));
    _tabBar = hubTabBar({kTabAnalyses.of(polish), kTabHowTo.of(polish), kTabInfo.of(polish)}, tabBlue,
                        OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 150), true, this);
    column->addWidget(_tabBar);
    _bodies = new QStackedWidget(this);
    _feed = new BrastowAnalysesChat;
    // The pages go in by tab order, feed 0, how-to 1 and info 2, because onTabChanged() hands the
    // tab's index straight to the stack. Moving one means moving its tab label and the check for
    // index 1 too.
    _bodies->addWidget(_wrapDesktop(true, _feed, _bodies));
    _bodies->addWidget(_wrapDesktop(true, new BrastowHowToTab(nullptr), _bodies));
    _bodies->addWidget(_wrapDesktop(true, buildInfoTab(nullptr), _bodies));
    column->addWidget(_bodies, 1);
    connect(_tabBar, &QTabBar::currentChanged, this, [this](int index) { onTabChanged(index); });
}

TraderHubBrastowScreen::~TraderHubBrastowScreen() = default;

TraderProfileCard *TraderHubBrastowScreen::profileCard() const {
    return _profileCard;
}

int TraderHubBrastowScreen::currentTab() const {
    return _tabBar->currentIndex();
}

QWidget *TraderHubBrastowScreen::_wrapDesktop(bool desktop, QWidget *body, QWidget *parent) {
    if (!desktop) {
        body->setParent(parent);
        return body;
    }
    return centred(body, parent);
}

// The profile card is handed over as the page's kept widget: a language change rebuilds the about
// card below it but leaves this one, with the profile it has already read, in place.
QWidget *TraderHubBrastowScreen::buildInfoTab(QWidget *parent) {
    const TraderContacts contacts = TraderHubConfig::brastow();
    _profileCard = new TraderProfileCard(ProfileCardKind::Brastow, contacts.avatarUrl(), &getBrastowSocialProfile);
    return new LanguagePage(
        QStringLiteral("brastow_info_tab"), _profileCard,
        [contacts](QVBoxLayout *column, bool polish) {
            // `contacts` is captured by value because the page calls this again long after
            // buildInfoTab() has returned. The parent is the block that the page discards on its
            // next rebuild, so the old card goes with it.
            column->addWidget(aboutCard(polish, contacts, column->parentWidget()));
        },
        parent);
}

// Asks for the profile on the first show and hooks up to AuthProvider. Once listening, later shows
// return early; without a provider _listening stays false, so the next show looks again and also
// requests again.
void TraderHubBrastowScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_listening)
        return;
    // Pushed before it joins the tree that provides AuthProvider: it starts listening once shown.
    if (auto *auth = Provider::maybeOf<AuthProvider>(this)) {
        _listening = true;
        auth->addListener(
            [this] {
                if (_profileCard)
                    _profileCard->request();
            },
            this);
    }
    if (_profileCard)
        _profileCard->request();
}

// Runs for taps and for the setCurrentIndex() below. From info without a session, a tap on how-to
// gives index 1: the prompt is started, the bar goes to 0, and the nested call with 0 switches the
// stack from page 2 to the feed and requests the profile. The early return then keeps page 1 from
// being shown.
void TraderHubBrastowScreen::onTabChanged(int index) {
    const auto *auth = Provider::maybeOf<AuthProvider>(this);
    if (index == 1 && !(auth && auth->currentSession())) {
        // Detached, so the tab bar goes back without waiting for the prompt. Its outcome is not
        // read here, and nothing here moves on to the how-to tab after a login.
        runDetached(LoginGuards::guardAndOpenLoginPrompt(this, kTabHowTo.of(S::of(this).isPolish())));
        _tabBar->setCurrentIndex(0);
        return;
    }
    _bodies->setCurrentIndex(index);
    if (_profileCard)
        _profileCard->request();
}

void TraderHubBrastowScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        retranslate();
}

// Only the labels change, in the order the constructor gave them; the chosen tab and the page
// shown stay as they are.
void TraderHubBrastowScreen::retranslate() {
    const bool polish = S::of(this).isPolish();
    _tabBar->setTabText(0, kTabAnalyses.of(polish));
    _tabBar->setTabText(1, kTabHowTo.of(polish));
    _tabBar->setTabText(2, kTabInfo.of(polish));
}
