/*
 * Shows a table of live quotes, grouped into category cards. The constructor subscribes to the
 * broker's symbols, lays the table out once and fills it; after that rebuild() rewrites label
 * texts and chip styles in place. A tick goes from the stream to _onQuote(), which stores the
 * quote and its percentage change under the symbol and asks _setState for a rebuild. The symbol
 * string ties quotes, changes, row labels and the tap callback together.
 */
#include "screens/trading_sandbox/market_watch_screen.h"

#include "core/log.h"
#include "screens/trading_sandbox/sandbox_numbers.h"
#include "screens/trading_sandbox/sandbox_page_parts.h"
#include "services/trading_sandbox/symbol_catalogue.h"
#include "services/trading_sandbox/trading_api.h"
#include "toolkit/deferred_rebuild.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/clamped_label.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace trading_sandbox {

namespace {

using sandbox_numbers::fixed;
using sandbox_page::rowCell;

// The heading row and the quote rows share these factors, so their columns line up. The symbol
// column takes 2 of 2 + 4 × 1 = 6 parts, a third of the width left after margins and gaps.
constexpr int marketSymbolStretch = 2;
constexpr int marketFigureStretch = 1;

QString marketDash() {
    return QStringLiteral("--");
}

// A whole row is one tap target.
class MarketQuoteRow final : public sandbox_page::TapFrame {
public:
    MarketQuoteRow(const QString &symbol, std::function<void()> onTap, QWidget *parent)
        : TapFrame(QStringLiteral("market_row_") + symbol, std::move(onTap), parent) {
        // QLabel derives from QFrame, so the selector names this row's object; a bare QFrame rule
        // would also draw the bottom border under the labels inside.
        setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#%1 { background: transparent; border: none;"
                                                       " border-bottom: 1px solid @deskBorder; }"
                                                       "QFrame#%1:hover { background: @card/0.5; }")
                                            .arg(objectName())));
    }
};

QString marketChipCss(const QColor &colour) {
    return QStringLiteral("color: %1; background: %2; border-radius: 4px; padding: 2px 6px; font-size: 12px;"
                          " font-weight: 700;")
        .arg(OrvantaTheme::rgba(colour), OrvantaTheme::rgba(colour, 0.15));
}

} // namespace

// build() compares these names with the catalogue's category for exact equality, so a name that
// differs by one letter loses its card. The list is created on the first call and keeps the
// colours read then.
const QList<MarketWatchScreen::Category> &MarketWatchScreen::categories() {
    // The font has no outlined diamond; the filled one stands in.
    static const QList<Category> list = {
        {QStringLiteral("Forex"), QStringLiteral("currency_exchange"), OrvantaTheme::primary},
        {QStringLiteral("Commodities"), QStringLiteral("diamond"), OrvantaTheme::tertiary},
        {QStringLiteral("Indices"), QStringLiteral("bar_chart"), chart_colours::green()},
        {QStringLiteral("Crypto"), QStringLiteral("currency_bitcoin"), OrvantaTheme::orange},
    };
    return list;
}

MarketWatchScreen::MarketWatchScreen(TradingApi &broker, std::function<void(const QString &)> onSymbolSelected,
                                     QWidget *parent)
    : QWidget(parent), _broker(broker), _onSymbolSelected(std::move(onSymbolSelected)) {
    setObjectName(QStringLiteral("market_watch_screen"));
    // Must exist before _subscribe(): a tick delivered while listen() is still running would reach
    // _onQuote(), which calls schedule() on it.
    _setState = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    _subscribe();
    build();
    // buildRow() leaves the figures empty, so this first pass puts in the dashes and 0.00% chips,
    // or a quote that came in during _subscribe().
    rebuild();
}

MarketWatchScreen::~MarketWatchScreen() {
    // Set before the subscriptions are cancelled, so that _onQuote() drops a tick delivered
    // meanwhile instead of changing a screen that is being destroyed.
    _disposed = true;
    for (auto &[symbol, subscription] : _subscriptions)
        subscription.cancel();
    _subscriptions.clear();
}

double MarketWatchScreen::referencePrice(const QString &symbol) {
    return symbol_catalogue::referencePrice(symbol);
}

QString MarketWatchScreen::spreadText(const QString &symbol, double spread) {
    if (symbol.contains(u"JPY"))
        return fixed(spread * 100, 1) + QStringLiteral(" pips");
    if (symbol == u"XAUUSD")
        return u'$' + fixed(spread, 2);
    if (symbol == u"XAGUSD")
        return u'$' + fixed(spread, 3);
    if (symbol == u"US30" || symbol == u"US500" || symbol == u"US100" || symbol == u"GER40")
        return fixed(spread, 1) + QStringLiteral(" pts");
    if (symbol == u"BTCUSD" || symbol == u"ETHUSD" || symbol == u"SOLUSD" || symbol == u"XRPUSD")
        return u'$' + fixed(spread, 2);
    return fixed(spread * 10000, 1) + QStringLiteral(" pips");
}

QString MarketWatchScreen::changeText(double change) {
    // Zero is taken out first so that it gets no plus sign. A tiny rise keeps its sign: 0.004
    // becomes "+0.00%". A negative number brings its own minus from fixed().
    if (change == 0)
        return QStringLiteral("0.00%");
    return (change >= 0 ? QStringLiteral("+") : QString()) + fixed(change, 2) + u'%';
}

std::optional<PriceTick> MarketWatchScreen::latestQuote(const QString &symbol) const {
    const auto it = _latestQuotes.constFind(symbol);
    if (it == _latestQuotes.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<double> MarketWatchScreen::change(const QString &symbol) const {
    const auto it = _priceChanges.constFind(symbol);
    if (it == _priceChanges.constEnd())
        return std::nullopt;
    return *it;
}

// ---- quotes ----------------------------------------------------------------------------------------

void MarketWatchScreen::_subscribe() {
    for (const QString &symbol : _broker.getAvailableSymbols()) {
        // Stored before the subscription starts, so that even a tick arriving inside listen() is
        // measured against the reference and not against itself.
        _initialPrices.insert(symbol, referencePrice(symbol));
        // The try block sits inside the loop so that one failing symbol is logged and the others
        // still get their streams. The right side of the assignment runs first, so a throw leaves
        // no empty subscription in the map.
        try {
            _subscriptions[symbol] =
                _broker.subscribePriceStream(symbol).listen([this](const PriceTick &tick) { _onQuote(tick); });
        } catch (const std::exception &e) {
            Log::print(QStringLiteral("❌ [SANDBOX] Error subscribing to ") + symbol + QStringLiteral(": ") +
                       QString::fromUtf8(e.what()));
        }
    }
}

void MarketWatchScreen::_onQuote(const PriceTick &tick) {
    if (_disposed)
        return;
    _latestQuotes.insert(tick.symbol, tick);
    const double mid = tick.mid();
    // For a symbol without a stored reference the mid price stands in, which makes the change 0.
    // Otherwise a mid of 1.1022 against 1.1000 gives 0.0022 / 1.1000 × 100 = 0.2 percent.
    const double reference = _initialPrices.value(tick.symbol, mid);
    // Keeps a zero or negative reference out of the division. The quote is stored all the same,
    // but change() then has nothing to return.
    if (reference > 0)
        _priceChanges.insert(tick.symbol, (mid - reference) / reference * 100);
    _setState->schedule();
}

// ---- table -----------------------------------------------------------------------------------------

void MarketWatchScreen::build() {
    sandbox_page::paintScreenBackground(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const sandbox_page::ScrollColumn page = sandbox_page::scrollColumn(
        this, QStringLiteral("market_scroll"), QStringLiteral("market_content"), QMargins(12, 8, 12, 16), 12);
    QWidget *content = page.column;
    QVBoxLayout *column = page.layout;

    const QStringList symbols = _broker.getAvailableSymbols();
    // The outer loop sets the order of the cards, the inner one keeps the broker's order within a
    // card, and _shown grows in that same order.
    for (const Category &category : categories()) {
        QStringList inCategory;
        for (const QString &symbol : symbols)
            if (symbol_catalogue::category(symbol) == category.name)
                inCategory.append(symbol);
        if (inCategory.isEmpty())
            continue;
        _shown += inCategory;
        column->addWidget(buildCategory(category, inCategory, content));
    }
    column->addStretch();
    outer->addWidget(page.scroll);
}

QWidget *MarketWatchScreen::buildCategory(const Category &category, const QStringList &symbols, QWidget *parent) {
    QFrame *box = sandbox_page::panelCard(QStringLiteral("market_category_") + category.name, 10, parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);

    auto *header = new QWidget(box);
    header->setObjectName(QStringLiteral("market_header_") + category.name);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-top-left-radius: 10px;"
                                         " border-top-right-radius: 10px; }")
                              .arg(header->objectName(), OrvantaTheme::rgba(category.accent, 0.12)));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 10, 12, 10);
    headerRow->setSpacing(8);
    QLabel *icon = Icons::label(category.icon, 20, category.accent, header);
    icon->setObjectName(QStringLiteral("market_header_icon_") + category.name);
    headerRow->addWidget(icon);
    headerRow->addWidget(plainLabel(category.name, labelCss(category.accent, 15, 700), header,
                                    QStringLiteral("market_header_title_") + category.name),
                         1);
    column->addWidget(header);

    auto *headings = new QWidget(box);
    auto *headingRow = new QHBoxLayout(headings);
    // The side margins of 12 and the spacing of 6 repeat those in buildRow(); change one place
    // alone and the headings slide off their columns.
    headingRow->setContentsMargins(12, 6, 12, 6);
    headingRow->setSpacing(6);
    const QString headingCss = labelCss(OrvantaTheme::textMuted, 11, 600);
    headingRow->addWidget(rowCell(QStringLiteral("Symbol"), headingCss, Qt::AlignLeft, headings), marketSymbolStretch);
    // Must keep the order in which buildRow() adds its cells, as nothing else links a heading to
    // its figure.
    for (const QString &title :
         {QStringLiteral("Bid"), QStringLiteral("Ask"), QStringLiteral("Change"), QStringLiteral("Spread")}) {
        headingRow->addWidget(rowCell(title, headingCss, Qt::AlignRight, headings), marketFigureStretch);
    }
    column->addWidget(headings);

    for (const QString &symbol : symbols)
        column->addWidget(buildRow(symbol, box));
    return box;
}

// Creates the labels without figures and files them in _rows, where rebuild() finds them by
// symbol. A second row for the same symbol would replace the first one's entry, and the first
// would stop updating.
QWidget *MarketWatchScreen::buildRow(const QString &symbol, QWidget *parent) {
    auto *row = new MarketQuoteRow(
        symbol,
        [this, symbol] {
            // The callback may be empty, and calling an empty std::function throws.
            if (_onSymbolSelected)
                _onSymbolSelected(symbol);
        },
        parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(6);

    auto *names = new QWidget(row);
    // With its own width ignored, the column gets its share from the stretch factor, so a long
    // description cannot push this row's figures out of line with the other rows.
    names->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *nameColumn = new QVBoxLayout(names);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(1);
    nameColumn->addWidget(plainLabel(symbol, labelCss(OrvantaTheme::textPrimary, 14, 700), names,
                                     QStringLiteral("market_symbol_") + symbol));
    auto *description = new ClampedLabel(1, names);
    description->setObjectName(QStringLiteral("market_description_") + symbol);
    description->setStyleSheet(labelCss(OrvantaTheme::textMuted, 11));
    description->setFullText(symbol_catalogue::description(symbol));
    description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    nameColumn->addWidget(description);
    line->addWidget(names, marketSymbolStretch);

    Row cells;
    cells.bid = rowCell(QString(), labelCss(chart_colours::green(), 13, 600), Qt::AlignRight, row,
                        QStringLiteral("market_bid_") + symbol);
    cells.ask = rowCell(QString(), labelCss(chart_colours::red(), 13, 600), Qt::AlignRight, row,
                        QStringLiteral("market_ask_") + symbol);
    // The chip keeps its own width at the column's right edge.
    auto *chipBox = new QWidget(row);
    chipBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *chipRow = new QHBoxLayout(chipBox);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addStretch();
    // Gets no style here because rebuild() sets the chip's colours along with its text.
    cells.change = plainLabel(QString(), QString(), chipBox, QStringLiteral("market_change_") + symbol);
    chipRow->addWidget(cells.change);
    cells.spread = rowCell(QString(), labelCss(OrvantaTheme::textSecondary, 12), Qt::AlignRight, row,
                           QStringLiteral("market_spread_") + symbol);
    line->addWidget(cells.bid, marketFigureStretch);
    line->addWidget(cells.ask, marketFigureStretch);
    line->addWidget(chipBox, marketFigureStretch);
    line->addWidget(cells.spread, marketFigureStretch);
    row->passTapsThrough();
    _rows.insert(symbol, cells);
    return row;
}

void MarketWatchScreen::rebuild() {
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
        const QString &symbol = it.key();
        const Row &row = it.value();
        const std::optional<PriceTick> quote = latestQuote(symbol);
        // A symbol without a known change counts as 0, so its chip reads 0.00% in green; zero is
        // on the positive side for both the colour and the property.
        const double value = _priceChanges.value(symbol, 0);
        const QColor colour = value >= 0 ? chart_colours::green() : chart_colours::red();
        row.change->setText(changeText(value));
        row.change->setStyleSheet(marketChipCss(colour));
        row.change->setProperty("positive", value >= 0);
        if (!quote) {
            row.bid->setText(marketDash());
            row.ask->setText(marketDash());
            row.spread->setText(marketDash());
            continue;
        }
        const int digits = symbol_catalogue::digits(symbol);
        row.bid->setText(fixed(quote->bid, digits));
        row.ask->setText(fixed(quote->ask, digits));
        // Taken from the raw prices, not from the rounded texts: a bid of 1.10000 and an ask of
        // 1.10012 give 0.00012, shown as 1.2 pips.
        row.spread->setText(spreadText(symbol, quote->ask - quote->bid));
    }
}

} // namespace trading_sandbox
