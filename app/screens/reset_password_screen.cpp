#include "screens/reset_password_screen.h"

#include "core/log.h"
#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "services/error_handler.h"
#include "supabase/backend_error.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include <QCoroTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

using namespace account_form;
using supabase::SupabaseClient;

ResetPasswordScreen::ResetPasswordScreen(const std::optional<QString> &token, const std::optional<QString> &type,
                                         QWidget *parent)
    : QWidget(parent), _token(token), _type(type) {
    setObjectName(QStringLiteral("reset_password_screen"));
    ErrorHandler::currentScreen = QStringLiteral("ResetPasswordScreen");
    // What the route was given, readable by whoever opened it.
    setProperty("token", token ? QVariant(*token) : QVariant());
    setProperty("type", type ? QVariant(*type) : QVariant());
    QPushButton *back = addBackArrow(this);
    _appBarTitle = new QLabel(this);
    _appBarTitle->setObjectName(QStringLiteral("reset_app_bar_title"));
    _appBarTitle->setTextFormat(Qt::PlainText);
    _appBarTitle->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Heading));
    auto *bar = qobject_cast<QHBoxLayout *>(back->parentWidget()->layout()->itemAt(0)->layout());
    bar->insertWidget(1, _appBarTitle);
    QTimer::singleShot(0, back,
                       [back] { back->setVisible(Navigator::maybeOf(back) && Navigator::maybeOf(back)->canPop()); });

    QVBoxLayout *column = centredColumn(this, 480);
    QWidget *host = column->parentWidget();
    column->addSpacing(16);
    column->addWidget(iconBadge(QStringLiteral("lock_reset"), accent, host, 96), 0, Qt::AlignHCenter);
    _title = titleLabel(QStringLiteral("reset_title"), host);
    column->addWidget(_title);
    _subtitle = greyLine(QStringLiteral("reset_subtitle"), host);
    column->addWidget(_subtitle);
    column->addSpacing(8);
    _fields =
        new NewPasswordFields(QStringLiteral("reset_password_field"), QStringLiteral("reset_confirm_field"), host);
    column->addWidget(_fields);
    _error = new MessageBox(MessageBox::Kind::Error, QStringLiteral("reset_error"), host);
    column->addWidget(_error);
    _success = new MessageBox(MessageBox::Kind::Success, QStringLiteral("reset_success"), host);
    column->addWidget(_success);
    _change = new BusyButton(QStringLiteral("reset_change"), host);
    column->addWidget(_change);
    column->addStretch();
    connect(_fields, &NewPasswordFields::submitted, this, [this] { changePassword(); });
    connect(_change, &QPushButton::clicked, this, [this] { changePassword(); });
    retranslate();
    QTimer::singleShot(0, this, [this] { checkRecoveryLink(); });
}

ResetPasswordScreen::~ResetPasswordScreen() = default;

void ResetPasswordScreen::retranslate() {
    const S &s = S::of(this);
    _appBarTitle->setText(s.resetPassword());
    _title->setText(s.setNewPassword());
    _subtitle->setText(s.enterNewPasswordForYourAccount());
    _fields->retranslate(s.passwordHint(), s.passwordHint());
    _change->setLabel(s.changePassword());
}

void ResetPasswordScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _title)
        retranslate();
    QWidget::changeEvent(event);
}

std::optional<QString> ResetPasswordScreen::errorText() const {
    return _error->message();
}

std::optional<QString> ResetPasswordScreen::successText() const {
    return _success->message();
}

QCoro::Task<> ResetPasswordScreen::checkRecoveryLink() {
    QPointer<ResetPasswordScreen> self(this);
    // The link's token is spent here, once; the session it gives belongs to the link's account.
    std::optional<supabase::User> user;
    QString failure;
    if (_token && !_token->isEmpty() && SupabaseClient::isInitialized()) {
        try {
            const QString token = *_token;
            const auto response =
                co_await SupabaseClient::instance().auth().verifyTokenHash(supabase::OtpType::Recovery, token);
            if (response.session)
                user = response.session->user;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!self)
        co_return;
    _checking = false;
    if (user) {
        _recoveryUserId = user->id;
        Log::print(QStringLiteral("✅ [RESET_PASSWORD] Recovery session found, user can reset password"));
        Log::print(QStringLiteral("  - User ID: ") + user->id);
        Log::print(QStringLiteral("  - Email: ") + user->email);
        co_return;
    }
    Log::print(QStringLiteral("⚠️ [RESET_PASSWORD] No recovery session found"));
    Log::print(QStringLiteral("  - This may mean the token is invalid, expired, or the link was not opened correctly"));
    if (_token)
        Log::print(QStringLiteral("  - A token was passed but could not be exchanged: ") + failure);
    _error->setMessage(S::of(this).resetLinkInvalidOrExpired());
}

void ResetPasswordScreen::setRunning(bool running) {
    _running = running;
    _change->setBusy(running);
    _change->setEnabled(!running);
}

QCoro::Task<> ResetPasswordScreen::changePassword() {
    QPointer<ResetPasswordScreen> self(this);
    if (_running || _checking || !_fields->validate(S::of(this).enterNewPassword()))
        co_return;
    const S &s = S::of(this);
    setRunning(true);
    _error->setMessage(std::nullopt);
    _success->setMessage(std::nullopt);
    // Only the session the link gave may change the password, never whatever session is held.
    const auto held = SupabaseClient::isInitialized() ? SupabaseClient::instance().auth().currentUser() : std::nullopt;
    if (!_recoveryUserId || !held || held->id != *_recoveryUserId) {
        setRunning(false);
        _error->setMessage(s.resetLinkInvalidOrExpired());
        co_return;
    }
    std::optional<QString> refusal;
    bool failed = false;
    try {
        supabase::UserAttributes attributes;
        attributes.password = _fields->password()->text();
        co_await SupabaseClient::instance().auth().updateUser(attributes);
    } catch (const supabase::BackendError &e) {
        if (e.source() == supabase::BackendError::Source::Auth && e.status() != 0)
            refusal = e.message();
        else
            failed = true;
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    setRunning(false);
    if (refusal) {
        const QString lower = refusal->toLower();
        _error->setMessage(lower.contains(u"token") || lower.contains(u"expired") ? S::of(this).resetLinkExpired()
                           : lower.contains(u"weak") || lower.contains(u"password")
                               ? S::of(this).passwordTooWeak()
                               : S::of(this).passwordChangeError(*refusal));
        co_return;
    }
    if (failed) {
        _error->setMessage(S::of(this).passwordChangeUnknownError());
        co_return;
    }
    _success->setMessage(S::of(this).passwordChangedSuccessfully());
    co_await QCoro::sleepFor(std::chrono::milliseconds(leaveAfterChangeMs));
    if (!self)
        co_return;
    SupabaseClient::instance().auth().signOut();
    restartAtRoot(this);
}
