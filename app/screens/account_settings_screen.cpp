#include "screens/account_settings_screen.h"

#include "core/detached.h"
#include "core/error_text.h"
#include "core/log.h"
#include "core/preferences.h"
#include "features/social/blocked_users_screen.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "providers/locale_provider.h"
#include "screens/forgot_password_email_screen.h"
#include "screens/profile_parts.h"
#include "screens/timezone_settings_screen.h"
#include "services/notification_settings_launcher.h"
#include "services/url_launcher.h"
#include "supabase/functions_client.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "ui/icons.h"
#include "ui/orvanta_theme.h"
#include "ui/plain_label.h"
#include "utils/legal_urls.h"
#include "widgets/network_image.h"
#include "widgets/premium_screen_header.h"
#include "widgets/progress_ring.h"

#include <QAbstractButton>
#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>

using Theme = OrvantaTheme;

namespace {

const QColor &accent = Theme::primary;
const QColor &errorRed = Theme::error;

// This screen's own texts, Polish and English.
struct Texts {
    QString title, signedOut, unknown, notSet;
    QString accountInfo, security, notifications, general, privacy, community;
    QString fullName, changePassword, changePasswordSub, notificationSettings, notificationSettingsSub;
    QString appLanguage, currentPrefix, timezone, timezoneSub, privacyPolicy, terms, blocked, blockedSub;
    QString notificationSettingsError, privacyCannotOpen, privacyError, termsCannotOpen, termsError;
    QString changeLanguage, systemOption, languageChanged;
    QString deleteAccount, confirmTitle, confirmText, cancel, noSession, deleting, deleteFailed, deleted;
};

Texts textsFor(bool polish) {
    if (polish)
        return {QStringLiteral("Ustawienia konta"),
                QStringLiteral("Musisz być zalogowany, aby zobaczyć ustawienia konta."),
                QStringLiteral("Nieznany"),
                QStringLiteral("Nie ustawiono"),
                QStringLiteral("Informacje o koncie"),
                QStringLiteral("Bezpieczeństwo"),
                QStringLiteral("Powiadomienia"),
                QStringLiteral("Ogólne"),
                QStringLiteral("Prywatność"),
                QStringLiteral("Społeczność"),
                QStringLiteral("Imię i nazwisko"),
                QStringLiteral("Zmień hasło"),
                QStringLiteral("Wyślij kod OTP na email"),
                QStringLiteral("Ustawienia powiadomień"),
                QStringLiteral("Zarządzaj powiadomieniami w ustawieniach systemowych"),
                QStringLiteral("Język aplikacji"),
                QStringLiteral("Aktualny: "),
                QStringLiteral("Strefa czasowa"),
                QStringLiteral("Wybierz strefę czasową dla wyświetlania dat i godzin"),
                QStringLiteral("Polityka prywatności"),
                QStringLiteral("Regulamin"),
                QStringLiteral("Zablokowani użytkownicy"),
                QStringLiteral("Zarządzaj listą zablokowanych użytkowników"),
                QStringLiteral("Nie można otworzyć ustawień powiadomień: "),
                QStringLiteral("Nie można otworzyć linku do Polityki Prywatności"),
                QStringLiteral("Błąd otwierania Polityki Prywatności: "),
                QStringLiteral("Nie można otworzyć linku do Regulaminu"),
                QStringLiteral("Błąd otwierania Regulaminu: "),
                QStringLiteral("Zmień język"),
                QStringLiteral("Systemowy"),
                QStringLiteral("Język został zmieniony. Aplikacja zostanie przeładowana."),
                QStringLiteral("Usuń konto"),
                QStringLiteral("Potwierdź usunięcie"),
                QStringLiteral("Czy na pewno chcesz usunąć swoje konto?\nTa operacja jest nieodwracalna i wszystkie "
                               "Twoje dane zostaną trwale usunięte."),
                QStringLiteral("Anuluj"),
                QStringLiteral("Brak sesji. Zaloguj się ponownie."),
                QStringLiteral("Usuwanie konta..."),
                QStringLiteral("Nie udało się usunąć konta. Spróbuj ponownie."),
                QStringLiteral("Twoje konto zostało usunięte.")};
    return {QStringLiteral("Account settings"),
            QStringLiteral("You must be logged in to view account settings."),
            QStringLiteral("Unknown"),
            QStringLiteral("Not set"),
            QStringLiteral("Account information"),
            QStringLiteral("Security"),
            QStringLiteral("Notifications"),
            QStringLiteral("General"),
            QStringLiteral("Privacy"),
            QStringLiteral("Community"),
            QStringLiteral("First and last name"),
            QStringLiteral("Change password"),
            QStringLiteral("Send OTP code to email"),
            QStringLiteral("Notification settings"),
            QStringLiteral("Manage notifications in system settings"),
            QStringLiteral("App language"),
            QStringLiteral("Current: "),
            QStringLiteral("Timezone"),
            QStringLiteral("Select timezone for displaying dates and times"),
            QStringLiteral("Privacy policy"),
            QStringLiteral("Terms of service"),
            QStringLiteral("Blocked users"),
            QStringLiteral("Manage blocked users list"),
            QStringLiteral("Cannot open notification settings: "),
            QStringLiteral("Cannot open Privacy Policy link"),
            QStringLiteral("Error opening Privacy Policy: "),
            QStringLiteral("Cannot open Terms of Service link"),
            QStringLiteral("Error opening Terms of Service: "),
            QStringLiteral("Change language"),
            QStringLiteral("System"),
            QStringLiteral("Language has been changed. The app will reload."),
            QStringLiteral("Delete account"),
            QStringLiteral("Confirm deletion"),
            QStringLiteral("Are you sure you want to delete your account?\nThis operation is irreversible and all "
                           "your data will be permanently deleted."),
            QStringLiteral("Cancel"),
            QStringLiteral("No session. Please log in again."),
            QStringLiteral("Deleting account..."),
            QStringLiteral("Failed to delete account. Please try again."),
            QStringLiteral("Your account has been deleted.")};
}

// Why the desktop's panel did not open, in the app's language (the launcher's own line is English).
QString panelFailureText(const NotificationSettingsLauncher::Failure &failure, bool polish) {
    using Reason = NotificationSettingsLauncher::Failure::Reason;
    switch (failure.reason) {
    case Reason::UnknownDesktop:
        return polish ? QStringLiteral("nie rozpoznano środowiska pulpitu")
                      : QStringLiteral("the desktop environment is not recognised");
    case Reason::NoPanelForDesktop:
        return (polish ? QStringLiteral("brak znanych ustawień powiadomień dla pulpitu %1")
                       : QStringLiteral("no known notification settings for the desktop %1"))
            .arg(failure.detail);
    case Reason::NotInstalled:
        return (polish ? QStringLiteral("ustawienia powiadomień pulpitu nie są zainstalowane (%1)")
                       : QStringLiteral("the desktop's notification settings are not installed (%1)"))
            .arg(failure.detail);
    case Reason::DidNotStart:
        return (polish ? QStringLiteral("%1 nie uruchomił się") : QStringLiteral("%1 did not start"))
            .arg(failure.detail);
    }
    return QString::fromUtf8(failure.what());
}

const QString logTag = QStringLiteral("[DELETE_ACCOUNT]");

// A plain-text label named for the tests, on a transparent ground.
QLabel *namedLabel(const QString &objectName, const QString &css, QWidget *parent) {
    return plainLabel(QString(), css + QStringLiteral(" background: transparent;"), parent, objectName);
}

QFrame *roundedCard(const QString &objectName, const QColor &fill, const QColor &border, QWidget *parent) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(objectName, Theme::rgba(fill), Theme::rgba(border)));
    return frame;
}

// A rounded card whose layout starts with a heading row: the icon and the bold title. The title is
// named after the card with "_title".
QFrame *headedCard(const QString &name, const QColor &fill, const QColor &border, const QString &icon,
                   const QColor &iconColour, const QString &title, const QColor &titleColour, QWidget *parent) {
    QFrame *card = roundedCard(name, fill, border, parent);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(8, 16, 8, 8);
    layout->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(12, 0, 12, 6);
    heading->setSpacing(10);
    heading->addWidget(Icons::label(icon, 22, iconColour, card));
    auto *label =
        namedLabel(name + QStringLiteral("_title"),
                   QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(Theme::hex(titleColour)), card);
    label->setText(title);
    heading->addWidget(label, 1);
    layout->addLayout(heading);
    return card;
}

// The body as JSON: an object stays as it is, a text is parsed; anything else is no object.
std::optional<QJsonObject> bodyObject(const QJsonValue &body) {
    if (body.isObject())
        return body.toObject();
    if (!body.isString())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString bodyForLog(const QJsonValue &body) {
    if (body.isObject())
        return QString::fromUtf8(QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    if (body.isArray())
        return QString::fromUtf8(QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact));
    if (body.isString())
        return body.toString();
    if (body.isBool())
        return body.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (body.isDouble())
        return QString::number(body.toDouble());
    return QStringLiteral("null");
}

QCoro::Task<> discardResult(QCoro::Task<QVariant> task) {
    co_await std::move(task);
}

// A refusal comes back as a reply; no answer, or a body that does not decode, throws.
QCoro::Task<supabase::FunctionResponse> callAccountDelete(QString accessToken) {
    const supabase::HttpHeaders headers{{QByteArrayLiteral("Authorization"), "Bearer " + accessToken.toUtf8()}};
    co_return co_await supabase::SupabaseClient::instance().functions().invoke(QStringLiteral("account-delete"),
                                                                               QJsonObject(), headers);
}

// A read-only row: the icon, a small caption over the value.
class InfoTile final : public QWidget {
public:
    InfoTile(const QString &name, const QString &icon, const QString &caption, const QString &value, QWidget *parent)
        : QWidget(parent) {
        setObjectName(name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(14);
        row->addWidget(Icons::label(icon, 22, accent, this), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *shownCaption =
            namedLabel(name + QStringLiteral("_caption"),
                       QStringLiteral("color: %1; font-size: 12px;").arg(Theme::hex(Theme::deskTextGrey)), this);
        shownCaption->setText(caption);
        texts->addWidget(shownCaption);
        auto *shown = namedLabel(
            name + QStringLiteral("_value"),
            QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(Theme::hex(Theme::deskTextBright)),
            this);
        shown->setText(value);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(shown);
        row->addLayout(texts, 1);
    }
};

// A clickable row: the icon on a tinted square, the label over an optional description (wrapped
// when the column is narrow), and a chevron at the end.
class ActionRow final : public QAbstractButton {
public:
    ActionRow(const QString &name, const QString &icon, const QString &label, const QString &description,
              const QColor &iconColour, const QColor &labelColour, QWidget *parent)
        : QAbstractButton(parent) {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover); // repaints on entering and leaving
        setAccessibleName(label);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(14);
        auto *square = new QLabel(this);
        square->setFixedSize(38, 38);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(Icons::pixmap(icon, 22, iconColour));
        square->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 10px;").arg(Theme::rgba(iconColour, 0.15)));
        row->addWidget(square, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        _label = namedLabel(
            name + QStringLiteral("_label"),
            QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(Theme::hex(labelColour)), this);
        _label->setText(label);
        _label->setWordWrap(true);
        texts->addWidget(_label);
        _description =
            namedLabel(name + QStringLiteral("_description"),
                       QStringLiteral("color: %1; font-size: 12px;").arg(Theme::hex(Theme::deskTextGrey)), this);
        _description->setText(description);
        _description->setWordWrap(true);
        _description->setVisible(!description.isEmpty());
        texts->addWidget(_description);
        row->addLayout(texts, 1);
        row->addWidget(Icons::label(QStringLiteral("chevron_right"), 20, Theme::deskTextGrey, this), 0,
                       Qt::AlignVCenter);
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString label() const { return _label->text(); }
    QString description() const { return _description->text(); }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withAlpha(Theme::deskTextBright, 10));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    QLabel *_label;
    QLabel *_description;
};

// One choice of the language sheet: the flag, the name and, when it is the language in use, a
// highlight and a check mark.
class LanguageOption final : public QAbstractButton {
public:
    LanguageOption(const QString &name, const QString &flag, const QString &label, bool selected, QWidget *parent)
        : QAbstractButton(parent), _selected(selected) {
        setObjectName(name);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover); // repaints on entering and leaving
        setAccessibleName(label);
        setProperty("selected", selected);
        setFixedHeight(56);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(14);
        auto *flagLabel = namedLabel(name + QStringLiteral("_flag"), QStringLiteral("font-size: 22px;"), this);
        flagLabel->setText(flag);
        row->addWidget(flagLabel);
        auto *text = namedLabel(name + QStringLiteral("_label"),
                                QStringLiteral("color: %1; font-size: 16px; %2")
                                    .arg(Theme::hex(selected ? Theme::deskTextBright : Theme::deskText),
                                         selected ? QStringLiteral("font-weight: 600;") : QString()),
                                this);
        text->setText(label);
        row->addWidget(text, 1);
        if (selected)
            row->addWidget(Icons::label(QStringLiteral("check_circle"), 22, accent, this));
        for (QLabel *each : findChildren<QLabel *>())
            each->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(_selected ? accent : Theme::deskBorder, _selected ? 2 : 1));
        p.setBrush(_selected ? Theme::withAlpha(accent, 31) : (underMouse() ? Theme::deskSurface : Theme::deskRaised));
        p.drawRoundedRect(box, 12, 12);
    }

private:
    bool _selected;
};

// The sheet's dark, top-rounded ground.
class SheetSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        profile_parts::paintSheetGround(p, rect());
    }
};

QPushButton *dialogButton(const QString &name, const QString &text, bool filled, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(filled ? 48 : 40);
    button->setStyleSheet(
        filled ? QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 12px; "
                                "font-size: 15px; font-weight: 700; }"
                                "QPushButton:hover { background: %2; }")
                     .arg(Theme::hex(errorRed), Theme::hex(errorRed.lighter(115)))
               : QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-size: 15px; }"
                                "QPushButton:hover { color: %2; }")
                     .arg(Theme::hex(Theme::deskText), Theme::hex(Theme::deskTextBright)));
    return button;
}

} // namespace

// ---- rules ----

QString AccountSettingsScreen::_getFullName(const std::optional<auth::UserProfile> &profile, bool polish) {
    const Texts t = textsFor(polish);
    if (!profile)
        return t.unknown;
    const QString first = profile->firstName.value_or(QString());
    const QString last = profile->lastName.value_or(QString());
    // Names of nothing but spaces are no names either: the page never shows an empty name.
    const QString full = QString(first + u' ' + last).trimmed();
    return full.isEmpty() ? t.notSet : full;
}

bool AccountSettingsScreen::_isOk(const QJsonValue &body) {
    const std::optional<QJsonObject> object = bodyObject(body);
    if (!object)
        return false;
    const QJsonValue ok = object->value(QStringLiteral("ok"));
    return ok.isBool() && ok.toBool();
}

std::optional<QString> AccountSettingsScreen::_errorMsg(const QJsonValue &body) {
    const std::optional<QJsonObject> object = bodyObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue error = object->value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    return error.toString();
}

// ---- construction ----

AccountSettingsScreen::AccountSettingsScreen(QWidget *parent)
    : QWidget(parent), _setState(this, [this] { rebuild(); }) {
    setObjectName(QStringLiteral("account_settings_screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(Theme::css(QStringLiteral("QWidget#account_settings_screen { background: @screenBackground; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _header = new PremiumScreenHeader(textsFor(isPolish()).title, this,
                                      Icons::icon(QStringLiteral("settings"), Theme::appBarAccent));
    layout->addWidget(_header);
    _stack = new QStackedLayout;
    layout->addLayout(_stack, 1);

    _signedOut = new QWidget(this);
    auto *signedOutLayout = new QVBoxLayout(_signedOut);
    auto *signedOutText = namedLabel(QStringLiteral("account_settings_signed_out"),
                                     QStringLiteral("color: white; font-size: 16px;"), _signedOut);
    signedOutText->setAlignment(Qt::AlignCenter);
    signedOutText->setWordWrap(true);
    signedOutLayout->addWidget(signedOutText, 0, Qt::AlignCenter);
    _stack->addWidget(_signedOut);

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("account_settings_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _stack->addWidget(_scroll);
    rebuild();
}

AccountSettingsScreen::~AccountSettingsScreen() = default;

bool AccountSettingsScreen::isPolish() const {
    return S::of(this).isPolish();
}

bool AccountSettingsScreen::showsSignedOutText() const {
    return _stack->currentWidget() == _signedOut;
}

void AccountSettingsScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_listening)
        return;
    _listening = true;
    // The providers are reachable once the screen hangs in the tree.
    if ((_auth = Provider::maybeOf<AuthProvider>(this)))
        _auth->addListener([this] { _setState.schedule(); }, this);
    if ((_locale = Provider::maybeOf<LocaleProvider>(this)))
        _locale->addListener([this] { _setState.schedule(); }, this);
    rebuild();
}

void AccountSettingsScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _stack)
        _setState.schedule();
    QWidget::changeEvent(event);
}

// Everything shown is read anew: the session, the account, the language and the banner.
void AccountSettingsScreen::rebuild() {
    const Texts t = textsFor(isPolish());
    _header->setTitle(t.title);
    _signedOut->findChild<QLabel *>(QStringLiteral("account_settings_signed_out"))->setText(t.signedOut);
    if (!_auth || !_auth->currentSession()) {
        _stack->setCurrentWidget(_signedOut);
        return;
    }
    const int scrolled = _scroll->verticalScrollBar()->value();
    QWidget *page = buildSignedInPage();
    QWidget *old = _scroll->takeWidget();
    _scroll->setWidget(page);
    if (old)
        old->deleteLater();
    _signedIn = page;
    _stack->setCurrentWidget(_scroll);
    _scroll->verticalScrollBar()->setValue(scrolled);
}

QWidget *AccountSettingsScreen::buildSignedInPage() {
    const Texts t = textsFor(isPolish());
    const std::optional<auth::UserProfile> profile = _auth ? _auth->userProfile : std::nullopt;
    const QString email = profile && !profile->email.isEmpty() ? profile->email : t.unknown;
    const QString language = _locale ? _locale->displayLanguage() : QStringLiteral("System");

    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("account_settings_content"));
    inner->setStyleSheet(QStringLiteral("QWidget#account_settings_content { background: transparent; }"));
    auto *outer = new QHBoxLayout(inner);
    outer->setContentsMargins(24, 24, 24, 32);
    auto *column = new QWidget(inner);
    column->setObjectName(QStringLiteral("account_settings_column"));
    column->setMaximumWidth(maxContentWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    if (_errorMessage)
        layout->addWidget(_buildStatusBanner(column));
    layout->addWidget(_buildAccountHeader(column));

    auto *columns = new QHBoxLayout;
    columns->setSpacing(20);
    auto *left = new QVBoxLayout;
    left->setSpacing(16);
    left->addWidget(_buildSection({_buildInfoTile(QStringLiteral("account_settings_email"), QStringLiteral("email"),
                                                  QStringLiteral("Email"), email, column),
                                   _buildInfoTile(QStringLiteral("account_settings_name"), QStringLiteral("badge"),
                                                  t.fullName, _getFullName(profile, isPolish()), column)},
                                  QStringLiteral("person"), t.accountInfo, QStringLiteral("account_info"), column));
    left->addWidget(_buildSection({_buildActionTile(
                                      QStringLiteral("account_settings_tile_password"), QStringLiteral("lock_reset"),
                                      t.changePassword, [this] { _navigateToChangePassword(); }, t.changePasswordSub)},
                                  QStringLiteral("security"), t.security, QStringLiteral("security"), column));
    left->addWidget(_buildSection(
        {_buildActionTile(
            QStringLiteral("account_settings_tile_notifications"), QStringLiteral("notifications_active"),
            t.notificationSettings, [this] { _openSystemNotificationSettings(); }, t.notificationSettingsSub)},
        QStringLiteral("notifications"), t.notifications, QStringLiteral("notifications"), column));
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->setSpacing(16);
    right->addWidget(
        _buildSection({_buildActionTile(
                           QStringLiteral("account_settings_tile_language"), QStringLiteral("language"), t.appLanguage,
                           [this] { runDetached(_showLanguageDialog()); }, t.currentPrefix + language),
                       _buildActionTile(
                           QStringLiteral("account_settings_tile_timezone"), QStringLiteral("schedule"), t.timezone,
                           [this] { pushPage(new TimezoneSettingsScreen); }, t.timezoneSub)},
                      QStringLiteral("tune"), t.general, QStringLiteral("general"), column));
    right->addWidget(
        _buildSection({_buildActionTile(QStringLiteral("account_settings_tile_privacy"), QStringLiteral("privacy_tip"),
                                        t.privacyPolicy, [this] { _openPrivacyPolicy(); }),
                       _buildActionTile(QStringLiteral("account_settings_tile_terms"), QStringLiteral("description"),
                                        t.terms, [this] { _openTermsOfService(); })},
                      QStringLiteral("shield"), t.privacy, QStringLiteral("privacy"), column));
    right->addWidget(_buildSection({_buildActionTile(
                                       QStringLiteral("account_settings_tile_blocked"), QStringLiteral("block"),
                                       t.blocked, [this] { pushPage(new BlockedUsersScreen); }, t.blockedSub)},
                                   QStringLiteral("groups"), t.community, QStringLiteral("community"), column));
    right->addStretch();
    // Equal halves whatever their texts ask for; long descriptions wrap.
    for (QVBoxLayout *side : {left, right}) {
        auto *holder = new QWidget(column);
        holder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        side->setContentsMargins(0, 0, 0, 0);
        holder->setLayout(side);
        columns->addWidget(holder, 1);
    }
    layout->addLayout(columns);
    layout->addWidget(_buildDeleteSection(column));
    layout->addStretch(1);
    outer->addStretch();
    outer->addWidget(column, 1);
    outer->addStretch();
    return inner;
}

QWidget *AccountSettingsScreen::_buildStatusBanner(QWidget *parent) {
    QFrame *banner = roundedCard(QStringLiteral("account_settings_banner"), Theme::withAlpha(errorRed, 31),
                                 Theme::withAlpha(errorRed, 128), parent);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 12, 10, 12);
    row->setSpacing(12);
    row->addWidget(Icons::label(QStringLiteral("error_outline"), 22, errorRed, banner), 0, Qt::AlignTop);
    auto *text =
        namedLabel(QStringLiteral("account_settings_banner_text"),
                   QStringLiteral("color: %1; font-size: 14px;").arg(Theme::hex(Theme::deskTextBright)), banner);
    text->setWordWrap(true);
    text->setText(_errorMessage.value_or(QString()));
    row->addWidget(text, 1);
    auto *close = new QPushButton(banner);
    close->setObjectName(QStringLiteral("account_settings_banner_close"));
    close->setIcon(Icons::icon(QStringLiteral("close"), Theme::deskText));
    close->setIconSize(QSize(18, 18));
    close->setFixedSize(28, 28);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 14px; }"
                                        "QPushButton:hover { background: %1; }")
                             .arg(Theme::rgba(Theme::deskTextBright, 0.1)));
    connect(close, &QPushButton::clicked, this, [this] {
        _errorMessage.reset();
        _setState.schedule();
    });
    row->addWidget(close, 0, Qt::AlignTop);
    return banner;
}

QWidget *AccountSettingsScreen::_buildAccountHeader(QWidget *parent) {
    const Texts t = textsFor(isPolish());
    const std::optional<auth::UserProfile> profile = _auth ? _auth->userProfile : std::nullopt;
    QFrame *card =
        roundedCard(QStringLiteral("account_settings_header"), Theme::deskRaised, Theme::withAlpha(accent, 64), parent);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(20, 18, 20, 18);
    row->setSpacing(16);
    auto *badge = new QLabel(card);
    badge->setFixedSize(52, 52);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("person"), 30, accent));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 26px;").arg(Theme::rgba(accent, 0.15)));
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *name = namedLabel(
        QStringLiteral("account_settings_header_name"),
        QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(Theme::hex(Theme::deskTextBright)), card);
    name->setText(_getFullName(profile, isPolish()));
    texts->addWidget(name);
    auto *email = namedLabel(QStringLiteral("account_settings_header_email"),
                             QStringLiteral("color: %1; font-size: 14px;").arg(Theme::hex(Theme::deskTextGrey)), card);
    email->setText(profile && !profile->email.isEmpty() ? profile->email : t.unknown);
    texts->addWidget(email);
    row->addLayout(texts, 1);
    return card;
}

QWidget *AccountSettingsScreen::_buildSection(const QList<QWidget *> &tiles, const QString &icon, const QString &title,
                                              const QString &name, QWidget *parent) {
    QFrame *card = headedCard(QStringLiteral("account_settings_section_") + name, Theme::deskRaised,
                              Theme::withAlpha(accent, 51), icon, accent, title, Qt::white, parent);
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    for (QWidget *tile : tiles) {
        tile->setParent(card);
        card->layout()->addWidget(tile);
    }
    return card;
}

QWidget *AccountSettingsScreen::_buildActionTile(const QString &name, const QString &icon, const QString &label,
                                                 std::function<void()> action, const QString &description,
                                                 const std::optional<QColor> &iconColor,
                                                 const std::optional<QColor> &labelColor, QWidget *parent) {
    auto *tile = new ActionRow(name, icon, label, description, iconColor.value_or(accent),
                               labelColor.value_or(Theme::deskTextBright), parent);
    connect(tile, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return tile;
}

QWidget *AccountSettingsScreen::_buildInfoTile(const QString &name, const QString &icon, const QString &caption,
                                               const QString &value, QWidget *parent) {
    return new InfoTile(name, icon, caption, value, parent);
}

QWidget *AccountSettingsScreen::_buildDeleteSection(QWidget *parent) {
    const Texts t = textsFor(isPolish());
    QFrame *card = headedCard(QStringLiteral("account_settings_delete_section"), Theme::withAlpha(errorRed, 20),
                              Theme::withAlpha(errorRed, 128), QStringLiteral("warning"), errorRed, t.deleteAccount,
                              errorRed, parent);
    card->layout()->addWidget(_buildActionTile(
        QStringLiteral("account_settings_tile_delete"), QStringLiteral("delete_forever"), t.deleteAccount,
        [this] { runDetached(_showDeleteAccountDialog()); }, QString(), errorRed, errorRed, card));
    return card;
}

// ---- actions ----

void AccountSettingsScreen::pushPage(QWidget *page) {
    Navigator *navigator = Navigator::maybeOf(this);
    if (!navigator) {
        delete page;
        return;
    }
    runDetached(discardResult(navigator->push(page)));
}

void AccountSettingsScreen::_navigateToChangePassword() {
    const QString email = _auth && _auth->userProfile ? _auth->userProfile->email : QString();
    pushPage(new ForgotPasswordEmailScreen(email, true));
}

void AccountSettingsScreen::_openSystemNotificationSettings() {
    try {
        NotificationSettingsLauncher::open();
    } catch (const NotificationSettingsLauncher::Failure &failure) {
        _showError(textsFor(isPolish()).notificationSettingsError + panelFailureText(failure, isPolish()));
    } catch (const std::exception &e) {
        _showError(textsFor(isPolish()).notificationSettingsError + errorText(e));
    }
}

void AccountSettingsScreen::_openPrivacyPolicy() {
    const Texts t = textsFor(isPolish());
    openLegalPage(LegalUrls::privacyUrlOf(this), t.privacyCannotOpen, t.privacyError);
}

void AccountSettingsScreen::_openTermsOfService() {
    const Texts t = textsFor(isPolish());
    openLegalPage(LegalUrls::termsUrlOf(this), t.termsCannotOpen, t.termsError);
}

void AccountSettingsScreen::openLegalPage(const QString &address, const QString &cannotOpen,
                                          const QString &errorPrefix) {
    const QUrl url(address);
    try {
        // A browser that refuses the address counts as not opened, never as a success.
        if (!UrlLauncher::canLaunch(url) || !UrlLauncher::launch(url))
            _showError(cannotOpen);
    } catch (const std::exception &e) {
        _showError(errorPrefix + errorText(e));
    }
}

void AccountSettingsScreen::_showError(const QString &message) {
    _errorMessage = message;
    _setState.schedule();
}

// ---- language ----

QCoro::Task<> AccountSettingsScreen::_showLanguageDialog() {
    QPointer<AccountSettingsScreen> self(this);
    const Texts t = textsFor(isPolish());
    const std::optional<QString> chosen = _locale ? _locale->languageCode() : std::nullopt;

    auto *sheet = new SheetSurface;
    sheet->setObjectName(QStringLiteral("account_settings_language_sheet"));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 10, 20, 24);
    layout->setSpacing(12);
    auto *handle = new QWidget(sheet);
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(Theme::hex(Theme::deskTextGrey)));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(10);
    heading->addWidget(Icons::label(QStringLiteral("language"), 24, accent, sheet));
    auto *title = namedLabel(QStringLiteral("account_settings_language_title"),
                             QStringLiteral("color: white; font-size: 18px; font-weight: 700;"), sheet);
    title->setText(t.changeLanguage);
    heading->addWidget(title, 1);
    layout->addLayout(heading);
    const struct {
        const char *value;
        QString flag;
        QString label;
        bool selected;
    } options[] = {
        {"pl", QStringLiteral("🇵🇱"), QStringLiteral("Polski"), chosen == u"pl"},
        {"en", QStringLiteral("🇺🇸"), QStringLiteral("English"), chosen == u"en"},
        {"system", QStringLiteral("🌐"), t.systemOption, !chosen},
    };
    for (const auto &option : options) {
        const QString value = QString::fromLatin1(option.value);
        auto *button = new LanguageOption(QStringLiteral("account_settings_language_") + value, option.flag,
                                          option.label, option.selected, sheet);
        connect(button, &QAbstractButton::clicked, sheet, [sheet, value] { closeBottomSheet(sheet, value); });
        layout->addWidget(button);
    }
    BottomSheetOptions sheetOptions;
    sheetOptions.accessibleName = QStringLiteral("Language");
    const QVariant picked = co_await showModalBottomSheet(this, sheet, sheetOptions);
    if (!self)
        co_return;
    const QString value = picked.toString();
    if (value == u"system")
        co_await _changeLanguageToSystem();
    else if (value == u"pl" || value == u"en")
        co_await _changeLanguage(QLocale(value));
}

QCoro::Task<> AccountSettingsScreen::_changeLanguage(QLocale locale) {
    QPointer<AccountSettingsScreen> self(this);
    if (_locale)
        co_await _locale->setLocale(locale);
    if (!self)
        co_return;
    co_await reloadAfterLanguageChange();
}

QCoro::Task<> AccountSettingsScreen::_changeLanguageToSystem() {
    QPointer<AccountSettingsScreen> self(this);
    if (_locale)
        co_await _locale->resetToSystem();
    if (!self)
        co_return;
    co_await reloadAfterLanguageChange();
}

// Also after choosing the language already in use: the member asked for it and sees it happen.
QCoro::Task<> AccountSettingsScreen::reloadAfterLanguageChange() {
    QPointer<AccountSettingsScreen> self(this);
    SnackBarOptions options;
    options.background = accent;
    options.foreground = Theme::onPrimary;
    options.durationMs = 2000;
    SnackBar::show(this, textsFor(isPolish()).languageChanged, options);
    co_await QCoro::sleepFor(std::chrono::milliseconds(languageReloadDelayMs));
    if (!self)
        co_return;
    if (Navigator *navigator = Navigator::maybeOf(self)) {
        const std::function<bool(const RouteInfo &)> removeEveryRoute;
        runDetached(discardResult(navigator->pushNamedAndRemoveUntil(QStringLiteral("/main"), removeEveryRoute)));
    }
}

// ---- deletion ----

QCoro::Task<> AccountSettingsScreen::_showDeleteAccountDialog() {
    QPointer<AccountSettingsScreen> self(this);
    const Texts t = textsFor(isPolish());
    auto *content = new QFrame;
    content->setObjectName(QStringLiteral("account_delete_dialog"));
    content->setStyleSheet(QStringLiteral("QFrame#account_delete_dialog { background: %1; border: 1px solid %2; "
                                          "border-radius: 20px; }")
                               .arg(Theme::hex(Theme::deskRaised), Theme::rgba(errorRed, 0.4)));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(28, 28, 28, 16);
    layout->setSpacing(14);
    layout->addWidget(Icons::label(QStringLiteral("warning_amber"), 64, errorRed, content), 0, Qt::AlignHCenter);
    auto *title = namedLabel(QStringLiteral("account_delete_dialog_title"),
                             QStringLiteral("color: white; font-size: 20px; font-weight: 700;"), content);
    title->setAlignment(Qt::AlignCenter);
    title->setText(t.confirmTitle);
    layout->addWidget(title);
    auto *text = namedLabel(QStringLiteral("account_delete_dialog_text"),
                            QStringLiteral("color: %1; font-size: 14px;").arg(Theme::hex(Theme::deskText)), content);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setText(t.confirmText);
    layout->addWidget(text);
    layout->addSpacing(6);
    auto *confirm = dialogButton(QStringLiteral("account_delete_confirm"), t.deleteAccount, true, content);
    connect(confirm, &QPushButton::clicked, content, [content] { closeBarrierDialog(content, true); });
    layout->addWidget(confirm);
    auto *cancel = dialogButton(QStringLiteral("account_delete_cancel"), t.cancel, false, content);
    connect(cancel, &QPushButton::clicked, content, [content] { closeBarrierDialog(content, false); });
    layout->addWidget(cancel);

    BarrierDialogOptions options;
    options.maxWidth = 440;
    const QVariant answer = co_await showBarrierDialog(this, content, options);
    if (!self || answer.toBool() != true)
        co_return;
    co_await _deleteAccountFlow();
}

QCoro::Task<> AccountSettingsScreen::_deleteAccountFlow() {
    QPointer<AccountSettingsScreen> self(this);
    const Texts t = textsFor(isPolish());
    QPointer<AuthProvider> auth(_auth);
    const std::optional<supabase::Session> session = auth ? auth->currentSession() : std::nullopt;
    if (!session || session->accessToken.isEmpty()) {
        SnackBar::showError(this, t.noSession);
        co_return;
    }

    SnackBarOptions progress;
    progress.background = accent;
    progress.foreground = Theme::onPrimary;
    progress.durationMs = 60000;
    if (SnackBar *bar = SnackBar::show(this, t.deleting, progress)) {
        auto *ring = new ProgressRing(16, bar);
        ring->setColour(Qt::white);
        ring->setStrokeWidth(2);
        if (auto *row = qobject_cast<QHBoxLayout *>(bar->layout()))
            row->insertWidget(0, ring);
    }
    Log::line(u"🗑️", logTag, QStringLiteral("Calling the server function account-delete"));

    QJsonValue body;
    try {
        const supabase::FunctionResponse response = co_await callAccountDelete(session->accessToken);
        body = response.data;
    } catch (const std::exception &e) {
        // Nothing says the account went: the member stays signed in here and may try again.
        Log::line(u"❌", logTag, QStringLiteral("The server function failed: ") + errorText(e));
        if (self) {
            SnackBar::hideCurrent(self);
            SnackBar::showError(self, t.deleteFailed);
        }
        co_return;
    }
    Log::print(QStringLiteral("📥 [DELETE_ACCOUNT] Edge Function response: ") + bodyForLog(body));
    if (!_isOk(body)) {
        Log::print(QStringLiteral("❌ [DELETE_ACCOUNT] Edge Function returned error: ") + bodyForLog(body));
        if (self) {
            SnackBar::hideCurrent(self);
            SnackBar::showError(self, _errorMsg(body).value_or(t.deleteFailed));
        }
        co_return;
    }
    Log::print(QStringLiteral("✅ [DELETE_ACCOUNT] Edge Function succeeded, proceeding with cleanup..."));

    // The session must not outlive the account on this device; signing out ends it here even
    // when the server, which has ended it already, answers nothing.
    if (auth) {
        try {
            co_await auth->signOut();
            Log::line(u"✅", logTag, QStringLiteral("Signed out"));
        } catch (const std::exception &e) {
            Log::line(u"⚠️", logTag, QStringLiteral("Sign-out failed: ") + errorText(e));
        }
    }
    if (Preferences::instance().clear())
        Log::line(u"🧹", logTag, QStringLiteral("Preferences cleared"));
    else
        Log::line(u"⚠️", logTag, QStringLiteral("Failed to clear preferences: the store did not answer"));
    if (NetworkImage::clearCache())
        Log::print(QStringLiteral("✅ [DELETE_ACCOUNT] Image cache cleared"));
    else
        Log::print(QStringLiteral("⚠️ [DELETE_ACCOUNT] Failed to clear image cache: files were left in the cache"));

    if (!self)
        co_return;
    SnackBar::hideCurrent(self);
    SnackBarOptions done;
    done.background = accent;
    done.foreground = Theme::onPrimary;
    done.durationMs = 3000;
    SnackBar::show(self, t.deleted, done);
    if (Navigator *navigator = Navigator::maybeOf(self)) {
        const std::function<bool(const RouteInfo &)> removeEveryRoute;
        runDetached(discardResult(navigator->pushNamedAndRemoveUntil(QStringLiteral("/login"), removeEveryRoute)));
    }
}
