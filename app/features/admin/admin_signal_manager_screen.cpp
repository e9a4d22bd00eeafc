#include "features/admin/admin_signal_manager_screen.h"

#include "core/clock.h"
#include "core/detached.h"
#include "core/log.h"
#include "features/admin/admin_list_parts.h"
#include "features/admin/back_office.h"
#include "features/signals/close_signal_dialog.h"
#include "features/signals/take_profit_parser.h"
#include "l10n/s.h"
#include "services/signals_service.h"
#include "supabase/supabase_client.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "utils/decimal_input.h"
#include "widgets/desk_field.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

using Theme = OrvantaTheme;
using back_office::failureRed;
using back_office::successGreen;

namespace {

const QString signalsTable = QStringLiteral("signals");
const QString updatesTable = QStringLiteral("signals_updates");
const QString priceHint = QStringLiteral("np. 0,65000 lub 0.65000");
const QString firstTakeProfitName = QStringLiteral("Take Profit (TP1)");

struct OrderType {
    const char *label;
    const char *value;
};
constexpr OrderType orderTypes[] = {{"Market", "market"},
                                    {"Buy Limit", "buy limit"},
                                    {"Sell Limit", "sell limit"},
                                    {"Buy Stop", "buy stop"},
                                    {"Sell Stop", "sell stop"}};

void log(const QString &line) {
    Log::print(line);
}

QString buttonCss(const QColor &fill, const QColor &text) {
    return QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 10px;"
                          " padding: 9px 16px; font-size: 14px; font-weight: 700; }"
                          "QPushButton:disabled { background: %3; }")
        .arg(Theme::rgba(fill), Theme::rgba(text), Theme::rgba(fill, 0.5));
}

QString outlinedCss(const QColor &colour) {
    return QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: 10px; padding: 9px 16px; font-size: 14px; font-weight: 600; }")
        .arg(Theme::rgba(colour), Theme::rgba(colour, 0.6));
}

QCoro::Task<> ignoreResult(QCoro::Task<QVariant> task) {
    co_await task;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The add dialog: its fields, checked together when submitted.

class AdminSignalManagerScreen::AddSignalDialog final : public QWidget {
public:
    explicit AddSignalDialog(AdminSignalManagerScreen *screen) : QWidget(screen) {
        setObjectName(QStringLiteral("addSignalDialog"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#addSignalDialog { background: %1; border: 1px solid %2;"
                                     " border-radius: 16px; }")
                          .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
        const S &s = S::of(screen);
        QVBoxLayout *outer = admin_parts::dialogColumn(this, 12);
        outer->addWidget(plainLabel(s.signalManagerAddTitle(), labelCss(Theme::deskTextBright, 18, 700), this));

        auto *scroll = new QScrollArea(this);
        back_office::clearScroll(scroll);
        QWidget *form = back_office::clearHolder(QStringLiteral("addSignalForm"));
        _column = new QVBoxLayout(form);
        _column->setContentsMargins(0, 0, 6, 0);
        _column->setSpacing(10);

        symbol = DeskField::text(QStringLiteral("signalSymbol"), QStringLiteral("Symbol"), {}, 1, form);
        _column->addWidget(symbol);
        direction = DeskField::dropdown(QStringLiteral("signalDirection"), s.signalManagerDirection(),
                                        {QStringLiteral("BUY"), QStringLiteral("SELL")}, {}, form);
        direction->setValue(QStringLiteral("BUY"));
        _column->addWidget(direction);
        QStringList values, labels;
        for (const OrderType &type : orderTypes) {
            values << QString::fromLatin1(type.value);
            labels << QString::fromLatin1(type.label);
        }
        orderType =
            DeskField::dropdown(QStringLiteral("signalOrderType"), s.signalManagerOrderType(), values, labels, form);
        orderType->setValue(QStringLiteral("market"));
        connect(orderType, &DeskField::edited, this, [this] { refresh(); });
        _column->addWidget(orderType);

        entry = decimalField(QStringLiteral("signalEntry"), s.signalManagerEntryPrice(), form);
        entry->setValidator([](const std::optional<QString> &value) {
            return decimalValidator(value, QStringLiteral("cena wejścia"));
        });
        _column->addWidget(entry);
        stopLoss = decimalField(QStringLiteral("signalStopLoss"), s.signalManagerStopLoss(), form);
        // Optional, as its label says: checked only when something was typed.
        stopLoss->setValidator([](const std::optional<QString> &value) -> std::optional<QString> {
            if (value.value_or(QString()).trimmed().isEmpty())
                return std::nullopt;
            return decimalValidator(value, QStringLiteral("Stop Loss"));
        });
        _column->addWidget(stopLoss);

        _takeProfitColumn = new QVBoxLayout;
        _takeProfitColumn->setSpacing(10);
        _column->addLayout(_takeProfitColumn);
        addTakeProfit();

        description = DeskField::text(QStringLiteral("signalDescription"), s.signalManagerDescription(), {}, 3, form);
        _column->addWidget(description);
        chartUrl = DeskField::text(QStringLiteral("signalChartUrl"), s.signalManagerChartLink(), {}, 1, form);
        // Members open the link and load its picture: anything but a web address is refused here.
        const QString badLink =
            s.isPolish() ? QStringLiteral("Podaj pełny adres wykresu, np. https://www.tradingview.com/x/…")
                         : QStringLiteral("Enter the chart's full address, e.g. https://www.tradingview.com/x/…");
        chartUrl->setValidator([badLink](const std::optional<QString> &value) -> std::optional<QString> {
            if (AdminSignalManagerScreen::isChartLink(value.value_or(QString())))
                return std::nullopt;
            return badLink;
        });
        _column->addWidget(chartUrl);

        _column->addWidget(plainLabel(QStringLiteral("Dostępność:"), labelCss(Theme::deskTextBright, 14, 700), form));
        freeFlag = new QCheckBox(QStringLiteral("FREE"), form);
        freeFlag->setObjectName(QStringLiteral("signalFree"));
        freeFlag->setCursor(Qt::PointingHandCursor);
        freeFlag->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-size: 14px; font-weight: 700; }")
                                    .arg(Theme::hex(Theme::deskTextBright)));
        _column->addWidget(freeFlag);
        QLabel *freeLine = plainLabel(s.signalManagerFreeSubtitle(), labelCss(Theme::deskTextGrey, 12), form);
        freeLine->setWordWrap(true);
        _column->addWidget(freeLine);
        _column->addStretch();
        scroll->setWidget(form);
        outer->addWidget(scroll, 1);

        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        cancel = admin_parts::styledButton(s.cancel(), QStringLiteral("addSignalCancel"), outlinedCss(Theme::deskText),
                                           this);
        connect(cancel, &QPushButton::clicked, this, [this] { closeBarrierDialog(this); });
        submit = admin_parts::styledButton(s.signalManagerAdd(), QStringLiteral("addSignalSubmit"),
                                           buttonCss(Theme::primary, Theme::onPrimary), this);
        auto *ringRow = new QHBoxLayout(submit);
        ringRow->setContentsMargins(0, 0, 0, 0);
        _ring = new ProgressRing(18, submit);
        _ring->setColour(Theme::onPrimary);
        _ring->hide();
        ringRow->addWidget(_ring, 0, Qt::AlignCenter);
        buttons->addStretch();
        buttons->addWidget(cancel);
        buttons->addWidget(submit);
        outer->addLayout(buttons);
        refresh();
    }

    QSize sizeHint() const override { return {560, 760}; }

    // The entries as typed.
    SignalForm form() const {
        SignalForm f;
        f.symbol = symbol->text();
        f.direction = direction->value().value_or(QString());
        f.orderType = orderType->value().value_or(QStringLiteral("market"));
        f.entryPrice = entry->text();
        f.stopLoss = stopLoss->text();
        f.takeProfits.clear();
        for (DeskField *field : std::as_const(takeProfits))
            f.takeProfits << field->text();
        f.description = description->text();
        f.chartUrl = chartUrl->text();
        f.isFree = freeFlag->isChecked();
        return f;
    }

    bool validate() {
        FormGroup group;
        if (orderType->value() != QStringLiteral("market"))
            group.add(entry);
        group.add(stopLoss);
        for (DeskField *field : std::as_const(takeProfits))
            group.add(field);
        group.add(chartUrl);
        return group.validate();
    }

    void setSubmitting(bool submitting) {
        submit->setEnabled(!submitting);
        submit->setText(submitting ? QString() : S::of(this).signalManagerAdd());
        _ring->setVisible(submitting);
    }

    // Appends an empty take-profit row; only the last row carries the add button.
    void addTakeProfit() {
        const int number = int(takeProfits.size()) + 1;
        const QString label = number == 1 ? firstTakeProfitName : QStringLiteral("TP") + QString::number(number);
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        DeskField *field = decimalField(QStringLiteral("signalTp%1").arg(number), label, row);
        const QString required = S::of(this).signalManagerTp1Required();
        field->setValidator([number, label, required](const std::optional<QString> &value) -> std::optional<QString> {
            if (number == 1 && value.value_or(QString()).trimmed().isEmpty())
                return required;
            return decimalValidator(value, label);
        });
        line->addWidget(field, 1);
        if (_addTakeProfit)
            _addTakeProfit->deleteLater();
        _addTakeProfit = new QToolButton(row);
        _addTakeProfit->setObjectName(QStringLiteral("signalAddTp"));
        _addTakeProfit->setToolTip(S::of(this).signalManagerAddTp());
        _addTakeProfit->setIcon(Icons::icon(QStringLiteral("add_circle_outline"), Theme::primary));
        _addTakeProfit->setIconSize({24, 24});
        _addTakeProfit->setCursor(Qt::PointingHandCursor);
        _addTakeProfit->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
        connect(_addTakeProfit, &QToolButton::clicked, this, [this] { addTakeProfit(); });
        line->addWidget(_addTakeProfit, 0, Qt::AlignBottom);
        takeProfits << field;
        _takeProfitColumn->addWidget(row);
    }

    DeskField *symbol;
    DeskField *direction;
    DeskField *orderType;
    DeskField *entry;
    DeskField *stopLoss;
    QList<DeskField *> takeProfits;
    DeskField *description;
    DeskField *chartUrl;
    QCheckBox *freeFlag;
    QPushButton *cancel;
    QPushButton *submit;

private:
    static DeskField *decimalField(const QString &name, const QString &caption, QWidget *parent) {
        DeskField *field = DeskField::text(name, caption, priceHint, 1, parent);
        field->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        DecimalCommaDotFormatter::attach(field->lineEdit());
        return field;
    }

    void refresh() { entry->setVisible(orderType->value() != QStringLiteral("market")); }

    QVBoxLayout *_column;
    QVBoxLayout *_takeProfitColumn;
    QToolButton *_addTakeProfit = nullptr;
    ProgressRing *_ring;
};

// ---------------------------------------------------------------------------------------------
// The follow-up dialog.

class AdminSignalManagerScreen::UpdateDialog final : public QWidget {
public:
    explicit UpdateDialog(QWidget *context) : QWidget(context) {
        setObjectName(QStringLiteral("signalUpdateDialog"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#signalUpdateDialog { background: %1; border: 1px solid %2;"
                                     " border-radius: 16px; }")
                          .arg(Theme::hex(Theme::deskSurface), Theme::hex(Theme::deskBorder)));
        const S &s = S::of(context);
        QVBoxLayout *column = admin_parts::dialogColumn(this, 10);
        column->addWidget(plainLabel(s.signalManagerAddUpdate(), labelCss(Theme::deskTextBright, 18, 700), this));
        column->addWidget(plainLabel(s.signalManagerUpdateContent(), labelCss(Theme::deskTextGrey, 13, 600), this));
        text = new QPlainTextEdit(this);
        text->setObjectName(QStringLiteral("signalUpdateText"));
        text->setFixedHeight(text->fontMetrics().lineSpacing() * 4 + 20);
        text->setStyleSheet(
            Theme::css(QStringLiteral("QPlainTextEdit { background: @deskRaised; color: @deskTextBright;"
                                      " border: 1px solid @deskBorder; border-radius: 10px;"
                                      " padding: 6px; font-size: 14px; }")));
        column->addWidget(text);
        // The message stands while the field is empty, so the dialog opens with it.
        _empty = plainLabel(s.signalManagerFieldEmpty(), labelCss(failureRed, 12), this,
                            QStringLiteral("signalUpdateEmpty"));
        column->addWidget(_empty);
        connect(text, &QPlainTextEdit::textChanged, this,
                [this] { _empty->setVisible(text->toPlainText().isEmpty()); });
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        auto *cancel = admin_parts::styledButton(s.cancel(), QStringLiteral("signalUpdateCancel"),
                                                 outlinedCss(Theme::deskText), this);
        connect(cancel, &QPushButton::clicked, this, [this] { closeBarrierDialog(this); });
        buttons->addWidget(cancel);
        submit = admin_parts::styledButton(s.signalManagerAddUpdate(), QStringLiteral("signalUpdateSubmit"),
                                           buttonCss(Theme::primary, Theme::onPrimary), this);
        buttons->addWidget(submit);
        column->addLayout(buttons);
    }

    QSize sizeHint() const override { return {460, QWidget::sizeHint().height()}; }

    QPlainTextEdit *text;
    QPushButton *submit;

private:
    QLabel *_empty;
};

// ---------------------------------------------------------------------------------------------

AdminSignalManagerScreen::AdminSignalManagerScreen(TraderType trader, QWidget *parent)
    : QWidget(parent), _trader(trader) {
    back_office::shellScreen(this, QStringLiteral("admin_signal_manager_screen"));
    const S &s = S::of(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *plus = new QToolButton;
    plus->setObjectName(QStringLiteral("signalManagerAdd"));
    plus->setIcon(Icons::icon(QStringLiteral("add"), Theme::primary));
    plus->setIconSize({26, 26});
    plus->setCursor(Qt::PointingHandCursor);
    plus->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    connect(plus, &QToolButton::clicked, this, [this] { openAddDialog(); });
    layout->addWidget(
        new PremiumScreenHeader(QStringLiteral("📡 ") + s.signalManagerTitle(), this, {}, nullptr, {plus}));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(14);
    column->addWidget(buildTabs());
    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("signalManagerList"));
    back_office::clearScroll(scroll);
    QWidget *holder = back_office::clearHolder(QStringLiteral("signalManagerListHolder"));
    _listColumn = new QVBoxLayout(holder);
    _listColumn->setContentsMargins(0, 0, 0, 16);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    layout->addWidget(back_office::centredPage(content, 900, this), 1);

    selectTab(0);
}

AdminSignalManagerScreen::~AdminSignalManagerScreen() = default;

// --- Pure rules --------------------------------------------------------------------------------

std::optional<double> AdminSignalManagerScreen::priceNumber(const QString &text) {
    const QString cleaned = text.trimmed().replace(u',', u'.');
    if (cleaned.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = cleaned.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString AdminSignalManagerScreen::composeDescription(const QStringList &takeProfits, const QString &description) {
    QStringList items;
    for (qsizetype i = 1; i < takeProfits.size(); ++i) {
        const QString text = takeProfits.at(i).trimmed().replace(u',', u'.');
        if (text.isEmpty() || !priceNumber(text))
            continue;
        items << QStringLiteral("TP%1: %2").arg(i + 1).arg(text);
    }
    const QString body = description.trimmed();
    if (items.isEmpty())
        return body;
    const QString joined = items.join(QStringLiteral(", "));
    return body.isEmpty() ? joined : joined + QStringLiteral("\n\n") + body;
}

OrderedJson AdminSignalManagerScreen::signalRow(const SignalForm &form, bool polish) {
    QList<OrderedJson::Entry> row;
    row.append({QStringLiteral("symbol"), form.symbol.trimmed().toUpper()});
    row.append({QStringLiteral("type"), form.direction});
    row.append({QStringLiteral("entry_type"), form.orderType});
    row.append({QStringLiteral("is_active"), true});
    const QString entry = form.orderType == QStringLiteral("market")
                              ? (polish ? QStringLiteral("Market (Aktualna)") : QStringLiteral("Market (Current)"))
                              : form.entryPrice.trimmed() + QStringLiteral(" (") + form.orderType + u')';
    row.append({QStringLiteral("entry"), entry});
    // The number loses the digits the trader wrote ("1.2650" reads 1.265); the text beside it keeps them.
    if (const auto sl = priceNumber(form.stopLoss)) {
        row.append({QStringLiteral("sl"), *sl});
        row.append({QStringLiteral("sl_original"), priceDigits(form.stopLoss)});
    }
    if (const auto tp = priceNumber(form.takeProfits.value(0))) {
        row.append({QStringLiteral("tp"), *tp});
        row.append({QStringLiteral("tp_original"), priceDigits(form.takeProfits.value(0))});
    }
    const QString description = composeDescription(form.takeProfits, form.description);
    if (!description.isEmpty())
        row.append({QStringLiteral("description"), description});
    if (!form.chartUrl.trimmed().isEmpty())
        row.append({QStringLiteral("chart_url"), form.chartUrl.trimmed()});
    row.append({QStringLiteral("is_free_signal"), form.isFree});
    return OrderedJson::object(row);
}

bool AdminSignalManagerScreen::isWinningResult(const std::optional<QString> &result) {
    if (!result)
        return false;
    return *result == u"WIN" || result->contains(u'+') || result->contains(QStringLiteral("✅"));
}

QString AdminSignalManagerScreen::priceDigits(const QString &text) {
    return text.trimmed().replace(u',', u'.');
}

bool AdminSignalManagerScreen::isChartLink(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty() &&
           !trimmed.contains(u' ');
}

QString AdminSignalManagerScreen::priceText(const std::optional<QString> &original, std::optional<double> value) {
    if (original && !original->trimmed().isEmpty())
        return original->trimmed();
    if (!value)
        return QStringLiteral("N/A");
    QString text = QString::number(*value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e') && std::isfinite(*value))
        text += QStringLiteral(".0");
    return text;
}

QString AdminSignalManagerScreen::closedAtText(const QDateTime &closedAt) {
    const QDateTime local = closedAt.timeSpec() == Qt::LocalTime ? closedAt : closedAt.toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// --- Tabs and lists ------------------------------------------------------------------------------

QWidget *AdminSignalManagerScreen::buildTabs() {
    const S &s = S::of(this);
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    const QString titles[] = {s.signalManagerActive(), s.signalManagerClosed()};
    for (int tab = 0; tab < 2; ++tab) {
        auto *b = new QPushButton(titles[tab], row);
        b->setObjectName(tab == 0 ? QStringLiteral("signalManagerTabActive")
                                  : QStringLiteral("signalManagerTabClosed"));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(40);
        connect(b, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        line->addWidget(b, 1);
        _tabButtons[size_t(tab)] = b;
    }
    return row;
}

void AdminSignalManagerScreen::selectTab(int tab) {
    if (tab != 0 && tab != 1)
        return;
    if (tab != _selectedTab || !_tabs[size_t(tab)].subscription.isActive()) {
        // The other tab's list is a new one when it shows again.
        Tab &shown = _tabs[size_t(tab)];
        shown.signalList.reset();
        shown.error.reset();
        _tabs[size_t(1 - tab)].subscription.cancel();
    }
    _selectedTab = tab;
    for (int i = 0; i < 2; ++i) {
        const bool selected = i == tab;
        _tabButtons[size_t(i)]->setStyleSheet(
            selected
                ? QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %1; border-radius: 10px;"
                                 " font-size: 14px; font-weight: 700; }")
                      .arg(Theme::hex(Theme::primary), Theme::hex(Theme::onPrimary))
                : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2;"
                                 " border-radius: 10px; font-size: 14px; font-weight: 600; }")
                      .arg(Theme::hex(Theme::deskTextGrey), Theme::hex(Theme::deskBorder)));
    }
    rebuild();
}

void AdminSignalManagerScreen::rebuild() {
    const int tab = _selectedTab;
    Stream<QList<Signal>> stream =
        tab == 0 ? SignalsService::getActiveSignalsStream() : SignalsService::getClosedSignalsStream();
    QPointer<AdminSignalManagerScreen> self(this);
    _tabs[size_t(tab)].subscription = stream.listen(
        [self, tab](const QList<Signal> &signalList) {
            if (!self)
                return;
            self->_tabs[size_t(tab)].signalList = signalList;
            self->_tabs[size_t(tab)].error.reset();
            if (self->_selectedTab == tab)
                self->renderList();
        },
        [self, tab](std::exception_ptr error) {
            if (!self)
                return;
            self->_tabs[size_t(tab)].error = back_office::failureText(error);
            if (self->_selectedTab == tab)
                self->renderList();
        });
    renderList();
}

void AdminSignalManagerScreen::renderList() {
    QVBoxLayout *column = admin_parts::freshContent(_listContent, QStringLiteral("signalManagerListContent"), 12);
    _listColumn->addWidget(_listContent);

    const S &s = S::of(this);
    const Tab &tab = _tabs[size_t(_selectedTab)];
    const auto centred = [&](QWidget *w) {
        column->addWidget(w, 0, Qt::AlignHCenter);
    };
    // A failure after a delivery keeps the cards it had, under the error line.
    if (tab.error && tab.signalList && !tab.signalList->isEmpty()) {
        QLabel *text = plainLabel(s.signalManagerLoadError(*tab.error), labelCss(failureRed, 13), _listContent,
                                  QStringLiteral("signalManagerError"));
        text->setWordWrap(true);
        column->addWidget(text);
        for (const Signal &signal : *tab.signalList)
            column->addWidget(_selectedTab == 0 ? buildActiveCard(signal, _listContent)
                                                : buildClosedCard(signal, _listContent));
    } else if (tab.error) {
        column->addSpacing(40);
        centred(Icons::label(QStringLiteral("error_outline"), 48, failureRed, _listContent));
        QLabel *text = plainLabel(s.signalManagerLoadError(*tab.error), labelCss(failureRed, 14), _listContent,
                                  QStringLiteral("signalManagerError"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    } else if (!tab.signalList) {
        column->addSpacing(60);
        auto *ring = new ProgressRing(36, _listContent);
        ring->setObjectName(QStringLiteral("signalManagerLoading"));
        centred(ring);
    } else if (tab.signalList->isEmpty()) {
        column->addSpacing(60);
        const bool active = _selectedTab == 0;
        QLabel *text =
            plainLabel(active ? s.signalManagerNoActive() : QStringLiteral("Brak zamkniętych sygnałów"),
                       labelCss(Theme::deskTextGrey, 16, 600), _listContent, QStringLiteral("signalManagerEmpty"));
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        if (active) {
            QLabel *hint = plainLabel(s.signalManagerNoActiveHint(), labelCss(Theme::deskTextGrey, 13), _listContent);
            hint->setAlignment(Qt::AlignCenter);
            column->addWidget(hint);
        }
    } else {
        for (const Signal &signal : *tab.signalList)
            column->addWidget(_selectedTab == 0 ? buildActiveCard(signal, _listContent)
                                                : buildClosedCard(signal, _listContent));
    }
    column->addStretch();
}

// --- Cards ---------------------------------------------------------------------------------------

QWidget *AdminSignalManagerScreen::chip(const QString &text, const QColor &colour, bool filled, QWidget *parent) {
    QLabel *label = plainLabel(text, {}, parent);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                                        " padding: 4px 10px; font-size: 13px; font-weight: 700; }")
                             .arg(filled ? Theme::rgba(colour) : Theme::rgba(colour, 0.12),
                                  filled ? QStringLiteral("black") : Theme::rgba(colour), Theme::rgba(colour)));
    return label;
}

QWidget *AdminSignalManagerScreen::priceBox(const QString &label, const QString &value, const QColor &colour,
                                            QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("signalPriceBox"));
    box->setStyleSheet(QStringLiteral("QFrame#signalPriceBox { background: %1; border: 1px solid %2;"
                                      " border-radius: 10px; }")
                           .arg(Theme::rgba(colour, 0.08), Theme::rgba(colour, 0.3)));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(2);
    column->addWidget(plainLabel(label, labelCss(Theme::deskTextGrey, 11, 600), box));
    // A long entry ("149,500 (buy limit)") wraps rather than losing its end.
    QLabel *shown = plainLabel(value, labelCss(colour, 15, 700), box, QStringLiteral("signalPrice_") + label);
    shown->setWordWrap(true);
    column->addWidget(shown);
    return box;
}

namespace {

QFrame *cardFrame(const QString &name, QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(name);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
                            .arg(name, Theme::hex(Theme::deskRaised), Theme::hex(Theme::deskBorder)));
    return card;
}

constexpr int descriptionChars = 400;

// A description as long as staff may write it would stretch the card over the whole list: the card
// shows its beginning, cut at a word with an ellipsis, and the tooltip more of it.
QLabel *descriptionLabel(const QString &description, QWidget *card) {
    QString shown = description;
    if (description.size() > descriptionChars) {
        shown = description.left(descriptionChars);
        const qsizetype space = shown.lastIndexOf(u' ');
        if (space > descriptionChars / 2)
            shown.truncate(space);
        shown = shown.trimmed() + QChar(0x2026);
    }
    QLabel *label = plainLabel(shown, labelCss(Theme::deskText, 14), card, QStringLiteral("signalDescription"));
    label->setWordWrap(true);
    label->setProperty("fullText", description);
    if (shown != description)
        label->setToolTip(description.left(1000));
    return label;
}

QString descriptionOf(const Signal &signal, const S &s) {
    if (signal.description && !signal.description->isEmpty())
        return *signal.description;
    if (!signal.note.isEmpty())
        return signal.note;
    return s.signalManagerNoDescription();
}

} // namespace

QWidget *AdminSignalManagerScreen::buildActiveCard(const Signal &signal, QWidget *parent) {
    const S &s = S::of(this);
    QFrame *card = cardFrame(QStringLiteral("activeSignalCard"), parent);
    card->setProperty("signalId", signal.id);
    card->setProperty("symbol", signal.symbol);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    const QColor colour = signal.type.toUpper().contains(QStringLiteral("BUY")) ? successGreen : failureRed;
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(chip(signal.symbol, colour, false, card));
    header->addWidget(chip(signal.type, colour, true, card));
    header->addStretch();
    auto *close = new QToolButton(card);
    close->setObjectName(QStringLiteral("signalCloseX"));
    close->setIcon(Icons::icon(QStringLiteral("close"), failureRed));
    close->setIconSize({22, 22});
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; }"));
    header->addWidget(close);
    column->addLayout(header);

    column->addWidget(descriptionLabel(descriptionOf(signal, s), card));

    auto *prices = new QHBoxLayout;
    prices->setSpacing(10);
    prices->addWidget(priceBox(QStringLiteral("Entry"), signal.entry, Theme::primary, card), 1);
    // The stop loss members see: a signal without one takes the newest "SL:" of its updates.
    const take_profit::ShownStopLoss stopLoss = take_profit::shownStopLoss(signal);
    prices->addWidget(priceBox(QStringLiteral("SL"), priceText(stopLoss.text, stopLoss.value), failureRed, card), 1);
    prices->addWidget(priceBox(QStringLiteral("TP"), priceText(signal.tpOriginal, signal.tp), successGreen, card), 1);
    column->addLayout(prices);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    auto *update = admin_parts::styledButton(QStringLiteral("✏️ ") + s.signalManagerUpdate(),
                                             QStringLiteral("signalUpdate"), outlinedCss(Theme::primary), card);
    auto *closeButton = admin_parts::styledButton(QStringLiteral("❌ ") + s.signalManagerClose(),
                                                  QStringLiteral("signalClose"), outlinedCss(failureRed), card);
    actions->addWidget(update, 1);
    actions->addWidget(closeButton, 1);
    column->addLayout(actions);

    const QString id = signal.id;
    const QString symbol = signal.symbol;
    connect(update, &QPushButton::clicked, this, [this, id] { openUpdateDialog(id); });
    const auto openClose = [this, id, symbol] {
        runDetached(openCloseDialog(id, symbol));
    };
    connect(close, &QToolButton::clicked, this, openClose);
    connect(closeButton, &QPushButton::clicked, this, openClose);
    return card;
}

QWidget *AdminSignalManagerScreen::buildClosedCard(const Signal &signal, QWidget *parent) {
    const S &s = S::of(this);
    QFrame *card = cardFrame(QStringLiteral("closedSignalCard"), parent);
    card->setProperty("signalId", signal.id);
    card->setProperty("symbol", signal.symbol);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    const bool won = isWinningResult(signal.result);
    const QColor colour = won ? successGreen : failureRed;
    card->setProperty("won", won);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(chip(signal.symbol, colour, false, card));
    header->addWidget(chip(signal.result.value_or(QStringLiteral("N/A")), colour, true, card));
    header->addStretch();
    column->addLayout(header);

    column->addWidget(descriptionLabel(descriptionOf(signal, s), card));
    if (signal.closedAt)
        column->addWidget(plainLabel(s.signalManagerClosedAt() + u' ' + closedAtText(*signal.closedAt),
                                     labelCss(Theme::deskTextGrey, 12), card, QStringLiteral("signalClosedAt")));

    auto *remove = admin_parts::styledButton(s.signalManagerDelete(), QStringLiteral("signalDelete"),
                                             outlinedCss(failureRed), card);
    remove->setIcon(Icons::icon(QStringLiteral("delete_outline"), failureRed));
    column->addWidget(remove, 0, Qt::AlignLeft);
    const QString id = signal.id;
    const QString symbol = signal.symbol;
    connect(remove, &QPushButton::clicked, this, [this, id, symbol] { runDetached(confirmAndDelete(id, symbol)); });
    return card;
}

// --- Actions ---------------------------------------------------------------------------------------

void AdminSignalManagerScreen::setSubmitting(bool submitting) {
    _submitting = submitting;
    if (_addDialog)
        _addDialog->setSubmitting(submitting);
    rebuild();
}

void AdminSignalManagerScreen::openAddDialog() {
    // A new dialog each time: the form starts empty, with one take-profit row.
    auto *dialog = new AddSignalDialog(this);
    _addDialog = dialog;
    dialog->setSubmitting(_submitting);
    connect(dialog->submit, &QPushButton::clicked, this,
            [this, guarded = QPointer<AddSignalDialog>(dialog)] { runDetached(_addSignal(guarded)); });
    BarrierDialogOptions options;
    options.maxWidth = 600;
    runDetached(ignoreResult(showBarrierDialog(this, dialog, options)));
}

QCoro::Task<> AdminSignalManagerScreen::_addSignal(QPointer<AddSignalDialog> dialog) {
    if (!dialog || _submitting)
        co_return;
    if (!dialog->validate())
        co_return;
    const SignalForm form = dialog->form();
    if (form.symbol.trimmed().isEmpty() || form.direction.isEmpty()) {
        back_office::showFailure(this, S::of(this).signalManagerFillSymbol());
        co_return;
    }
    QPointer<AdminSignalManagerScreen> self(this);
    setSubmitting(true);
    const OrderedJson row = signalRow(form, back_office::isPolish(this));
    log(QStringLiteral("📡 [ADMIN] Creating signal for symbol: ") +
        row.value(QStringLiteral("symbol")).toJsonValue().toString() + QStringLiteral(", type: ") + form.direction +
        QStringLiteral(", entry type: ") + form.orderType);
    log(QStringLiteral("📡 [ADMIN] Entry: ") + row.value(QStringLiteral("entry")).toJsonValue().toString());
    if (!form.stopLoss.trimmed().isEmpty()) {
        if (const auto sl = priceNumber(form.stopLoss))
            log(QStringLiteral("📡 [ADMIN] SL value: ") + QString::number(*sl) + QStringLiteral(" (original: ") +
                form.stopLoss.trimmed() + u')');
        else
            log(QStringLiteral("❌ [ADMIN] Invalid SL value: ") + form.stopLoss.trimmed());
    }
    if (const auto tp = priceNumber(form.takeProfits.value(0)))
        log(QStringLiteral("📡 [ADMIN] TP1 value: ") + QString::number(*tp));
    else
        log(QStringLiteral("❌ [ADMIN] Invalid TP1 value: ") + form.takeProfits.value(0).trimmed());
    log(QStringLiteral("📡 [ADMIN] Description: ") + row.value(QStringLiteral("description")).toJsonValue().toString());
    log(QStringLiteral("📡 [ADMIN] Chart URL: ") + form.chartUrl.trimmed());
    log(QStringLiteral("📡 [ADMIN] Is Free Signal: ") +
        (form.isFree ? QStringLiteral("true") : QStringLiteral("false")));
    log(QStringLiteral("📡 [ADMIN] Inserting signal data: ") + QString::fromUtf8(row.toText()));

    std::optional<QString> failure;
    try {
        const auto answer = co_await supabase::SupabaseClient::instance()
                                .from(signalsTable)
                                .insert(row.toJsonValue())
                                .select()
                                .execute();
        log(QStringLiteral("✅ [ADMIN] Signal inserted successfully into ") + signalsTable + QStringLiteral(": ") +
            QString::fromUtf8(QJsonDocument::fromVariant(answer.data.toVariant()).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        log(QStringLiteral("❌ [ADMIN] Insert error: ") + QString::fromUtf8(e.what()));
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        back_office::showFailure(this, S::of(this).backOfficeError(*failure));
    } else {
        if (dialog)
            closeBarrierDialog(dialog);
        back_office::showSuccess(this, S::of(this).signalManagerAdded());
    }
    setSubmitting(false);
}

void AdminSignalManagerScreen::openUpdateDialog(const QString &signalId) {
    auto *dialog = new UpdateDialog(this);
    connect(dialog->submit, &QPushButton::clicked, this, [this, signalId, guarded = QPointer<UpdateDialog>(dialog)] {
        runDetached(_addSignalUpdate(signalId, guarded));
    });
    BarrierDialogOptions options;
    options.maxWidth = 480;
    runDetached(ignoreResult(showBarrierDialog(this, dialog, options)));
}

QCoro::Task<> AdminSignalManagerScreen::_addSignalUpdate(QString signalId, QPointer<UpdateDialog> dialog) {
    if (!dialog)
        co_return;
    const QString message = dialog->text->toPlainText().trimmed();
    if (message.isEmpty()) {
        back_office::showFailure(this, S::of(this).signalManagerUpdateEmpty());
        co_return;
    }
    QPointer<AdminSignalManagerScreen> self(this);
    const QJsonObject row{{QStringLiteral("signal_id"), signalId},
                          {QStringLiteral("message"), message},
                          {QStringLiteral("timestamp"), Clock::now().toUTC().toString(Qt::ISODateWithMs)}};
    std::optional<QString> failure;
    try {
        co_await supabase::SupabaseClient::instance().from(updatesTable).insert(row).execute();
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        back_office::showFailure(this, S::of(this).signalManagerUpdateFailed(*failure));
        co_return;
    }
    if (dialog)
        closeBarrierDialog(dialog);
    back_office::showSuccess(this, S::of(this).signalManagerUpdateAdded());
}

QCoro::Task<> AdminSignalManagerScreen::openCloseDialog(QString signalId, QString symbol) {
    // The live list moves a closed signal to the other tab; the dialog's answer is not needed.
    co_await CloseSignalDialog::open(this, std::move(signalId), std::move(symbol), _trader);
}

QCoro::Task<> AdminSignalManagerScreen::confirmAndDelete(QString signalId, QString symbol) {
    QPointer<AdminSignalManagerScreen> self(this);
    const S &s = S::of(this);
    QWidget *box = admin_parts::dialogFrame(QStringLiteral("signalDeleteDialog"), this);
    QVBoxLayout *column = admin_parts::dialogColumn(box, 12);
    column->addWidget(plainLabel(s.signalManagerDelete(), labelCss(Theme::deskTextBright, 18, 700), box));
    QLabel *question = plainLabel(s.signalManagerDeleteQuestion(symbol), labelCss(Theme::deskText, 14), box);
    question->setWordWrap(true);
    column->addWidget(question);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel =
        admin_parts::styledButton(s.cancel(), QStringLiteral("signalDeleteCancel"), outlinedCss(Theme::deskText), box);
    connect(cancel, &QPushButton::clicked, box, [box] { closeBarrierDialog(box); });
    auto *confirm = admin_parts::styledButton(s.signalManagerDeleteConfirm(), QStringLiteral("signalDeleteConfirm"),
                                              buttonCss(failureRed, Qt::white), box);
    connect(confirm, &QPushButton::clicked, box, [box] { closeBarrierDialog(box, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    BarrierDialogOptions options;
    options.maxWidth = 440;
    const QVariant confirmed = co_await showBarrierDialog(this, box, options);
    if (!self || !confirmed.toBool())
        co_return;
    std::optional<QString> failure;
    try {
        co_await SignalsService::deleteSignal(signalId);
    } catch (const std::exception &e) {
        failure = back_office::failureText(e);
    }
    if (!self)
        co_return;
    if (failure) {
        back_office::showFailure(this, S::of(this).signalManagerDeleteFailed(*failure));
        co_return;
    }
    // A new closed list: the tab shows its progress ring until the list is read again.
    _tabs[1].signalList.reset();
    _tabs[1].error.reset();
    if (_selectedTab == 1)
        rebuild();
    back_office::showSuccess(this, S::of(this).signalManagerDeleted());
}
