/*
 * Shows a single trader's hub behind a login gate: a stack holds a login prompt built at
 * construction and a hub with three tabs, which exists only while there is a session. Each show
 * event and each auth notification ends in build(), which compares the session with the last
 * choice and swaps the view only when the two differ. Otherwise it just asks the profile card for
 * fresh data. The selected tab index lives in the screen rather than in the hub, so it outlasts a
 * sign-out. The texts are Polish and English pairs; a locale change rewrites those of the prompt
 * and the tab bar in place.
 */
#include "features/traders/hubs/trader_hub_velko_screen.h"

#include "features/analyses/bilingual_text.h"
#include "features/analyses/feeds/velko_analyses_chat.h"
#include "features/traders/hubs/trader_hub_parts.h"
#include "features/traders/trader_hub_config.h"

#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

using namespace trader_hubs;

namespace {

const QColor accent = OrvantaTheme::primary;
// Colours the tab bar only; headings, bullets, icons and the login button use accent.
const QColor tabBlue = OrvantaTheme::deskAccentLight;

// In each BilingualText the Polish text comes first and the English second, and of(polish) picks
// between them. Swapping the order in one entry would show that entry in the wrong language.
const BilingualText kPromptTitle{"Zaloguj się, aby kontynuować", "Log in to continue"};
const BilingualText kPromptText{
    "Sygnały Handlowe są dostępne po zalogowaniu. Zaloguj się lub utwórz konto, aby przejść dalej.",
    "Trading Signals are available after logging in. Log in or create an account to continue."};
const BilingualText kPromptButton{"Zaloguj się", "Log in"};
const BilingualText kTabAnalyses{"Analizy", "Analyses"};
const BilingualText kTabHowTo{"Jak handlować", "How to trade"};
// Both languages read the same here, yet it stays a pair so that all three tab titles go through
// the same of(polish) call.
const BilingualText kTabInfo{"Info", "Info"};
const BilingualText kRulesHeading{"Zasady handlu Velka Dorvika", "Velko Dorvik's trading rules"};
const BilingualText kAboutTitle{"O traderze", "About the trader"};

// One titled block of the rules tab. Each entry of lines becomes a bullet row of its own, so a
// text that should stay in one paragraph must stay in one entry.
struct RulesSection {
    BilingualText title;
    QList<BilingualText> lines;
};

// The list is built on the first call and then shared by reference, so filling the tab again in
// the other language copies nothing. The order here is the order on screen. In the braces, the
// first pair of a section is its title and the nested list holds its lines.
const QList<RulesSection> &rules() {
    static const QList<RulesSection> sections{
        {{"Filozofia", "Philosophy"},
         {{"Handluję na konkretnych poziomach, nie na emocjach. Każde wejście jest zaplanowane z góry — wiem gdzie "
           "wchodzę, gdzie zabezpieczam i gdzie realizuję zysk.",
           "I trade at specific levels, not on emotions. Every entry is planned in advance — I know where I enter, "
           "where I protect, and where I take profit."},
          {"Zamiast jednej pozycji stawiam siatkę zleceń i uśredniam cenę wejścia. Po wybiciu pierwszego targetu "
           "zabezpieczam się na break even — dzięki temu kontroluję ryzyko, a zysk prowadzę bez stresu.",
           "Instead of one position I use a grid of orders and average the entry price. After the first target is hit "
           "I protect at break even — so I control risk and run profit without stress."}}},
        {{"Styl handlu", "Trading style"},
         {{"Na wyznaczonych poziomach odpalam siatkę zleceń — rozgrywam kilka pozycji, uśredniając cenę wejścia i "
           "prowadząc je do wyznaczonych targetów.",
           "At defined levels I trigger a grid of orders — I run several positions, averaging entry price and managing "
           "them to defined targets."},
          {"Na targetach realizuję pojedyncze pozycje z siatki, stopniowo zamykając zysk.",
           "At targets I close individual positions from the grid, gradually locking in profit."},
          {"Zawsze po wybiciu TP1 zabezpieczam wszystkie pozostałe pozycje na break even — dzięki temu nawet jeśli "
           "rynek się cofnie, nie tracę.",
           "After TP1 is hit I always protect all remaining positions at break even — so even if the market pulls "
           "back, I don't lose."},
          {"Skupiam się na ogólnej sytuacji makroekonomicznej i geopolitycznej, analizując rynek z perspektywy "
           "instytucji — w oparciu o przepływy i zachowania dużych graczy.",
           "I focus on the overall macroeconomic and geopolitical situation, analysing the market from an "
           "institutional perspective — based on flows and behaviour of large players."},
          {"W praktyce handluję głównie z użyciem kontraktów Futures oraz opcji klasycznych, a zdobytą wiedzę "
           "wykorzystuję również w tradingu CFD.",
           "In practice I trade mainly with Futures and classic options, and use that knowledge in CFD trading as "
           "well."}}},
        {{"Proces decyzyjny", "Decision process"},
         {{"Zanim otworzę pozycję, wyznaczam strefy popytu i podaży, które mnie interesują.",
           "Before opening a position I define the supply and demand zones I'm interested in."},
          {"Czekam aż cena dojdzie do mojego poziomu — wtedy odpalam siatkę zleceń z góry zaplanowanym rozłożeniem.",
           "I wait for price to reach my level — then I trigger a grid of orders with a pre-planned layout."},
          {"Po wejściu nie siedzę przy wykresie — mam ustawione alerty na kluczowych poziomach, które informują mnie "
           "o potencjalnej zmianie kierunku.",
           "After entry I don't sit at the chart — I have alerts at key levels that inform me of a potential change "
           "in direction."},
          {"Pozycje prowadzę według planu: TP1 → zabezpieczenie na BE → realizacja kolejnych targetów.",
           "I manage positions according to plan: TP1 → protect at BE → then next targets."}}},
        {{"Dyscyplina i konsekwencja", "Discipline and consistency"},
         {{"Nie zmieniam zasad w trakcie gry. Zarówno przy zyskach, jak i stratach, trzymam się ustalonego "
           "procentowego ryzyka.",
           "I don't change the rules during the game. In both profits and losses I stick to the set percentage risk."},
          {"Handel opieram na powtarzalnym procesie, w którym najważniejsza jest kontrola emocji, cierpliwość i "
           "przestrzeganie własnego planu.",
           "I base trading on a repeatable process where the most important are emotional control, patience and "
           "following my own plan."}}},
    };
    return sections;
}

// The whole biography goes into one label, so the paragraph breaks are part of the text: a single
// \n after the headline and \n\n between paragraphs. Both languages need the same breaks to keep
// the same layout.
const BilingualText kBio{
    "Velko Dorvik – CEO ORVANTA\n"
    "Od ponad 5 lat aktywnie działam na rynkach finansowych. Jako założyciel i twórca aplikacji ORVANTA, łączę "
    "doświadczenie inwestora z pasją do edukacji i budowania społeczności traderów.\n\n"
    "Specjalizuje się w handlu opcjami klasycznymi oraz kontraktami futures, a zdobytą wiedzę wykorzystuje również do "
    "tradingu kontraktami CFD w oparciu o techniki Price Action.\n\n"
    "Stawiam na konsekwencję, dyscyplinę i długoterminowy rozwój, a filozofia „Trust the process\" odzwierciedla moje "
    "podejście do rynku i biznesu.",
    "Velko Dorvik – CEO ORVANTA\n"
    "I have been actively working in financial markets for over 5 years. As the founder and creator of the ORVANTA "
    "app, I combine investor experience with a passion for education and building a community of traders.\n\n"
    "I specialise in trading classic options and futures contracts, and use that knowledge in CFD trading based on "
    "Price Action techniques.\n\n"
    "I focus on consistency, discipline and long-term development, and the philosophy \"Trust the process\" reflects "
    "my approach to the market and business."};

// For texts longer than one line: word wrap lets the label grow in height instead of forcing its
// card wider. The optional name is handed on to plainLabel.
QLabel *wrapped(const QString &text, const QString &css, QWidget *parent, const QString &name = {}) {
    QLabel *label = plainLabel(text, css, parent, name);
    label->setWordWrap(true);
    return label;
}

// One section of the rules: a bold title, then a bullet row per text.
QWidget *buildSection(const RulesSection &section, bool polish, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    // No margins of its own: the gap between sections comes from the spacing of 22 that fillRules
    // sets on the card, and the 8 below applies only between the title and the rows.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(plainLabel(section.title.of(polish), labelCss(OrvantaTheme::textPrimary, 17, 700), box,
                                 QStringLiteral("rules_section_title")));
    for (const BilingualText &line : section.lines) {
        // The row has no parent until it is added to the column below, so its labels are given box
        // as their parent explicitly.
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        QLabel *bullet = plainLabel(QStringLiteral("• "), labelCss(accent, 15, 700), box);
        // The bullet is aligned to the top twice, inside its label and within the row, so that it
        // stays beside the first line when the text wraps over several.
        bullet->setAlignment(Qt::AlignTop);
        row->addWidget(bullet, 0, Qt::AlignTop);
        // The stretch of 1 against the bullet's 0 gives the text all the remaining width, which
        // also makes the wrapped lines start at the same indent.
        row->addWidget(wrapped(line.of(polish),
                               labelCss(OrvantaTheme::textSoft, 15) + QStringLiteral(" line-height: 150%;"), box,
                               QStringLiteral("rules_line")),
                       1);
        column->addLayout(row);
    }
    return box;
}

// Matches the fill callback that LanguagePage takes: a column and the language flag. It only
// appends, so a column filled twice without being emptied would hold two cards. The column must
// already be installed on a widget, because parentWidget() supplies the card's parent.
void fillRules(QVBoxLayout *column, bool polish) {
    // hubCard hands back the card's inner layout through this pointer; the contents go into that
    // layout, while the card itself goes into the column.
    QVBoxLayout *inside = nullptr;
    QFrame *card = hubCard(QStringLiteral("rules_card"), column->parentWidget(), &inside);
    inside->setSpacing(22);
    inside->addWidget(
        plainLabel(kRulesHeading.of(polish), labelCss(accent, 20, 700), card, QStringLiteral("rules_heading")));
    for (const RulesSection &section : rules())
        inside->addWidget(buildSection(section, polish, card));
    column->addWidget(card);
}

// Unlike fillRules, this leaves placing the card to the caller, which puts it above the contact
// cards in the info tab.
QWidget *aboutCard(bool polish, QWidget *parent) {
    QVBoxLayout *inside = nullptr;
    QFrame *card = hubCard(QStringLiteral("about_card"), parent, &inside);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *icon = new QLabel(card);
    icon->setPixmap(Icons::pixmap(QStringLiteral("info_outline"), 20, accent));
    row->addWidget(icon);
    row->addWidget(plainLabel(kAboutTitle.of(polish), labelCss(OrvantaTheme::textPrimary, 17, 700), card,
                              QStringLiteral("about_title")),
                   1);
    inside->addLayout(row);
    inside->addWidget(wrapped(kBio.of(polish),
                              labelCss(OrvantaTheme::textSoft, 15) + QStringLiteral(" line-height: 150%;"), card,
                              QStringLiteral("about_bio")));
    return card;
}

} // namespace

// The prompt is the first widget added to the empty stack, so QStackedWidget makes it current at
// once. A screen with no AuthProvider in reach therefore still shows the prompt.
TraderHubVelkoScreen::TraderHubVelkoScreen(QWidget *parent) : QWidget(parent), _views(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("TraderHubVelkoScreen"));
    // A QWidget subclass paints a style sheet background only with this attribute. The
    // #TraderHubVelkoScreen selector below keeps that background from spreading to the child
    // widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TraderHubVelkoScreen { background: %1; }")
                      .arg(OrvantaTheme::hex(OrvantaTheme::shellBackground)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_views);
    // The screen is pushed before it belongs to the tree that provides AuthProvider: it chooses
    // its view once it is shown.
    _prompt = _buildLoginPrompt();
    _views->addWidget(_prompt);
}

TraderHubVelkoScreen::~TraderHubVelkoScreen() = default;

// The bar is created in _buildTraderHubContent, so there is one only after build() has run with a
// session. Each new sign-in makes another, as it does for the feed, the profile card and the
// bodies, so callers should fetch these again after a session change instead of keeping them.
QTabBar *TraderHubVelkoScreen::tabBar() const {
    return _tabBar;
}

VelkoAnalysesChat *TraderHubVelkoScreen::feed() const {
    return _feed;
}

TraderProfileCard *TraderHubVelkoScreen::profileCard() const {
    return _profileCard;
}

QStackedWidget *TraderHubVelkoScreen::bodies() const {
    return _bodies;
}

// Answers from the view on display, not from the session, so it is also true before the first
// show, when build() has not run yet.
bool TraderHubVelkoScreen::showsLoginPrompt() const {
    return _views->currentWidget() == _prompt;
}

// The base class handles the event first. Only the locale matters here; style and font changes
// need no new texts.
void TraderHubVelkoScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        retranslate();
}

// Runs on every show, not just the first. build() copes with repeats: it registers its listener
// once and leaves an unchanged view alone.
void TraderHubVelkoScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    build();
}

// Brings the view in line with the session; called on show and by the auth listener. With no
// provider in reach it returns before marking anything, so the next show tries again from the
// start.
void TraderHubVelkoScreen::build() {
    static constexpr const char *listening = "orvanta_listens_to_auth";
    AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    if (!auth)
        return;
    // The dynamic property marks this screen as registered. Without it each show would add another
    // listener, and one notification would run build() several times.
    if (!property(listening).toBool()) {
        setProperty(listening, true);
        auth->addListener([this] { build(); }, this);
        // Example: with no session _hubShown becomes true while signedIn is false, so they differ
        // and the prompt branch runs. With a session it becomes false against true, and the hub is
        // built. Without this line, one of the two cases could look already done and return early.
        _hubShown = !auth->currentSession().has_value(); // forces the first choice below
    }
    const bool signedIn = auth->currentSession().has_value();
    // Equal flags mean the right view is already up. Returning here keeps the existing hub, with
    // its feed and selected tab, when the screen is merely shown again.
    if (signedIn == _hubShown) {
        // A notification without a change of session: the info tab asks for the profile again.
        if (_profileCard)
            _profileCard->request();
        return;
    }
    // Recorded before either view is touched, so a notification that re-enters build() meanwhile
    // finds the flags equal and does not build a second hub.
    _hubShown = signedIn;
    if (signedIn) {
        _hub = _buildTraderHubContent();
        // The hub has to be in the stack before setCurrentWidget can select it.
        _views->addWidget(_hub);
        _views->setCurrentWidget(_hub);
        // _buildTraderHubContent creates the profile card but does not call request(), so the
        // first request is made here, whichever tab is open.
        _profileCard->request();
    } else {
        // The prompt comes forward before the hub is taken out, so the stack never has to choose a
        // replacement for a removed current page. The prompt itself is never removed, only
        // covered.
        _views->setCurrentWidget(_prompt);
        // There is no hub on a first pass without a session; then switching to the prompt is all
        // there is to do.
        if (_hub) {
            // Signing out disposes the bodies: the feed releases its channel and timers.
            _views->removeWidget(_hub);
            // removeWidget neither deletes the hub nor changes its parent, so it is hidden and
            // destroyed explicitly. deleteLater waits for the event loop, because this code may be
            // running inside an auth notification.
            _hub->hide();
            _hub->deleteLater();
            _hub = nullptr;
        }
    }
}

// Builds the page once, in the constructor; it then lives as long as the screen. The object names
// given to the title, the text and the button are what retranslate() searches for, so a rename
// must be made in both places.
QWidget *TraderHubVelkoScreen::_buildLoginPrompt() {
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("velko_login_prompt"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(
        QStringLiteral("#velko_login_prompt { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                       " stop:0 %1, stop:1 %2); }")
            .arg(OrvantaTheme::hex(OrvantaTheme::deskSurface), OrvantaTheme::hex(OrvantaTheme::shellBackground)));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    // Lets the centre widget grow to fill the viewport, which gives the stretches around the card
    // room to work. In a window lower than the card, the content scrolls instead of being cut off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and the centre widget are styled transparent so that the page's gradient can
    // show behind the card.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *centre = new QWidget(scroll);
    centre->setObjectName(QStringLiteral("prompt_centre"));
    centre->setStyleSheet(QStringLiteral("#prompt_centre { background: transparent; }"));
    auto *centring = new QVBoxLayout(centre);
    centring->setContentsMargins(24, 24, 24, 24);
    auto *card = new QFrame(centre);
    card->setObjectName(QStringLiteral("prompt_card"));
    // Caps the card on wide windows; on narrow ones it can shrink, with the 24 pixel margins of
    // the centre kept on both sides.
    card->setMaximumWidth(400);
    card->setStyleSheet(QStringLiteral("#prompt_card { background: %1; border: 1px solid %2; border-radius: 20px; }")
                            .arg(OrvantaTheme::hex(OrvantaTheme::deskRaised), OrvantaTheme::rgba(accent, 0.3)));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(28, 32, 28, 28);
    column->setSpacing(16);
    auto *badge = new QLabel(card);
    // The fixed size and the border radius below belong together: half of 72 is 36, which makes
    // the badge a circle. Change one and the other must follow.
    badge->setFixedSize(72, 72);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("lock"), 34, accent));
    badge->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 36px;")
                             .arg(OrvantaTheme::rgba(accent, 0.12), OrvantaTheme::rgba(accent, 0.4)));
    column->addWidget(badge, 0, Qt::AlignHCenter);
    // The title, the text and the button start without words and are filled at the end of this
    // method, from the same pairs that retranslate() uses.
    QLabel *title =
        plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 22, 700), card, QStringLiteral("prompt_title"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel *text = wrapped(QString(), labelCss(OrvantaTheme::textSecondary, 15), card, QStringLiteral("prompt_text"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    auto *button = new QPushButton(card);
    button->setObjectName(QStringLiteral("prompt_login"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(48);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                         " font-size: 16px; font-weight: 700; }")
                              .arg(OrvantaTheme::hex(accent), OrvantaTheme::hex(OrvantaTheme::onPrimary)));
    // The navigator is looked up at the click, not here, because the screen is not yet in its
    // final place in the widget tree while the constructor runs. If none is found, the click does
    // nothing.
    connect(button, &QPushButton::clicked, this, [this] {
        // The prompt stays underneath: back from the gate it shows again, or the hub when signed in.
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushNamed(QStringLiteral("/profile-gate"));
    });
    column->addWidget(button);
    // Equal stretches above and below keep the card in the vertical middle; they shrink to nothing
    // when there is no spare height.
    centring->addStretch(1);
    centring->addWidget(card, 0, Qt::AlignHCenter);
    centring->addStretch(1);
    scroll->setWidget(centre);
    outer->addWidget(scroll);
    const bool polish = S::of(this).isPolish();
    title->setText(kPromptTitle.of(polish));
    text->setText(kPromptText.of(polish));
    button->setText(kPromptButton.of(polish));
    return page;
}

// Builds a fresh hub for each sign-in and sets _tabBar, _bodies, _feed and, through buildInfoTab,
// _profileCard. It neither adds the hub to the stack nor shows it; build() does both.
QWidget *TraderHubVelkoScreen::_buildTraderHubContent() {
    const bool polish = S::of(this).isPolish();
    auto *hub = new QWidget(_views);
    hub->setObjectName(QStringLiteral("velko_hub"));
    auto *column = new QVBoxLayout(hub);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(hubHeader(QStringLiteral("Velkofxor"), QStringLiteral("person"), hub));
    column->addWidget(hubDivider(hub));
    // The order of the titles has to match the order in which the bodies are added below and the
    // indices in retranslate(): 0 analyses, 1 how to trade, 2 info.
    _tabBar = hubTabBar({kTabAnalyses.of(polish), kTabHowTo.of(polish), kTabInfo.of(polish)}, tabBlue,
                        OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 150), false, hub);
    column->addWidget(_tabBar);

    _bodies = new QStackedWidget(hub);
    _feed = new VelkoAnalysesChat(_bodies);
    _bodies->addWidget(_feed);
    // The rules page has no profile card, hence the nullptr where the info tab passes one.
    _bodies->addWidget(new LanguagePage(QStringLiteral("velko_rules_tab"), nullptr, &fillRules, _bodies));
    _bodies->addWidget(buildInfoTab(_bodies));
    // The stretch of 1 gives the bodies all the height left under the header, the divider and the
    // tabs.
    column->addWidget(centred(_bodies, hub), 1);

    // Restores the remembered tab. If tab 2 was open at sign-out, the next hub opens on tab 2 as
    // well. This comes before the connect, so the restoring does not run selectTab and build()
    // stays the only one to request the profile at this point.
    _tabBar->setCurrentIndex(_tabs);
    _bodies->setCurrentIndex(_tabs);
    connect(_tabBar, &QTabBar::currentChanged, this, [this](int index) { selectTab(index); });
    return hub;
}

// Must run before anything uses _profileCard, which it assigns. The card is created without a
// parent and handed to the LanguagePage apart from the fill function, which adds only the cards
// that depend on the language or the contacts.
QWidget *TraderHubVelkoScreen::buildInfoTab(QWidget *parent) {
    const TraderContacts contacts = TraderHubConfig::velko();
    _profileCard = new TraderProfileCard(ProfileCardKind::Velko, contacts.avatarUrl(), &getVelkoData);
    // The fill function captures contacts by value, since it can be called after this method has
    // returned and its local variable is gone.
    return new LanguagePage(
        QStringLiteral("velko_info_tab"), _profileCard,
        [contacts](QVBoxLayout *column, bool polish) {
            // The cards take the widget that owns the column as their parent, so the column must
            // be installed on it before the fill function runs.
            QWidget *page = column->parentWidget();
            column->addWidget(aboutCard(polish, page));
            // The handles are configured without the @, which is added here for display; the link
            // is a separate field. The phone number further down is shown as it stands.
            column->addWidget(new ContactCard(QStringLiteral("Instagram"), QStringLiteral("photo_camera"),
                                              instagramColours(), u'@' + contacts.instagramHandle,
                                              QUrl(contacts.instagramUrl), page));
            column->addWidget(new ContactCard(QStringLiteral("Telegram"), QStringLiteral("send"), telegramColours(),
                                              u'@' + contacts.telegramHandle, QUrl(contacts.telegramUrl), page));
            column->addWidget(new ContactCard(QStringLiteral("WhatsApp"), QStringLiteral("chat"), whatsappColours(),
                                              contacts.phone, QUrl(contacts.whatsappUrl), page));
        },
        parent);
}

// Handles a change coming from the tab bar. It does not move the bar itself, so calling it
// directly would switch the body and leave the old tab highlighted.
void TraderHubVelkoScreen::selectTab(int index) {
    // Kept in the screen so that _buildTraderHubContent can restore it after the hub has been
    // deleted and built again.
    _tabs = index;
    _bodies->setCurrentIndex(index);
    // Every tab change asks for the profile again; the card keeps what it shows meanwhile.
    if (_profileCard)
        _profileCard->request();
}

// Changes texts in place instead of rebuilding, so the feed and the selected tab survive a
// language change. The rules and info pages are not touched here: they are LanguagePages, whose
// fill functions receive the language flag.
void TraderHubVelkoScreen::retranslate() {
    const bool polish = S::of(this).isPolish();
    // Without a hub there is no tab bar to translate, but the prompt below always exists and is
    // updated even while the hub covers it, so it is in the right language after a sign-out.
    if (_tabBar) {
        _tabBar->setTabText(0, kTabAnalyses.of(polish));
        _tabBar->setTabText(1, kTabHowTo.of(polish));
        _tabBar->setTabText(2, kTabInfo.of(polish));
    }
    if (auto *title = _prompt->findChild<QLabel *>(QStringLiteral("prompt_title")))
        title->setText(kPromptTitle.of(polish));
    if (auto *text = _prompt->findChild<QLabel *>(QStringLiteral("prompt_text")))
        text->setText(kPromptText.of(polish));
    if (auto *button = _prompt->findChild<QPushButton *>(QStringLiteral("prompt_login")))
        button->setText(kPromptButton.of(polish));
}
