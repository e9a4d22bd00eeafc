/*
 * Builds a card of collapsible help panels from a fixed table of Polish and English texts. The
 * constructor turns each table entry into a header, a hidden body and an animation, and a panel's
 * place in the table is its index in all the lists as well as in the set of open panels. A tap or
 * key press on a header calls toggle(), which updates that set, shows or hides the body and turns
 * the chevron. Labels are created empty and recorded next to their text; retranslate() fills them
 * at the end of construction and again when the locale changes.
 */
#include "features/market/fg_interpretation_section.h"

#include "features/analyses/bilingual_text.h"
#include "features/market/market_widgets.h"

#include "l10n/s.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/painted_glow.h"
#include "ui/plain_label.h"
#include "ui/turning_icon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>
#include <vector>

namespace {

const QColor kBodyText{0xD4, 0xDE, 0xE8};
const QColor kOpenBody{0x0F, 0x0F, 0x10};
const QColor kCardTop{0x0D, 0x0F, 0x12};
const QColor kCardBottom{0x10, 0x13, 0x18};
// The panels' dots have colours of their own; only the first matches its band.
const QColor kDotRed{0xFF, 0x5C, 0x5C};

// The kind decides how the constructor lays a piece out: a paragraph is one rich-text label, a
// subhead a bold plain one with extra room above, a bullet a row of dot and text.
enum class Kind { paragraph, subhead, bullet };

// One block of a panel's body. The blocks appear in the order of the table, and nothing but that
// order ties a bullet to the subhead above it.
struct Piece {
    Kind kind;
    BilingualText text;
};

// A header starts with either the icon or the dot, never both. The dot's colour is read only when
// the icon is null, so the entries with an icon leave it at the default.
struct PanelText {
    BilingualText title;
    QColor dot;       // the leading mark when there is no icon
    const char *icon; // a Material icon name, or none
    std::vector<Piece> pieces;
};

const BilingualText kHeading{"Jak interpretować Fear & Greed Index", "How to interpret Fear & Greed Index"};
const BilingualText kIntroduction{
    "Indeks pokazuje dominującą emocję rynku w skali 0–100. To filtr kontekstowy — pomaga przewidzieć reakcje "
    "rynku i ryzyko błędów poznawczych (FOMO, panika).",
    "The index shows the dominant market emotion on a scale of 0–100. It's a contextual filter — helps predict "
    "market reactions and the risk of cognitive biases (FOMO, panic)."};

// The band panels share these two subheads; each piece holds its own copy, so a change here
// reaches all of them.
const BilingualText kWhatToDo{"Co robić", "What to do"};
const BilingualText kWatchOut{"Na co uważać", "What to watch out for"};

// The table is built on the first call and then lives until the program ends. That lifetime
// matters: the section keeps pointers to the texts inside it, so the vector must not be rebuilt,
// returned by value or changed later. The order of the entries is the order on screen and gives
// the panels their indexes; the header's panelCount has to match the number of entries.
const std::vector<PanelText> &panels() {
    static const std::vector<PanelText> all{
        {{"Ekstremalny strach (0–25)", "Extreme Fear (0–25)"},
         kDotRed,
         nullptr,
         {{Kind::paragraph,
           {"Rynek bywa wyprzedany, reakcje na negatywne informacje są skrajne. Pozytywne dane często ignorowane — "
            "aż do momentu kapitulacji sprzedających.",
            "Market may be oversold, reactions to negative news are extreme. Positive data is often ignored — "
            "until seller capitulation."}},
          {Kind::subhead, kWhatToDo},
          {Kind::bullet,
           {"Szukaj sygnałów kapitulacji (skokowy wolumen, długie dolne knoty, dywergencje byków).",
            "Look for capitulation signals (volume spike, long lower wicks, bullish divergences)."}},
          {Kind::bullet,
           {"Wejścia skaluj częściami; rozważ krótsze TP i ciasne/przesuwane SL.",
            "Scale entries in parts; consider shorter TP and tight/trailing SL."}},
          {Kind::bullet,
           {"Długoterminowo: DCA w fundamenty bywa rozsądne.", "Long-term: DCA into fundamentals can be reasonable."}},
          {Kind::subhead, kWatchOut},
          {Kind::bullet,
           {"Nie łap 'spadających noży' bez potwierdzenia.", "Don't catch 'falling knives' without confirmation."}},
          {Kind::bullet,
           {"Nie sprzedawaj w panice po dużych przecenach — to często koniec ruchu.",
            "Don't panic sell after big drops — that's often the end of the move."}}}},
        {{"Strach (26–44)", "Fear (26–44)"},
         OrvantaTheme::orange,
         nullptr,
         {{Kind::paragraph,
           {"Rynek ostrożny, skłonność do przecen. Pozytywne dane bywają bagatelizowane, negatywne wywołują "
            "nadmierne spadki.",
            "Market cautious, tendency to decline. Positive data is often dismissed, negative data causes excessive "
            "drops."}},
          {Kind::subhead, kWhatToDo},
          {Kind::bullet,
           {"Trzymaj ryzyko w ryzach; graj 'z potwierdzeniem' (np. retest po wybiciu).",
            "Keep risk in check; play 'with confirmation' (e.g., retest after breakout)."}},
          {Kind::bullet,
           {"Bierz zyski szybciej; nie zakładaj, że trend 'musi' się utrzymać.",
            "Take profits faster; don't assume the trend 'must' hold."}},
          {Kind::subhead, kWatchOut},
          {Kind::bullet, {"Większy slippage i gorsza płynność.", "Higher slippage and worse liquidity."}},
          {Kind::bullet,
           {"Szybkie short squeezes — nie przesadzaj z dźwignią.",
            "Quick short squeezes — don't overdo the leverage."}}}},
        {{"Neutralny (45–55)", "Neutral (45–55)"},
         OrvantaTheme::primary,
         nullptr,
         {{Kind::paragraph,
           {"Reakcje są bardziej 'podręcznikowe': dobre dane wspierają wzrosty, złe wspierają spadki. Trend i "
            "poziomy techniczne są respektowane.",
            "Reactions are more 'textbook': good data supports rallies, bad data supports drops. Trend and "
            "technical levels are respected."}},
          {Kind::subhead, kWhatToDo},
          {Kind::bullet,
           {"Graj zgodnie z trendem: pullback do wsparć/MA, wybicia z konsolidacji.",
            "Trade with the trend: pullback to support/MA, breakouts from consolidation."}},
          {Kind::bullet,
           {"Planuj scenariusze pod publikacje z kalendarza. Wielkość pozycji i RR standardowe.",
            "Plan scenarios for calendar releases. Standard position size and RR."}},
          {Kind::subhead, kWatchOut},
          {Kind::bullet,
           {"Nadmierna pewność siebie — dyscyplina SL nadal obowiązuje.",
            "Overconfidence — SL discipline still applies."}}}},
        {{"Chciwość (56–74)", "Greed (56–74)"},
         OrvantaTheme::secondary,
         nullptr,
         {{Kind::paragraph,
           {"Pozytywne dane bywają przereagowane (FOMO). Negatywne są ignorowane — do czasu. Trendy są silne, ale "
            "ryzyko późnych wejść rośnie.",
            "Positive data tends to be overreacted (FOMO). Negative data is ignored — until it isn't. Trends are "
            "strong, but risk of late entries grows."}},
          {Kind::subhead, kWhatToDo},
          {Kind::bullet,
           {"Zabezpieczaj zyski (częściowe realizacje, trailing).", "Secure profits (partial takes, trailing)."}},
          {Kind::bullet,
           {"Obserwuj dystrybucję: słabnąca szerokość rynku, spadek wolumenu na wzrostach, dywergencje niedźwiedzi.",
            "Watch for distribution: weakening market breadth, falling volume on rallies, bearish divergences."}},
          {Kind::bullet,
           {"Rozważ hedging zamiast 'dolewania na górce'.", "Consider hedging instead of 'adding at the top'."}},
          {Kind::subhead, kWatchOut},
          {Kind::bullet,
           {"Nie gonić pionowych świec — korekty są szybkie i głębokie.",
            "Don't chase vertical candles — corrections are fast and deep."}}}},
        {{"Ekstremalna chciwość (75–100)", "Extreme Greed (75–100)"},
         OrvantaTheme::secondary,
         nullptr,
         {{Kind::paragraph,
           {"Rynek bywa wykupiony, dominują euforia i FOMO. Złe wiadomości mogą nagle 'zadziałać' i wywołać "
            "dynamiczną korektę.",
            "Market may be overbought, euphoria and FOMO dominate. Bad news can suddenly 'work' and trigger a "
            "dynamic correction."}},
          {Kind::subhead, kWhatToDo},
          {Kind::bullet,
           {"Pilnuj ekspozycji; realizuj zyski warstwowo.", "Watch your exposure; take profits in layers."}},
          {Kind::bullet,
           {"Szukaj oznak zmęczenia trendu (dywergencje, wybicia bez wolumenu).",
            "Look for signs of trend exhaustion (divergences, breakouts without volume)."}},
          {Kind::subhead, kWatchOut},
          {Kind::bullet,
           {"'Nożyce' na spadkach — gwałtowne wybicia SL przy zbyt późnych wejściach.",
            "'Scissors' on drops — violent SL triggers on late entries."}}}},
        {{"Najważniejsze w skrócie", "Key takeaways"},
         {},
         "my_location",
         {{Kind::bullet,
           {"Strach: rynek nadreaktywny na złe info, ignoruje dobre → szukaj kapitulacji, graj ostrożnie.",
            "Fear: market overreacts to bad news, ignores good → look for capitulation, trade carefully."}},
          {Kind::bullet,
           {"Neutralnie: 'podręcznikowe' reakcje, graj trend + kalendarz.",
            "Neutral: 'textbook' reactions, trade trend + calendar."}},
          {Kind::bullet,
           {"Chciwość: rynek ignoruje złe info, FOMO → zabezpieczaj zyski, nie gonisz, czytaj dywergencje.",
            "Greed: market ignores bad news, FOMO → secure profits, don't chase, read divergences."}}}},
        {{"Wskazówki praktyczne", "Practical tips"},
         {},
         "build",
         {{Kind::bullet,
           {"Indeks to filtr, nie sygnał wejścia — łącz go z techniką i fundamentami.",
            "The index is a filter, not an entry signal — combine it with technicals and fundamentals."}},
          {Kind::bullet,
           {"Z góry ustal plan: wejście, SL, realizacje.", "Set your plan in advance: entry, SL, takes."}},
          {Kind::bullet,
           {"Dopasuj wielkość pozycji do stanu rynku (mniejsza w skrajnościach).",
            "Adjust position size to market state (smaller in extremes)."}},
          {Kind::bullet,
           {"Obserwuj: szerokość rynku, wolumen, zmienność (np. VIX), dywergencje RSI/MACD, poziomy S/R.",
            "Observe: market breadth, volume, volatility (e.g., VIX), RSI/MACD divergences, S/R levels."}}}},
    };
    return all;
}

// A panel's header row: the whole row answers a tap, with a rounded light under the pointer.
class PanelHeader final : public QWidget {
public:
    // The callback is called without a test for emptiness, so it must hold a function; an empty
    // std::function would throw at the first tap.
    PanelHeader(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setMinimumHeight(48);
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets the row be reached with Tab as well as by a click, which the key
        // handling below depends on.
        setFocusPolicy(Qt::StrongFocus);
        // Without this attribute Qt sends the widget no hover events, and event() would have
        // nothing to repaint on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    // The tap counts on release, and only if the pointer is still over the row: pressing, dragging
    // off and letting go leaves the panel as it was.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onTap();
    }
    // Space and both Enter keys act as a tap. Other keys go to QWidget, whose handler ignores them
    // so that they can travel on to the parent.
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            _onTap();
        else
            QWidget::keyPressEvent(event);
    }
    // Draws the light while the pointer is over the row or the row has the keyboard focus, and
    // nothing otherwise. Focus changes trigger a repaint through QWidget's own focus handlers;
    // hover changes need the update() in event().
    void paintEvent(QPaintEvent *) override {
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Alpha runs from 0 to 255, so 10 is about 4 % white.
        p.setBrush(OrvantaTheme::withAlpha(Qt::white, 10));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
    // Asks for a repaint when the pointer enters or leaves, then passes the event on in either
    // case: QWidget::event() is what hands mouse, key and paint events to the handlers above.
    bool event(QEvent *event) override {
        if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(event);
    }

private:
    std::function<void()> _onTap;
};

// Body text: line height 1.5 needs the rich-text engine; the fixed texts are escaped for it.
QString bodyHtml(const QString &text) {
    return QStringLiteral("<div style=\"line-height: 150%;\">") + text.toHtmlEscaped() + QStringLiteral("</div>");
}

// Makes an empty, word-wrapping label. The format given here is also what retranslate() looks at
// later to decide whether the text must be wrapped in HTML, so body text has to ask for
// Qt::RichText to get its line height.
QLabel *wrapped(const QString &css, QWidget *parent, Qt::TextFormat format = Qt::PlainText) {
    auto *label = new QLabel(parent);
    label->setTextFormat(format);
    label->setWordWrap(true);
    label->setStyleSheet(css);
    return label;
}

// The gap before and after a divider, and its fading line.
QWidget *divider(const QColor &colour, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->addWidget(market_widgets::fadingLine(colour, box));
    return box;
}

// Built on first use and shared by all the hairline dividers of the card.
const QColor &hairlineColour() {
    static const QColor colour = OrvantaTheme::withAlpha(Qt::white, 26); // white at 10 %
    return colour;
}

} // namespace

// Creates every widget once, with no text in it. Each label that shows a text must pass through
// text(), since retranslate() at the end fills just the labels recorded there; one added to a
// layout directly would stay blank.
FGInterpretationSection::FGInterpretationSection(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("fg_interpretation"));
    auto *glow = new GlowUnderlay(this, 20);
    glow->setLook(GlowLook{OrvantaTheme::withAlpha(accent, 26), 20});

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 12);
    column->setSpacing(0);
    // text() returns the label it was given, so recording it and adding it to the layout fit in
    // one expression.
    column->addWidget(text(kHeading, plainLabel(QString(), labelCss(Qt::white, 22, 700), this, "fg_heading")));
    column->addSpacing(10);
    column->addWidget(market_widgets::fadingLine(OrvantaTheme::withAlpha(accent, 89), this));
    column->addSpacing(12);
    column->addWidget(text(kIntroduction, wrapped(labelCss(kBodyText, 15), this, Qt::RichText)));
    column->addSpacing(16);
    column->addWidget(divider(hairlineColour(), this));

    const std::vector<PanelText> &all = panels();
    // Each round appends exactly one entry to _controllers, _headers and _bodies, which keeps the
    // three lists in step. Skipping one of them for some panel would shift the later indexes, and
    // toggle() would then open the wrong body.
    for (int index = 0; index < int(all.size()); ++index) {
        const PanelText &panel = all[index];
        // The animation carries the chevron's turn from 0 to 1 and back. It stays stopped until
        // the first toggle, which agrees with the panel starting closed.
        auto *controller = new QVariantAnimation(this);
        controller->setDuration(chevronMs);
        controller->setStartValue(0.0);
        controller->setEndValue(1.0);
        controller->setEasingCurve(QEasingCurve::InOutCubic);
        _controllers.append(controller);

        // The index is captured by value because the loop variable moves on. Capturing this is
        // sound as the header is a child of the section and is destroyed with it.
        auto *header = new PanelHeader([this, index] { toggle(index); }, this);
        header->setObjectName(QStringLiteral("fg_panel_header_%1").arg(index));
        auto *row = new QHBoxLayout(header);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        if (panel.icon) {
            auto *mark = new QLabel(header);
            mark->setPixmap(Icons::pixmap(QString::fromLatin1(panel.icon), 18,
                                          OrvantaTheme::withAlpha(OrvantaTheme::primary, 230)));
            mark->setFixedSize(18, 18);
            row->addWidget(mark);
        } else {
            row->addWidget(market_widgets::dot(10, panel.dot, header));
        }
        // The title must let mouse events through, as the chevron below does, so that a press and
        // release on it land on the row, where the tap is handled.
        auto *title = text(panel.title, wrapped(labelCss(Qt::white, 16, 600), header));
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The stretch gives the title all the spare width, which pushes the chevron to the right
        // edge and sets where a long title wraps.
        row->addWidget(title, 1);
        auto *chevron = new TurningIcon(QStringLiteral("expand_more"),
                                        OrvantaTheme::withAlpha(OrvantaTheme::primary, 191), header);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron);
        // With the chevron as the context object, the connection ends when the chevron is
        // destroyed, so the lambda cannot run with a dangling pointer.
        connect(controller, &QVariantAnimation::valueChanged, chevron,
                [chevron](const QVariant &turn) { chevron->setTurn(turn.toReal()); });
        column->addWidget(header);
        _headers.append(header);

        // The open body, with its 10 px under it.
        auto *holder = new QWidget(this);
        holder->setObjectName(QStringLiteral("fg_panel_body_%1").arg(index));
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 10);
        auto *body = new QFrame(holder);
        body->setObjectName(QStringLiteral("fg_open_body"));
        body->setAttribute(Qt::WA_StyledBackground);
        // The selector names the object because QLabel is itself a QFrame: a bare QFrame rule
        // would give every label in the body this background and rounding as well.
        body->setStyleSheet(QStringLiteral("QFrame#fg_open_body { background: %1; border-radius: 12px; }")
                                .arg(OrvantaTheme::hex(kOpenBody)));
        auto *content = new QVBoxLayout(body);
        content->setContentsMargins(16, 14, 16, 16);
        content->setSpacing(8); // the gap between neighbours, none after the last
        for (const Piece &piece : panel.pieces) {
            switch (piece.kind) {
            case Kind::paragraph:
                content->addWidget(text(piece.text, wrapped(labelCss(kBodyText, 14), body, Qt::RichText)));
                break;
            case Kind::subhead: {
                auto *label = text(piece.text, wrapped(labelCss(Qt::white, 15, 600), body));
                // These 4 px come on top of the layout's spacing, so a subhead stands 12 px below
                // the piece before it but 8 px above the one after it, which ties it to its own
                // bullets.
                label->setContentsMargins(0, 4, 0, 0);
                content->addWidget(label);
                break;
            }
            case Kind::bullet: {
                auto *line = new QWidget(body);
                auto *lineRow = new QHBoxLayout(line);
                // The 2 px below each line add to the spacing of 8, which puts 10 px between a
                // bullet and the next piece.
                lineRow->setContentsMargins(0, 0, 0, 2);
                lineRow->setSpacing(8);
                // The dot sits in a column of its own, 6 px down and with a stretch beneath it.
                // That holds it beside the first line of the text; without the stretch it would
                // drift towards the middle when the text wraps over several lines.
                auto *dotColumn = new QVBoxLayout;
                dotColumn->setContentsMargins(0, 6, 0, 0);
                dotColumn->addWidget(market_widgets::dot(5, OrvantaTheme::withAlpha(OrvantaTheme::primary, 153), line));
                dotColumn->addStretch();
                lineRow->addLayout(dotColumn);
                lineRow->addWidget(text(piece.text, wrapped(labelCss(kBodyText, 14), line, Qt::RichText)), 1);
                content->addWidget(line);
                break;
            }
            }
        }
        holderLayout->addWidget(body);
        // The holder has to start hidden to agree with the empty _open set. Hiding it explicitly
        // also keeps it hidden when the card itself is shown, since Qt shows the other children
        // along with their parent.
        holder->setVisible(false);
        column->addWidget(holder);
        _bodies.append(holder);

        // A divider follows each panel, the last one included. With the one under the
        // introduction, seven panels make eight dividers.
        column->addWidget(divider(hairlineColour(), this));
    }
    retranslate();
}

// Stores the address of the text, not a copy, so the text must outlive the section. The file's
// constants and the static table do; a temporary passed here would leave a dangling pointer for
// the next retranslate().
QLabel *FGInterpretationSection::text(const BilingualText &text, QLabel *label) {
    _texts.append({label, &text});
    return label;
}

// Sets the text of all recorded labels in the current language. Open panels, running turns and the
// widgets themselves are left alone, so a change of language does not disturb what the user has
// opened.
void FGInterpretationSection::retranslate() {
    const bool polish = S::of(this).isPolish();
    // std::as_const keeps the loop from detaching the list, which would copy it if its data were
    // shared.
    for (const auto &[label, text] : std::as_const(_texts)) {
        const QString shown = text->of(polish);
        // Rich-text labels need the text escaped and wrapped for the line height; plain ones would
        // show such tags as literal characters.
        label->setText(label->textFormat() == Qt::RichText ? bodyHtml(shown) : shown);
    }
}

// Flips one panel and leaves the others as they are; an index outside the list does nothing. The
// open set is the truth, and the body and chevron follow it. Example: a tap on closed panel 2 adds
// 2 to the set, shows the body at once and runs the chevron from 0 to 1 over 200 ms. A second tap
// after 80 ms removes 2, hides the body and turns the chevron back within the 80 ms already run.
void FGInterpretationSection::toggle(int index) {
    if (index < 0 || index >= _controllers.size())
        return;
    QVariantAnimation *controller = _controllers.at(index);
    const bool open = !_open.contains(index);
    if (open)
        _open.insert(index);
    else
        _open.remove(index);
    _bodies.at(index)->setVisible(open);
    // A turn under way reverses from where it stands.
    controller->setDirection(open ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    // Direction is set before the start because a stopped animation begins at the end that its
    // direction calls for: at 0 going forward, at 1 going backward. A running one needs no start
    // and carries on with the new direction.
    if (controller->state() != QAbstractAnimation::Running)
        controller->start();
}

// An index outside the list gives a null controller, and with it 0.
qreal FGInterpretationSection::chevronTurn(int index) const {
    const QVariantAnimation *controller = _controllers.value(index);
    if (!controller)
        return 0;
    // At rest the answer comes from the open set, so it is exactly 0 or 1 and does not depend on
    // where the animation was last left.
    if (controller->state() == QAbstractAnimation::Stopped)
        return _open.contains(index) ? 1.0 : 0.0;
    // During a turn this is the eased value, not the share of time passed: 50 ms into opening, a
    // quarter of the way, the cubic curve gives 4 × 0.25³ = 0.0625; at 100 ms it gives 0.5.
    return controller->currentValue().toReal();
}

// Qt sends LocaleChange to a widget when its locale changes. The base class still gets the event,
// along with all other kinds of change.
void FGInterpretationSection::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    QFrame::changeEvent(event);
}

// Paints the card's background and border itself and does not call QFrame's painting, so a frame
// style set on the section would not appear.
void FGInterpretationSection::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel centres the 1 px border on whole pixels: in a card 300 wide the
    // outline runs from 0.5 to 299.5 and its strokes fill the first and last pixel columns.
    // Without it half the stroke would fall outside the widget and be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, kCardTop);
    fill.setColorAt(1, kCardBottom);
    p.setBrush(fill);
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, 128), 1));
    p.drawRoundedRect(box, 20, 20);
}
