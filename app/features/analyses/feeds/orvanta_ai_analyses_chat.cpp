/*
 * Sets up a trading-room feed for the AI room and puts a folding section of rules above its posts.
 * The constructor hands the base a config and calls initFeed(), which asks buildAbovePosts() for
 * the section while it builds the page. Each rebuild() of the base ends in rebuildExtras(), which
 * refills the texts when the room's language has changed and hides the section during loading. A
 * click on the bar goes through setHowToExpanded(), which animates the holder's maximum height and
 * the arrow's turn.
 */
#include "features/analyses/feeds/orvanta_ai_analyses_chat.h"

#include "features/analyses/feeds/brastow_analyses_chat.h"

#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "ui/turning_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// One row of the section. The icon is a Latin-1 icon name, and both texts give Polish first and
// English second.
struct Rule {
    const char *icon;
    BilingualText title;
    BilingualText text;
};

// The order here is the order on screen. fillRules() matches texts to rows by index, so rows must
// be built from this same table in the same order.
const Rule kRules[] = {
    {"smart_toy",
     {"Automatyczne sygnały AI", "Automatic AI signals"},
     {"Sygnały są generowane automatycznie przez sztuczną inteligencję ORVANTA. Zarządzanie pozycją jest "
      "pozostawione Tobie — tutaj skupiamy się na wejściach.",
      "Signals are generated automatically by ORVANTA AI. Position management is up to you — here we focus on "
      "entries."}},
    {"trending_up",
     {"Strategia na wybicia", "Breakout strategy"},
     {"Strategia opiera się na wybiciach poziomów i impulsywnym zebraniu płynności. Gdy podana jest strefa, "
      "ustawiasz 5–8 pozycji tworząc siatkę i czekasz na wybicie.",
      "The strategy is based on level breakouts and impulsive liquidity grabs. When a zone is given, set 5–8 "
      "positions forming a grid and wait for the breakout."}},
    {"swap_vert",
     {"Strefa może się rozszerzyć", "Zone may widen"},
     {"Podana strefa może rozszerzyć się o 30–40 pips w obu kierunkach. Obserwuj samodzielnie, czy na danym "
      "poziomie nastąpi silna reakcja — odbicie lub mocne wybicie.",
      "The given zone may widen by 30–40 pips in both directions. Watch for strong reactions at levels — bounces "
      "or strong breakouts."}},
    {"shield",
     {"SL 30 pips — od skrajnej pozycji", "SL 30 pips — from the edge position"},
     {"Stop Loss 30 pips jest liczony od najniższej/najwyższej pozycji w siatce. Jeśli strefa kończy się np. na "
      "4997 i widzisz, że zebrali poziom z 5002 i spadają — nie zamykaj, rozgrywaj zgodnie z założeniem.",
      "Stop Loss 30 pips is measured from the lowest/highest position in the grid. If the zone ends at e.g. 4997 "
      "and the level at 5002 gets swept and price drops — don't close, play according to the plan."}},
    {"exit_to_app",
     {"Kiedy wyjść?", "When to exit?"},
     {"Jeśli pozycja mocno wybije się przez poziom bez oznak odwrócenia ani przebicia — wychodzisz z pozycji. "
      "Pamiętaj: ruchy impulsywne, gramy na wybicie — sam zarządzaj pozycją.",
      "If the position breaks strongly through a level with no signs of reversal — exit the position. Remember: "
      "impulsive moves, we play for breakouts — manage the position yourself."}},
    {"warning",
     {"Zarządzanie ryzykiem", "Risk management"},
     {"Max 3–7% ryzyka na transakcję. Gdy pozycja odjedzie 30–50 pips od najwyższego entry — zabezpiecz i "
      "realizuj część zysków.",
      "Max 3–7% risk per trade. When the position moves 30–50 pips from the highest entry — secure and take "
      "partial profits."}},
};

const BilingualText kHowToTitle{"Jak rozgrywać sygnały?", "How to play signals?"};

// The bar reacts to a click anywhere on it.
class ClickableBar final : public QWidget {
public:
    // The callback is called without a check, so it must not be empty.
    ClickableBar(std::function<void()> onClick, QWidget *parent) : QWidget(parent), _onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A press that is dragged off the bar before the release does not count as a click,
        // because the release point must still lie inside the bar.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onClick();
    }

private:
    std::function<void()> _onClick;
};

} // namespace

// The config comes from a lambda that runs before the base exists, so it must not touch this
// object. It starts from the texts of BrastowAnalysesChat and replaces just the ones that differ
// here.
OrvantaAiAnalysesChat::OrvantaAiAnalysesChat(QWidget *parent)
    : TradingRoomFeed(
          [] {
              TradingRoomFeedConfig config{QStringLiteral("[OrvantaAiAnalysesChat]"),
                                           QStringLiteral("orvanta_ai_analyses_chat"),
                                           TradingRooms::orvantaAi(),
                                           OrvantaTheme::neonGreen,
                                           OrvantaTheme::feedGreenDeep,
                                           BrastowAnalysesChat::texts(),
                                           QString(),
                                           QStringLiteral("ORVANTA AI"),
                                           QStringLiteral("AI BOT")};
              config.texts.headerTitle = {"Orvanta AI", "Orvanta AI"};
              config.texts.headerSubtitle = {"Sygnały AI", "AI Signals"};
              config.texts.emptySubtitle = {"Orvanta AI wkrótce opublikuje nowe analizy",
                                            "Orvanta AI will publish new analyses soon"};
              config.botAuthor = true;
              // Makes the base choose the header and empty-state subtitles by the bound room's
              // language, as fillRules() does for the section, while the title still follows the
              // string table.
              config.subtitlesByRoomLanguage = true;
              return config;
          }(),
          parent) {
    // Called here and not in the base constructor: while the base is being constructed, a virtual
    // call would not yet reach this class's buildAbovePosts() and rebuildExtras().
    initFeed();
}

QWidget *OrvantaAiAnalysesChat::buildAbovePosts() {
    return _buildHowToPlaySection();
}

// Builds the section once, closed and without texts. The labels stay empty until fillRules() runs
// from a rebuild, so a change of language needs no new widgets.
QWidget *OrvantaAiAnalysesChat::_buildHowToPlaySection() {
    const QColor green = OrvantaTheme::neonGreen;
    _section = new QWidget(this);
    _section->setObjectName(QStringLiteral("ai_how_to_section"));
    _section->setAttribute(Qt::WA_StyledBackground);
    // The selector names the section itself, so the bottom border is not repeated on the widgets
    // inside it.
    _section->setStyleSheet(
        QStringLiteral("QWidget#ai_how_to_section { background: %1; border-bottom: 1px solid %2; }")
            .arg(OrvantaTheme::hex(OrvantaTheme::screenBackground), OrvantaTheme::rgba(green, 0.08)));
    auto *column = new QVBoxLayout(_section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _bar = new ClickableBar([this] { setHowToExpanded(!_isHowToExpanded); }, _section);
    _bar->setObjectName(QStringLiteral("ai_how_to_bar"));
    auto *row = new QHBoxLayout(_bar);
    row->setContentsMargins(20, 12, 20, 12);
    row->setSpacing(12);
    auto *tile = new QLabel(_bar);
    tile->setFixedSize(32, 32);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(QStringLiteral("menu_book"), 18, green));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(OrvantaTheme::rgba(green, 0.12)));
    row->addWidget(tile);
    _howToTitle = plainLabel(QString(), labelCss(green, 14, 600), _bar, QStringLiteral("ai_how_to_title"));
    row->addWidget(_howToTitle, 1);
    // The local pointer keeps the TurningIcon type that the animation's lambda needs for
    // setTurn(), while the member is a plain QWidget pointer.
    auto *arrow = new TurningIcon(QStringLiteral("keyboard_arrow_down"),
                                  OrvantaTheme::withAlpha(OrvantaTheme::neonGreen, 153), _bar);
    arrow->setObjectName(QStringLiteral("ai_how_to_arrow"));
    _arrow = arrow;
    row->addWidget(arrow);
    column->addWidget(_bar);

    // The holder's height animates; the panel inside scrolls when the rules do not fit.
    _panelHolder = new QWidget(_section);
    _panelHolder->setObjectName(QStringLiteral("ai_how_to_holder"));
    // Zero height is the closed state and must agree with _isHowToExpanded, which starts as false.
    _panelHolder->setMaximumHeight(0);
    auto *holderColumn = new QVBoxLayout(_panelHolder);
    // panelHeight() adds the bottom margin of 16 to the content height, so the two numbers must
    // change together.
    holderColumn->setContentsMargins(20, 0, 20, 16);
    _panel = new QScrollArea(_panelHolder);
    _panel->setObjectName(QStringLiteral("ai_how_to_panel"));
    _panel->setWidgetResizable(true);
    _panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _panel->setStyleSheet(QStringLiteral("QScrollArea#ai_how_to_panel { background: %1; border: 1px solid %2;"
                                         " border-radius: 12px; }")
                              .arg(OrvantaTheme::hex(OrvantaTheme::cardDeep), OrvantaTheme::rgba(green, 0.15)));
    // Created without a parent because setWidget() below hands its ownership to the scroll area.
    auto *rulesPage = new QWidget;
    rulesPage->setObjectName(QStringLiteral("ai_how_to_rules"));
    rulesPage->setStyleSheet(QStringLiteral("QWidget#ai_how_to_rules { background: transparent; }"));
    _rules = new QVBoxLayout(rulesPage);
    _rules->setContentsMargins(16, 16, 16, 16);
    _rules->setSpacing(14);
    // Adds one row for each rule, in table order, so that row i of the layout belongs to
    // kRules[i].
    for (const Rule &rule : kRules)
        _rules->addWidget(_howToItem(QString::fromLatin1(rule.icon), rulesPage));
    _panel->setWidget(rulesPage);
    holderColumn->addWidget(_panel);
    column->addWidget(_panelHolder);

    // Each step sets the holder's maximum height, and the layout then gives the freed or taken
    // space to the posts below. Both end values are ints, which is why toInt() reads them exactly.
    _heightAnimation = new QVariantAnimation(this);
    _heightAnimation->setDuration(300);
    _heightAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { _panelHolder->setMaximumHeight(value.toInt()); });
    // Runs as long as the height animation, so arrow and panel finish together. The turn goes from
    // 0 when closed to 1 when open.
    _arrowAnimation = new QVariantAnimation(this);
    _arrowAnimation->setDuration(300);
    connect(_arrowAnimation, &QVariantAnimation::valueChanged, this,
            [arrow](const QVariant &value) { arrow->setTurn(value.toReal()); });
    return _section;
}

// Lays out one rule as an icon tile on the left and a title over a text on the right. Both labels
// are children of the item and carry object names, by which fillRules() finds them.
QWidget *OrvantaAiAnalysesChat::_howToItem(const QString &icon, QWidget *parent) {
    const QColor green = OrvantaTheme::neonGreen;
    auto *item = new QWidget(parent);
    item->setObjectName(QStringLiteral("ai_how_to_rule"));
    auto *row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *tile = new QLabel(item);
    tile->setFixedSize(28, 28);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(Icons::pixmap(icon, 16, green));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 8px; margin-top: 2px;").arg(OrvantaTheme::rgba(green, 0.12)));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 13, 600), item,
                                QStringLiteral("ai_how_to_rule_title")));
    texts->addWidget(plainLabel(
        QString(), labelCss(OrvantaTheme::withAlpha(OrvantaTheme::textPrimary, 128), 12) + u"line-height: 140%;", item,
        QStringLiteral("ai_how_to_rule_text")));
    // The search also returns the icon tile, where word wrap changes nothing because it shows a
    // pixmap.
    for (QLabel *label : item->findChildren<QLabel *>())
        label->setWordWrap(true);
    row->addLayout(texts, 1);
    return item;
}

void OrvantaAiAnalysesChat::fillRules() {
    // The section speaks the bound room's language, not the string table's.
    const bool polish = languageCode() != u"en";
    // Any language code other than "en" gives the Polish texts, the same rule the base uses for
    // the room's subtitles.
    _howToTitle->setText(kHowToTitle.of(polish));
    // Stops at the shorter of the layout and the table, so neither is read past its end.
    for (int i = 0; i < _rules->count() && i < int(std::size(kRules)); ++i) {
        QWidget *item = _rules->itemAt(i)->widget();
        // The result of findChild() is used unchecked, so these names must stay equal to the ones
        // set in _howToItem().
        item->findChild<QLabel *>(QStringLiteral("ai_how_to_rule_title"))->setText(kRules[i].title.of(polish));
        item->findChild<QLabel *>(QStringLiteral("ai_how_to_rule_text"))->setText(kRules[i].text.of(polish));
    }
    // Remembered so that later rebuilds in the same language leave the labels alone.
    _rulesLanguage = languageCode();
}

// Runs at the end of each rebuild of the base, which happens on every load, so the texts are
// compared by language first and not set again each time.
void OrvantaAiAnalysesChat::rebuildExtras() {
    if (_rulesLanguage != languageCode())
        fillRules();
    // Shown with the posts or the empty state, never beside the first load's spinner.
    _section->setVisible(!isLoading());
}

// The height the open holder needs: the rules' size hint, 2 for the panel's top and bottom border
// and 16 for the holder's bottom margin, capped at a share of the window. In a window 800 high the
// cap is 280: rules of 200 give 218, while rules of 400 would need 418, get 280 and scroll.
int OrvantaAiAnalysesChat::panelHeight() const {
    const int content = _panel->widget()->sizeHint().height() + 2 + 16;
    const int cap = int(window()->height() * howToMaxHeightShare);
    return std::min(content, cap);
}

// Asking for the state already set does nothing, so a running animation is not restarted. The flag
// changes at once and therefore tells the state being moved to, not the height reached so far.
void OrvantaAiAnalysesChat::setHowToExpanded(bool expanded) {
    if (_isHowToExpanded == expanded)
        return;
    _isHowToExpanded = expanded;
    _heightAnimation->stop();
    // Starts from the height reached so far, so a click midway turns back smoothly: stopped at 120
    // on the way to 280, the panel closes from 120 to 0.
    _heightAnimation->setStartValue(_panelHolder->maximumHeight());
    _heightAnimation->setEndValue(expanded ? panelHeight() : 0);
    _heightAnimation->start();
    _arrowAnimation->stop();
    _arrowAnimation->setStartValue(expanded ? 0.0 : 1.0);
    _arrowAnimation->setEndValue(expanded ? 1.0 : 0.0);
    _arrowAnimation->start();
}

void OrvantaAiAnalysesChat::resizeEvent(QResizeEvent *event) {
    TradingRoomFeed::resizeEvent(event);
    // The cap depends on the window's height, so an open panel is measured again on a resize.
    // During the animation this is left out, since its next step would overwrite the value.
    if (_isHowToExpanded && _heightAnimation->state() != QAbstractAnimation::Running)
        _panelHolder->setMaximumHeight(panelHeight());
}
