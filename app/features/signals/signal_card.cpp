/*
 * Builds and paints the card for one signal. The constructor copies the signal and runs build(),
 * which stacks the sections in one column; a section without data is left out or shows a
 * placeholder. Static helpers derive colours, badge text, prices and dates from the signal's raw
 * strings, and the take-profit prices cut out of the description return as trading lines. The
 * background, emoji and border are painted by hand behind the child widgets, and the first show
 * starts a detached call that marks the signal as viewed.
 */
#include "features/signals/signal_card.h"

#include "features/signals/analysis_section_image.h"
#include "features/signals/signal_card_v2.h"
#include "features/signals/take_profit_parser.h"

#include "core/detached.h"
#include "l10n/s.h"
#include "services/signals_service.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/clamped_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

const QColor buyGreen = OrvantaTheme::secondary;
const QColor sellRed = OrvantaTheme::error;
const QColor linkCyan = OrvantaTheme::primary;

constexpr int cardRadius = 16;

// The transparent background lets the gradient drawn in paintEvent show through the labels.
QString css(const QColor &colour, int size, int weight = 400, bool italic = false) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3;%4 background: transparent;")
        .arg(OrvantaTheme::rgba(colour), QString::number(size), QString::number(weight),
             italic ? QStringLiteral(" font-style: italic;") : QString());
}

// QLabel guesses the format by default and would render markup found in a signal's text; with
// PlainText a "<b>" appears as typed.
QLabel *plain(const QString &text, const QString &style, QWidget *parent, const QString &name = {}) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *icon(const QString &name, int size, const QColor &colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setPixmap(Icons::pixmap(name, size, colour));
    label->setFixedSize(size, size);
    return label;
}

// Takes the id by value because the task runs detached: the coroutine keeps its own copy, so the
// card may be destroyed before the call ends.
QCoro::Task<> markViewed(QString id) {
    const QStringList ids(id); // a named list: GCC 12 loses a braced one inside the awaited call
    co_await SignalsService::markSignalsViewed(ids);
}

} // namespace

SignalCard::SignalCard(const Signal &signal, bool isAdmin, bool isClosed, QWidget *parent)
    : QFrame(parent), _signal(signal), _isAdmin(isAdmin), _isClosed(isClosed) {
    setObjectName(QStringLiteral("older_signal_card"));
    build();
}

// An exact, case-sensitive match: "BUY" is green, and every other type, "buy" included, is red.
QColor SignalCard::directionColour(const QString &type) {
    return type == u"BUY" ? buyGreen : sellRed;
}

// Looser than directionColour: it ignores case and accepts "BUY" anywhere in the text, so "buy
// limit" gets the rising icon.
bool SignalCard::rising(const QString &type) {
    return type.toUpper().contains(QLatin1String("BUY"));
}

// Colours the border: an open card follows its direction, a closed one its result, the same choice
// buildHeader makes for the badge.
QColor SignalCard::accentColour() const {
    return _isClosed ? SignalCardV2::_getResultColor(_signal.result) : directionColour(_signal.type);
}

// Known words are tested first, in any case, and only then the signs. An empty or missing result
// is shown as "BE". The win and loss texts keep the result as stored after the translated word.
QString SignalCard::resultBadgeText(const std::optional<QString> &result, bool polish) {
    const QString r = result.value_or(QString());
    if (r.isEmpty())
        return QStringLiteral("BE");
    const S &s = S::forLanguage(polish ? u"pl" : u"en");
    const QString win = s.signalProfit() + u' ' + r;
    const QString loss = s.signalLoss() + u' ' + r;
    const QString upper = r.toUpper();
    if (upper == u"WIN")
        return win;
    if (upper == u"LOSS" || upper == u"PRZEGRANA")
        return loss;
    if (upper == u"BE" || upper == u"BREAKEVEN")
        return QStringLiteral("BE");
    // With no known word the signs decide: "+35" is a win, "-20" a loss, "35" has neither and
    // gives "BE", and "+30/-10" has both and counts as a loss.
    if (r.contains(u'+') && !r.contains(u'-'))
        return win;
    if (!r.contains(u'-'))
        return QStringLiteral("BE");
    return loss;
}

// Gives the fewest digits that still restore the same double, without an exponent, and at least
// one decimal: 1.1 stays "1.1" and 1950 becomes "1950.0".
QString SignalCard::shortestDecimal(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// Cuts out the TP2 and TP3 prices, which buildTradingLines shows on lines of their own. Each
// pattern also takes a following comma and spaces: "Buy now TP2: 1.1, TP3: 1.2" is reduced to "Buy
// now " before the commas are tidied. The result can be empty, which buildDescription checks for.
QString SignalCard::cleanDescription(const std::optional<QString> &description) {
    if (!description || description->isEmpty())
        return {};
    static const QRegularExpression tp2(QStringLiteral(R"(TP2:\s*[0-9.]+\s*,?\s*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tp3(QStringLiteral(R"(TP3:\s*[0-9.]+\s*,?\s*)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString cleaned = *description;
    cleaned.remove(tp2);
    cleaned.remove(tp3);
    return take_profit::tidyCommas(cleaned);
}

// Finds the first "TPn:" in any case and returns the price as written, not as a number, so "TP2:
// 1.2050" gives "1.2050" with its last zero. Needs the raw description, since cleanDescription
// removes these prices.
std::optional<QString> SignalCard::takeProfitFromDescription(const std::optional<QString> &description, int number) {
    if (!description)
        return std::nullopt;
    const QRegularExpression pattern(QStringLiteral(R"(TP%1:\s*([0-9.]+))").arg(number),
                                     QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(*description);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1);
}

// Either limit is enough: a short text with many line breaks is long too. The split keeps empty
// parts, so blank lines and a trailing newline count as lines.
bool SignalCard::isLongDescription(const QString &text) {
    return text.size() > shortDescriptionLength || text.split(u'\n').size() > shortDescriptionLines;
}

// "N/A" covers callers without a time; buildTimes asks only when the closing time is set.
QString SignalCard::formatDate(const std::optional<QDateTime> &time) {
    if (!time)
        return QStringLiteral("N/A");
    return SignalCardV2::formatTime(*time, QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The order of the calls is the order on screen. Runs once, from the constructor; a second run
// would add every section again.
void SignalCard::build() {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    buildHeader(column);
    buildTimes(column);
    buildDescription(column);
    buildChart(column);
    buildTradingLines(column);
    buildUpdates(column);
    QLabel *disclaimer = plain(S::of(this).signalDisclaimer(), css(OrvantaTheme::textDisabled, 11, 400, true), this,
                               QStringLiteral("older_card_disclaimer"));
    disclaimer->setWordWrap(true);
    disclaimer->setAlignment(Qt::AlignCenter);
    column->addSpacing(4);
    column->addWidget(disclaimer);
}

void SignalCard::buildHeader(QVBoxLayout *column) {
    const QColor direction = directionColour(_signal.type);
    auto *row = new QHBoxLayout;
    auto *pill = new QFrame(this);
    pill->setObjectName(QStringLiteral("older_card_pill"));
    // The selector names the pill itself, so its background and radius do not spread to the icon
    // and symbol labels inside it.
    pill->setStyleSheet(
        QStringLiteral("#older_card_pill { background: %1; border-radius: 12px; }").arg(OrvantaTheme::hex(direction)));
    auto *pillRow = new QHBoxLayout(pill);
    pillRow->setContentsMargins(10, 5, 12, 5);
    pillRow->setSpacing(6);
    pillRow->addWidget(icon(rising(_signal.type) ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), 18,
                            OrvantaTheme::textPrimary, pill));
    pillRow->addWidget(
        plain(_signal.symbol, css(OrvantaTheme::textPrimary, 16, 700), pill, QStringLiteral("older_card_symbol")));
    row->addWidget(pill);
    row->addStretch();
    // The pill keeps the direction in either state; the badge changes from the type to the result
    // once the card is closed.
    const QColor badgeColour = _isClosed ? SignalCardV2::_getResultColor(_signal.result) : direction;
    const QString badgeText = _isClosed ? resultBadgeText(_signal.result, S::of(this).isPolish()) : _signal.type;
    row->addWidget(plain(badgeText,
                         QStringLiteral("background: %1; color: white; border-radius: 10px; padding: 5px 12px;"
                                        " font-size: 13px; font-weight: 800;")
                             .arg(OrvantaTheme::hex(badgeColour)),
                         this, QStringLiteral("older_card_badge")));
    column->addLayout(row);
}

void SignalCard::buildTimes(QVBoxLayout *column) {
    const S &s = S::of(this);
    const QString zone = SignalCardV2::_getTimezoneAbbreviation();
    auto addLine = [&](const QString &iconName, const QString &text, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(icon(iconName, 14, OrvantaTheme::textSecondary, this));
        row->addWidget(plain(text, css(OrvantaTheme::textSecondary, 12), this, name));
        row->addStretch();
        column->addLayout(row);
    };
    addLine(QStringLiteral("schedule"),
            s.signalCardPublished() + QStringLiteral(": ") +
                SignalCardV2::formatTime(_signal.createdAt, QStringLiteral("dd.MM.yyyy – HH:mm")) + u' ' + zone,
            QStringLiteral("older_card_published"));
    // Both conditions count: a closed signal without a closing time gets no line, and neither does
    // an open one that has a time.
    if (_isClosed && _signal.closedAt)
        addLine(QStringLiteral("event"),
                s.signalCardClosedAt() + QStringLiteral(": ") + formatDate(_signal.closedAt) + u' ' + zone,
                QStringLiteral("older_card_closed"));
}

void SignalCard::buildDescription(QVBoxLayout *column) {
    const S &s = S::of(this);
    // No description at all gives the placeholder, unlike one that only becomes empty after
    // cleaning.
    if (!_signal.description || _signal.description->isEmpty()) {
        column->addWidget(plain(s.signalCardNoDescription() + u'.', css(OrvantaTheme::textDisabled, 13, 400, true),
                                this, QStringLiteral("older_card_no_description")));
        return;
    }
    const QString cleaned = cleanDescription(_signal.description);
    // A description made up only of prices, such as "TP2: 1.1, TP3: 1.2", leaves nothing to show
    // here; the prices still appear among the trading lines, so neither heading nor placeholder is
    // added.
    if (cleaned.isEmpty())
        return;
    column->addWidget(plain(s.signalCardDescription() + u':', css(OrvantaTheme::textSecondary, 12, 700), this));
    _full = plain(cleaned, css(OrvantaTheme::textBody, 14), this, QStringLiteral("older_card_description"));
    _full->setWordWrap(true);
    column->addWidget(_full);
    // A short text stops here with the full label visible and no toggle, the state setExpanded
    // relies on when it returns early.
    if (!isLongDescription(cleaned))
        return;
    // Long text gets two labels in the same column, the full one and a clamped one, of which
    // setExpanded shows one at a time.
    _collapsed = new ClampedLabel(shortDescriptionLines, this);
    _collapsed->setObjectName(QStringLiteral("older_card_description_clamped"));
    _collapsed->setStyleSheet(css(OrvantaTheme::textBody, 14));
    _collapsed->setFullText(cleaned);
    column->addWidget(_collapsed);
    _toggle = new QPushButton(this);
    _toggle->setObjectName(QStringLiteral("older_card_toggle"));
    _toggle->setFlat(true);
    _toggle->setCursor(Qt::PointingHandCursor);
    _toggle->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                          " font-size: 13px; font-weight: 600; padding: 0; text-align: left; }")
                               .arg(OrvantaTheme::hex(linkCyan)));
    connect(_toggle, &QPushButton::clicked, this, [this] { setExpanded(!_expanded); });
    column->addWidget(_toggle, 0, Qt::AlignLeft);
    // Has to come after the clamped label and the button exist: it hides the full label, which is
    // visible until now, and gives the button its first text.
    setExpanded(false);
}

// The toggle and the clamped label are created together, after the full label, so this one null
// check covers all three pointers.
void SignalCard::setExpanded(bool expanded) {
    _expanded = expanded;
    if (!_toggle)
        return;
    _full->setVisible(expanded);
    _collapsed->setVisible(!expanded);
    const S &s = S::of(this);
    _toggle->setText(expanded ? s.signalCardShowLess() : QStringLiteral("...") + s.signalCardMore());
}

// The heading is added only along with an image, so a missing or empty address leaves no trace of
// the section.
void SignalCard::buildChart(QVBoxLayout *column) {
    if (!_signal.chartUrl || _signal.chartUrl->isEmpty())
        return;
    column->addWidget(plain(S::of(this).signalCardChart() + u':', css(OrvantaTheme::textSecondary, 12, 700), this));
    column->addWidget(new AnalysisSectionImage(*_signal.chartUrl, this));
}

void SignalCard::buildTradingLines(QVBoxLayout *column) {
    const S &s = S::of(this);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    // Without a value the label stands alone, drops its colon and carries the object name itself;
    // otherwise the name goes to the value label, so a lookup by name finds the part that matters.
    auto addLine = [&](const QString &label, const std::optional<QString> &value, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(plain(value ? label + QStringLiteral(": ") : label, css(OrvantaTheme::textSecondary, 14), this,
                             value ? QString() : name));
        if (value)
            row->addWidget(plain(*value, css(OrvantaTheme::textPrimary, 14, 700), this, name));
        row->addStretch();
        lines->addLayout(row);
    };
    // "market" in any case is not a price but an instruction, so it gets a sentence of its own
    // instead of a label and value.
    if (_signal.entry.toLower() == u"market")
        addLine(s.signalCardEnterAtMarket(), std::nullopt, QStringLiteral("older_card_entry"));
    else
        addLine(s.signalCardEnterAt(), _signal.entry, QStringLiteral("older_card_entry"));
    // The original text is preferred because a double drops trailing zeros: "1.2500" would read
    // "1.25". It is used only when the number itself was readable, so an original text alone gives
    // no line; the take-profit line below follows the same rule.
    if (_signal.sl)
        addLine(s.signalCardSetSl(), _signal.slOriginal.value_or(shortestDecimal(*_signal.sl)),
                QStringLiteral("older_card_sl"));
    if (_signal.tp)
        addLine(s.signalCardSetTp(), _signal.tpOriginal.value_or(shortestDecimal(*_signal.tp)),
                QStringLiteral("older_card_tp"));
    // Reads the raw description, as the cleaned one no longer holds these prices. A price that is
    // not found simply adds no line.
    for (int number : {2, 3})
        if (const auto price = takeProfitFromDescription(_signal.description, number))
            addLine(QStringLiteral("TP%1").arg(number), *price, QStringLiteral("older_card_tp%1").arg(number));
    column->addLayout(lines);
}

// The heading is placed even when there are no updates. Updates appear in the order of the list,
// without sorting, each cut to two lines with its time beneath.
void SignalCard::buildUpdates(QVBoxLayout *column) {
    column->addWidget(plain(S::of(this).signalCardUpdates() + u':', css(OrvantaTheme::textSecondary, 12, 700), this,
                            QStringLiteral("older_card_updates_heading")));
    if (!_signal.updates)
        return;
    for (const SignalUpdate &update : *_signal.updates) {
        auto *message = new ClampedLabel(2, this);
        message->setObjectName(QStringLiteral("older_card_update"));
        message->setStyleSheet(css(OrvantaTheme::textBody, 13));
        message->setFullText(QStringLiteral("📌 ") + update.message);
        column->addWidget(message);
        QLabel *time = plain(SignalCardV2::formatTime(update.timestamp, QStringLiteral("HH:mm")),
                             css(OrvantaTheme::textDisabled, 11), this, QStringLiteral("older_card_update_time"));
        time->setContentsMargins(22, 0, 0, 0);
        column->addWidget(time);
    }
}

// Qt sends this event each time the card becomes visible again, for example after a page switch.
// The flag is set before the call starts, so one card sends it once, and nothing here waits for
// its outcome.
void SignalCard::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    if (_markedViewed)
        return;
    _markedViewed = true;
    runDetached(markViewed(_signal.id));
}

// Replaces QFrame's own painting entirely, so the back-to-front order matters here: gradient,
// emoji, then the border strokes.
void SignalCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColour();
    // The 2 px inset leaves room for the 4 px stroke below, which is centred on the path and
    // reaches 2 px outside it; without it the widget's edge would cut the stroke.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath shape;
    shape.addRoundedRect(box, cardRadius, cardRadius);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, OrvantaTheme::deskRaised);
    fill.setColorAt(1, OrvantaTheme::deskSurface);
    p.fillPath(shape, fill);

    // The faint trend emoji in the bottom-right corner, behind the content.
    p.save();
    // Keeps the emoji inside the rounded corners. The restore further down ends the clip, the low
    // opacity and the large font, so that the border is drawn with none of them.
    p.setClipPath(shape);
    p.setOpacity(0.07);
    QFont big = font();
    big.setPixelSize(120);
    p.setFont(big);
    // The text box ends 8 px short of the right edge and 10 px below the bottom one, where the
    // clip trims what hangs over.
    p.drawText(box.adjusted(0, 0, -8, 10), Qt::AlignRight | Qt::AlignBottom,
               _signal.type == u"BUY" ? QStringLiteral("📈") : QStringLiteral("📉"));
    p.restore();

    // Two strokes on one path: a wide, very faint one as a glow, then a 1 px line over it with
    // alpha int(0.3 * 255) = 76.
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, 30), 4));
    p.drawPath(shape);
    p.setPen(QPen(OrvantaTheme::withAlpha(accent, int(0.3 * 255)), 1));
    p.drawPath(shape);
}
