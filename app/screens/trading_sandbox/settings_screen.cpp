#include "screens/trading_sandbox/settings_screen.h"

#include "core/detached.h"
#include "core/log.h"
#include "l10n/s.h"
#include "screens/trading_sandbox/sandbox_page_parts.h"
#include "services/trading_sandbox/trading_api.h"
#include "toolkit/deferred_rebuild.h"
#include "toolkit/overlays.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "widgets/progress_ring.h"
#include "widgets/trading_sandbox/chart_colours.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace trading_sandbox {

struct SettingsScreen::Texts {
    QString infoTitle, server, accountNumber, accountType, currency, accountSection, newAccount, interface, charts,
        otherSection, journal, settings, comingSoon, resetTitle, resetQuestion, resetRefuse, resetAccept;
};

namespace {

const SettingsScreen::Texts &settingsTextsPl() {
    static const SettingsScreen::Texts texts{
        QStringLiteral("Informacje o koncie"),
        QStringLiteral("Serwer"),
        QStringLiteral("Numer konta"),
        QStringLiteral("Typ konta"),
        QStringLiteral("Waluta"),
        QStringLiteral("Konto"),
        QStringLiteral("Nowe konto"),
        QStringLiteral("Interfejs"),
        QStringLiteral("Wykresy"),
        QStringLiteral("Inne"),
        QStringLiteral("Dziennik"),
        QStringLiteral("Ustawienia"),
        QStringLiteral("Funkcja będzie dostępna wkrótce"),
        QStringLiteral("Reset konta"),
        QStringLiteral("Czy na pewno chcesz zresetować konto sandbox do wartości początkowych?"),
        QStringLiteral("Anuluj"),
        QStringLiteral("Resetuj"),
    };
    return texts;
}

const SettingsScreen::Texts &settingsTextsEn() {
    static const SettingsScreen::Texts texts{
        QStringLiteral("Account information"),
        QStringLiteral("Server"),
        QStringLiteral("Account number"),
        QStringLiteral("Account type"),
        QStringLiteral("Currency"),
        QStringLiteral("Account"),
        QStringLiteral("New Account"),
        QStringLiteral("Interface"),
        QStringLiteral("Charts"),
        QStringLiteral("Other"),
        QStringLiteral("Journal"),
        QStringLiteral("Settings"),
        QStringLiteral("Feature coming soon"),
        QStringLiteral("Reset account"),
        QStringLiteral("Are you sure you want to reset the sandbox account to initial values?"),
        QStringLiteral("Cancel"),
        QStringLiteral("Reset"),
    };
    return texts;
}

// A whole item is one tap target.
class SandboxOptionItem final : public sandbox_page::TapFrame {
public:
    SandboxOptionItem(const QString &name, std::function<void()> onTap, QWidget *parent)
        : TapFrame(name, std::move(onTap), parent) {
        setStyleSheet(OrvantaTheme::css(QStringLiteral("QFrame#%1 { background: transparent; border-radius: 8px; }"
                                                       "QFrame#%1:hover { background: @card/0.6; }")
                                            .arg(name)));
    }
};

// Answers true for Reset and false for Cancel; a dismissal answers nothing.
class SandboxResetDialog final : public QFrame {
public:
    SandboxResetDialog(const SettingsScreen::Texts &t, QWidget *parent) : QFrame(parent) {
        setObjectName(QStringLiteral("settings_reset_dialog"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(OrvantaTheme::css(
            QStringLiteral("QFrame#settings_reset_dialog { background: @panel; border: 1px solid @deskBorder;"
                           " border-radius: 14px; }")));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 22, 24, 16);
        column->setSpacing(14);
        column->addWidget(plainLabel(t.resetTitle, labelCss(OrvantaTheme::textPrimary, 18, 700), this,
                                     QStringLiteral("settings_reset_title")));
        QLabel *question = plainLabel(t.resetQuestion, labelCss(OrvantaTheme::textSecondary, 14), this,
                                      QStringLiteral("settings_reset_question"));
        question->setWordWrap(true);
        column->addWidget(question);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(
            button(QStringLiteral("settings_reset_cancel"), t.resetRefuse, OrvantaTheme::textSecondary, false));
        buttons->addWidget(button(QStringLiteral("settings_reset_confirm"), t.resetAccept, chart_colours::red(), true));
        column->addLayout(buttons);
    }
    QSize sizeHint() const override { return {400, QFrame::sizeHint().height()}; }

private:
    QPushButton *button(const QString &name, const QString &label, const QColor &colour, bool answer) {
        auto *b = new QPushButton(label, this);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton#%1 { background: transparent; border: none; color: %2;"
                                        " font-size: 14px; font-weight: 700; padding: 8px 12px; }")
                             .arg(name, OrvantaTheme::rgba(colour)));
        connect(b, &QPushButton::clicked, this, [this, answer] { closeBarrierDialog(this, answer); });
        return b;
    }
};

} // namespace

const QList<SettingsScreen::Section> &SettingsScreen::sections() {
    // The font has no outlined palette, document or gear; the filled ones stand in.
    static const QList<Section> list = {
        {QStringLiteral("account"),
         &Texts::accountSection,
         {{QStringLiteral("new_account"), QStringLiteral("add_circle_outline"), &Texts::newAccount}}},
        {QStringLiteral("interface"),
         &Texts::interface,
         {{QStringLiteral("interface"), QStringLiteral("palette"), &Texts::interface},
          {QStringLiteral("charts"), QStringLiteral("show_chart"), &Texts::charts}}},
        {QStringLiteral("other"),
         &Texts::otherSection,
         {{QStringLiteral("journal"), QStringLiteral("description"), &Texts::journal},
          {QStringLiteral("settings"), QStringLiteral("settings"), &Texts::settings}}},
    };
    return list;
}

QStringList SettingsScreen::iconNames() {
    QStringList names{QStringLiteral("chevron_right")};
    for (const Section &section : sections())
        for (const Item &item : section.items)
            names.append(item.icon);
    return names;
}

SettingsScreen::SettingsScreen(TradingApi &broker, QWidget *parent) : QWidget(parent), _broker(broker) {
    setObjectName(QStringLiteral("settings_screen"));
    _setState = std::make_unique<DeferredRebuild>(this, [this] { rebuild(); });
    build();
    _subscribe();
    runDetached(_loadAccount());
    rebuild();
}

SettingsScreen::~SettingsScreen() {
    _disposed = true;
    _accountSubscription.cancel();
}

const SettingsScreen::Texts &SettingsScreen::texts() const {
    return S::of(this).isPolish() ? settingsTextsPl() : settingsTextsEn();
}

// ---- construction ----------------------------------------------------------------------------------

void SettingsScreen::build() {
    sandbox_page::paintScreenBackground(this);
    const sandbox_page::LoadingPage page = sandbox_page::loadingPage(this, QStringLiteral("settings"));
    _spinner = page.spinner;
    _content = page.content.scroll;
    QWidget *column = page.content.column;
    page.content.layout->addWidget(buildInfoCard(column));
    for (const Section &section : sections())
        page.content.layout->addWidget(buildSection(section.key, section.title, section.items, column));
    page.content.layout->addStretch();
}

QWidget *SettingsScreen::buildInfoCard(QWidget *parent) {
    QFrame *card = sandbox_page::panelCard(QStringLiteral("settings_info_card"), 12, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    QLabel *title = plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 16, 700), card,
                               QStringLiteral("settings_info_title"));
    _translated.append({title, &Texts::infoTitle});
    column->addWidget(title);
    auto row = [&](const QString &key, QString Texts::*label, const QString &value) {
        auto *line = new QHBoxLayout;
        QLabel *name = plainLabel(QString(), labelCss(OrvantaTheme::textSecondary, 13), card,
                                  QStringLiteral("settings_info_label_") + key);
        _translated.append({name, label});
        QLabel *shown = plainLabel(value, labelCss(OrvantaTheme::textPrimary, 13, 600), card,
                                   QStringLiteral("settings_info_value_") + key);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(name);
        line->addStretch();
        line->addWidget(shown);
        column->addLayout(line);
        return shown;
    };
    row(QStringLiteral("server"), &Texts::server, QStringLiteral("Orvanta Sandbox Demo"));
    row(QStringLiteral("number"), &Texts::accountNumber, QStringLiteral("SANDBOX-001"));
    row(QStringLiteral("type"), &Texts::accountType, QStringLiteral("Demo"));
    _currencyValue = row(QStringLiteral("currency"), &Texts::currency, QString());
    return card;
}

QWidget *SettingsScreen::buildSection(const QString &key, QString Texts::*title, const QList<Item> &items,
                                      QWidget *parent) {
    QFrame *card = sandbox_page::panelCard(QStringLiteral("settings_section_") + key, 12, parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(8, 12, 8, 8);
    column->setSpacing(2);
    QLabel *heading = plainLabel(QString(), labelCss(OrvantaTheme::textMuted, 12, 700), card,
                                 QStringLiteral("settings_section_title_") + key);
    heading->setContentsMargins(8, 0, 8, 4);
    _translated.append({heading, title});
    column->addWidget(heading);
    for (const Item &item : items) {
        auto *option = new SandboxOptionItem(
            QStringLiteral("settings_item_") + item.key, [this, key = item.key] { _onItemTapped(key); }, card);
        auto *line = new QHBoxLayout(option);
        line->setContentsMargins(8, 10, 8, 10);
        line->setSpacing(12);
        QLabel *icon = Icons::label(item.icon, 22, OrvantaTheme::primary, option);
        icon->setObjectName(QStringLiteral("settings_item_icon_") + item.key);
        line->addWidget(icon);
        QLabel *label = plainLabel(QString(), labelCss(OrvantaTheme::textPrimary, 14), option,
                                   QStringLiteral("settings_item_label_") + item.key);
        _translated.append({label, item.label});
        line->addWidget(label, 1);
        line->addWidget(Icons::label(QStringLiteral("chevron_right"), 20, OrvantaTheme::textMuted, option));
        option->passTapsThrough();
        column->addWidget(option);
    }
    return card;
}

void SettingsScreen::rebuild() {
    _spinner->setVisible(!_account);
    _content->setVisible(_account.has_value());
    const Texts &t = texts();
    for (const auto &[label, text] : std::as_const(_translated))
        label->setText(t.*text);
    if (_account)
        _currencyValue->setText(_account->currency);
}

void SettingsScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        _setState->schedule();
    QWidget::changeEvent(event);
}

// ---- loading and following -------------------------------------------------------------------------

void SettingsScreen::_subscribe() {
    _accountSubscription = _broker.subscribeAccountUpdates().listen(
        sandbox_page::keepLatest(_disposed, _accountUpdated, _account, *_setState),
        sandbox_page::streamErrorLogger(QStringLiteral("Account")));
}

QCoro::Task<> SettingsScreen::_loadAccount() {
    QPointer<SettingsScreen> self(this);
    TradingApi &broker = _broker;
    try {
        const AccountInfo account = co_await broker.getAccount();
        if (!self)
            co_return;
        if (!_accountUpdated)
            _account = account;
        _setState->schedule();
    } catch (const std::exception &e) {
        if (self)
            Log::print(QStringLiteral("❌ [SANDBOX] Error loading the settings tab: ") + QString::fromUtf8(e.what()));
    }
}

// ---- user actions ----------------------------------------------------------------------------------

void SettingsScreen::_onItemTapped(const QString &key) {
    if (key == u"new_account")
        runDetached(_confirmReset());
    else
        _showComingSoon();
}

// What a reset should keep or clear is not settled: a yes only says that it is coming.
QCoro::Task<> SettingsScreen::_confirmReset() {
    QPointer<SettingsScreen> self(this);
    BarrierDialogOptions options;
    options.maxWidth = 440;
    const QVariant answer = co_await showBarrierDialog(this, new SandboxResetDialog(texts(), this), options);
    if (!self || _disposed)
        co_return;
    if (answer.isValid() && answer.toBool())
        _showComingSoon();
}

void SettingsScreen::_showComingSoon() {
    SnackBarOptions options;
    options.background = OrvantaTheme::primary;
    options.foreground = OrvantaTheme::onPrimary;
    options.bottomInset = sandbox_page::bottomInsetAboveTabs(this);
    SnackBar::show(this, texts().comingSoon, options);
}

} // namespace trading_sandbox
