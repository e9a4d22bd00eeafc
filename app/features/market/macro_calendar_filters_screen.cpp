#include "features/market/macro_calendar_filters_screen.h"

#include "features/market/currency_data.h"
#include "features/market/macro_calendar_service.h"
#include "features/market/market_widgets.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "toolkit/navigator.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "widgets/server_unreachable_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using market_widgets::hairline;
QLabel *plain(const QString &text, const QString &css, QWidget *parent, const char *name = nullptr) {
    return market_widgets::plainLabel(text, css, parent, name);
}

QPushButton *textButton(const QString &text, QWidget *parent, const char *name) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QPushButton { color: @deskAccent; border: none; font-weight: 600; padding: 4px 8px; }")));
    return button;
}

// One row of the currency list: a round marker, the flag, code, symbol and the name under the code.
class CurrencyOption final : public QFrame {
public:
    CurrencyOption(const QString &title, const QString &subtitle, bool selected, std::function<void()> onTap,
                   QWidget *parent)
        : QFrame(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", selected);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(12);
        auto *marker = new QLabel(this);
        marker->setPixmap(Icons::pixmap(selected ? QStringLiteral("radio_button_checked")
                                                 : QStringLiteral("radio_button_unchecked"),
                                        20, selected ? OrvantaTheme::deskAccent : OrvantaTheme::deskTextGrey));
        row->addWidget(marker);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(plain(title, QStringLiteral("color: @deskTextBright; font-size: 14px; font-weight: 600;"),
                               this, "option_title"));
        texts->addWidget(plain(subtitle, QStringLiteral("color: @deskTextGrey; font-size: 12px;"), this));
        row->addLayout(texts, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
};

QWidget *groupDivider(const QString &title, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 6, 14, 6);
    layout->setSpacing(10);
    layout->addWidget(hairline(row), 1);
    layout->addWidget(plain(title, QStringLiteral("color: @deskTextGrey; font-size: 12px; font-weight: 600;"), row,
                            "group_title"));
    layout->addWidget(hairline(row), 1);
    return row;
}

} // namespace

MacroCalendarFiltersScreen::MacroCalendarFiltersScreen(const MacroFilters &filters, std::optional<QDate> day,
                                                       bool weekMode, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("macro_calendar_filters_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(OrvantaTheme::css(
        QStringLiteral("QWidget#macro_calendar_filters_screen { background: @shellBackground; }")));
    QStringList codes(filters.currencies.begin(), filters.currencies.end());
    std::sort(codes.begin(), codes.end());
    _selectedCurrencies = codes;
    QStringList names(filters.impacts.begin(), filters.impacts.end());
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        if (const auto level = impactFromName(name); level && !_selectedImpacts.contains(*level))
            _selectedImpacts.append(*level);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 10, 12, 10);
    auto *back = market_widgets::iconButton(QStringLiteral("arrow_back"), bar, "filters_back");
    connect(back, &QToolButton::clicked, this, [this] { cancel(); });
    barLayout->addWidget(back);
    _title = plain(QString(), QStringLiteral("color: @deskTextBright; font-size: 18px; font-weight: 700;"), bar);
    barLayout->addWidget(_title, 1);
    _clear = textButton(QString(), bar, "filters_clear");
    connect(_clear, &QPushButton::clicked, this, [this] { _clearAllFilters(); });
    barLayout->addWidget(_clear);
    page->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    _listLayout = market_widgets::fillCentredScroll(scroll, 640, 16, 8, 16, 16).layout;
    _listLayout->setSpacing(16);
    page->addWidget(scroll, 1);
    page->addWidget(buildBottomBar());

    rebuild();
    runDetached(loadAvailable(day, weekMode));
}

QCoro::Task<> MacroCalendarFiltersScreen::loadAvailable(std::optional<QDate> day, bool weekMode) {
    const QPointer<MacroCalendarFiltersScreen> self(this);
    QStringList codes;
    try {
        if (weekMode)
            codes = co_await MacroCalendarService::getUniqueCurrenciesForWeek();
        else if (!day)
            codes = co_await MacroCalendarService::getUniqueCurrencies();
        else
            codes = co_await MacroCalendarService::getUniqueCurrenciesForDate(*day);
    } catch (const std::exception &e) {
        // Without the period's list the member's selection stands: pruning it against nothing
        // would drop every currency they had picked.
        Log::print(QStringLiteral("❌ [MACRO_FILTERS] Error loading currencies: ") + QString::fromUtf8(e.what()));
        if (self) {
            self->_availableFailed = true;
            self->rebuild();
        }
        co_return;
    }
    if (self)
        self->setAvailable(codes);
}

void MacroCalendarFiltersScreen::setAvailable(const QStringList &codes) {
    QStringList kept;
    for (const QString &code : codes)
        if (!code.isEmpty())
            kept.append(code);
    _available = kept;
    rebuild();
}

void MacroCalendarFiltersScreen::setCurrencies(const QStringList &codes) {
    _selectedCurrencies = codes;
    rebuild();
}

void MacroCalendarFiltersScreen::setImpacts(const ImpactSelection &levels) {
    _selectedImpacts = levels;
    rebuild();
}

bool MacroCalendarFiltersScreen::_allCurrenciesSelected() const {
    return _selectedCurrencies.size() == CurrencyData::table().size();
}

void MacroCalendarFiltersScreen::_toggleAllCurrencies() {
    if (_allCurrenciesSelected()) {
        _selectedCurrencies.clear();
    } else {
        // Every code of the table, whatever the period offers; the drawing then prunes.
        for (const CurrencyData &currency : CurrencyData::table())
            if (!_selectedCurrencies.contains(currency.code))
                _selectedCurrencies.append(currency.code);
    }
    rebuild();
}

void MacroCalendarFiltersScreen::_toggleAllImpacts() {
    if (_allImpactsSelected())
        _selectedImpacts.clear();
    else
        _selectedImpacts = {ImpactLevel::high, ImpactLevel::medium, ImpactLevel::low};
    rebuild();
}

void MacroCalendarFiltersScreen::_applyFilters() {
    MacroFilters result;
    for (const QString &code : _selectedCurrencies)
        result.currencies.insert(code);
    for (ImpactLevel level : _selectedImpacts)
        result.impacts.insert(impactName(level));
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop(QVariant::fromValue(result));
}

void MacroCalendarFiltersScreen::_clearAllFilters() {
    _selectedCurrencies.clear();
    _selectedImpacts.clear();
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop(QVariant::fromValue(MacroFilters{}));
}

void MacroCalendarFiltersScreen::cancel() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->maybePop();
}

QStringList MacroCalendarFiltersScreen::shownCurrencies() const {
    QStringList shown;
    for (CurrencyGroup group : {CurrencyGroup::majors, CurrencyGroup::commodity, CurrencyGroup::others})
        for (const QString &code : _available.value_or(QStringList()))
            if (const CurrencyData *data = CurrencyData::find(code); data && data->group == group)
                shown.append(code);
    return shown;
}

QString MacroCalendarFiltersScreen::summaryText() const {
    QStringList parts;
    if (!_selectedCurrencies.isEmpty())
        parts.append(_selectedCurrencies.join(QStringLiteral(", ")));
    if (!_selectedImpacts.isEmpty()) {
        QStringList labels;
        for (ImpactLevel level : _selectedImpacts)
            labels.append(getImpactLabel(this, level));
        parts.append(labels.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(" · "));
}

void MacroCalendarFiltersScreen::rebuild() {
    // Only once the period's list is there: a selection it does not hold goes.
    if (_available)
        _selectedCurrencies.removeIf([this](const QString &code) { return !_available->contains(code); });

    while (QLayoutItem *item = _listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // A tap's own row may be among them: it goes once its event has ended.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const S &s = S::of(this);
    _builtPolish = s.isPolish();
    _title->setText(s.filtersTitle());
    _clear->setText(s.clearFilters());
    _cancel->setText(s.cancel());
    _apply->setText(s.applyFilters());
    if (!_isDefaultState())
        _listLayout->addWidget(_buildSummarySection());

    auto *title = new QWidget;
    auto *titleLayout = new QHBoxLayout(title);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(plain(s.filterCurrency(),
                                 QStringLiteral("color: @deskTextBright; font-size: 16px; font-weight: 700;"), title),
                           1);
    _currencyToggle =
        textButton(_allCurrenciesSelected() ? s.clearFilters() : s.selectAll(), title, "currency_toggle_all");
    connect(_currencyToggle, &QPushButton::clicked, this, [this] { _toggleAllCurrencies(); });
    titleLayout->addWidget(_currencyToggle);
    _listLayout->addWidget(title);
    _listLayout->addWidget(buildCurrencyCard());
    _listLayout->addWidget(new ImpactSelector(
        _selectedImpacts, [this](ImpactSelection next) { setImpacts(next); }, [this] { _toggleAllImpacts(); },
        _allImpactsSelected(), _listLayout->parentWidget()));
    _listLayout->addStretch();
}

QWidget *MacroCalendarFiltersScreen::_buildSummarySection() {
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("filters_summary"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#filters_summary { background: @deskAccent/0.1; border: 1px solid @deskAccent/0.3;"
        " border-radius: 12px; }")));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    auto *icon = new QLabel(box);
    icon->setPixmap(Icons::pixmap(QStringLiteral("filter_list"), 18, OrvantaTheme::deskAccent));
    row->addWidget(icon);
    auto *text = plain(summaryText(), QStringLiteral("color: @deskText; font-size: 13px; border: none;"), box,
                       "summary_text");
    text->setWordWrap(true);
    row->addWidget(text, 1);
    return box;
}

QWidget *MacroCalendarFiltersScreen::buildCurrencyCard() {
    const S &s = S::of(this);
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("currency_card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#currency_card { background: @deskSurface; border: 1px solid @deskBorder; border-radius: 14px; }")));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    auto *all = new CurrencyOption(s.allCurrencies(), s.showAllCurrencies(), _selectedCurrencies.isEmpty(),
                                   [this] { setCurrencies({}); }, card);
    all->setObjectName(QStringLiteral("currency_option_all"));
    layout->addWidget(all);
    const QStringList shown = shownCurrencies();
    for (CurrencyGroup group : {CurrencyGroup::majors, CurrencyGroup::commodity, CurrencyGroup::others}) {
        bool first = true;
        for (const QString &code : shown) {
            const CurrencyData *data = CurrencyData::find(code);
            if (data->group != group)
                continue;
            if (first)
                layout->addWidget(groupDivider(CurrencyData::groupTitle(group, this), card));
            first = false;
            const bool selected = _selectedCurrencies.contains(code);
            auto *option = new CurrencyOption(
                data->flag + QStringLiteral("  ") + code + QStringLiteral("  ") + data->symbol,
                data->getDescription(this), selected,
                [this, code] {
                    QStringList next = _selectedCurrencies;
                    if (next.contains(code))
                        next.removeAll(code);
                    else
                        next.append(code);
                    setCurrencies(next);
                },
                card);
            option->setObjectName(QStringLiteral("currency_option_") + code);
            layout->addWidget(option);
        }
    }
    if (_availableFailed) {
        auto *failed = plain(ServerUnreachableNotice::message(this),
                             QStringLiteral("color: @deskTextGrey; font-size: 13px; padding: 12px 16px;"), card,
                             "currency_failed");
        failed->setWordWrap(true);
        layout->addWidget(failed);
    }
    return card;
}

QWidget *MacroCalendarFiltersScreen::buildBottomBar() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("filters_bottom_bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QWidget#filters_bottom_bar { background: @deskSurface; border-top: 1px solid @deskBorder; }")));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto *cancelButton = new QPushButton(bar);
    _cancel = cancelButton;
    cancelButton->setObjectName(QStringLiteral("filters_cancel"));
    cancelButton->setCursor(Qt::PointingHandCursor);
    cancelButton->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { color: @deskText; background: transparent; border: 1px solid @deskBorder;"
        " border-radius: 12px; padding: 10px; font-weight: 600; }")));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    auto *apply = new QPushButton(bar);
    _apply = apply;
    apply->setObjectName(QStringLiteral("filters_apply"));
    apply->setCursor(Qt::PointingHandCursor);
    apply->setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QPushButton { color: @onPrimary; background: @primary; border: none; border-radius: 12px;"
        " padding: 10px; font-weight: 700; }")));
    connect(apply, &QPushButton::clicked, this, [this] { _applyFilters(); });
    row->addWidget(cancelButton, 1);
    row->addWidget(apply, 1);
    return bar;
}

void MacroCalendarFiltersScreen::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange) && _listLayout &&
        S::of(this).isPolish() != _builtPolish)
        rebuild();
}
