#include "screens/forgot_password_new_password_screen.h"

#include "core/log.h"
#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "services/error_handler.h"
#include "toolkit/provider.h"

#include <QCoroTimer>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace account_form;

namespace {

QCoro::Task<> pause(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

} // namespace

ForgotPasswordNewPasswordScreen::ForgotPasswordNewPasswordScreen(const QString &email, const QString &code,
                                                                 QWidget *parent)
    : QWidget(parent), _email(email), _code(code) {
    setObjectName(QStringLiteral("forgot_password_new_password_screen"));
    ErrorHandler::currentScreen = QStringLiteral("ForgotPasswordNewPasswordScreen");
    addBackArrow(this);
    QVBoxLayout *column = centredColumn(this, 440);
    QWidget *host = column->parentWidget();
    column->addSpacing(24);
    column->addWidget(iconBadge(QStringLiteral("lock"), accent, host), 0, Qt::AlignHCenter);
    _title = titleLabel(QStringLiteral("new_password_title"), host);
    column->addWidget(_title);
    _explanation = greyLine(QStringLiteral("new_password_explanation"), host);
    column->addWidget(_explanation);
    column->addSpacing(8);
    _fields = new NewPasswordFields(QStringLiteral("new_password_field"), QStringLiteral("new_password_confirm"), host);
    column->addWidget(_fields);
    _success = new MessageBox(MessageBox::Kind::Success, QStringLiteral("new_password_success"), host);
    column->addWidget(_success);
    _error = new MessageBox(MessageBox::Kind::Error, QStringLiteral("new_password_error"), host);
    column->addWidget(_error);
    _save = new BusyButton(QStringLiteral("new_password_save"), host);
    column->addWidget(_save);
    column->addStretch();
    connect(_fields, &NewPasswordFields::rulesChanged, this, &ForgotPasswordNewPasswordScreen::onRulesChanged);
    connect(_fields, &NewPasswordFields::submitted, this, [this] { save(); });
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    retranslate();
}

ForgotPasswordNewPasswordScreen::~ForgotPasswordNewPasswordScreen() = default;

void ForgotPasswordNewPasswordScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.setNewPassword());
    _explanation->setText(s.enterNewPasswordMeetingRequirements());
    _fields->retranslate(s.enterPassword(), s.enterPasswordAgain());
    _save->setLabel(s.savePassword());
}

void ForgotPasswordNewPasswordScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _title)
        retranslate();
    QWidget::changeEvent(event);
}

PasswordRules ForgotPasswordNewPasswordScreen::rules() const {
    return _fields->rules();
}

void ForgotPasswordNewPasswordScreen::onRulesChanged(bool allHold) {
    _fields->password()->setFocusColour(allHold ? green : accent);
    _save->setSuccess(allHold);
}

QCoro::Task<> ForgotPasswordNewPasswordScreen::save() {
    QPointer<ForgotPasswordNewPasswordScreen> self(this);
    if (_saving || !_fields->validate(S::of(this).enterPassword()))
        co_return;
    _saving = true;
    _save->setBusy(true);
    _save->setEnabled(false);
    _error->setMessage(std::nullopt);
    _success->setMessage(std::nullopt);
    std::optional<AuthResult> result;
    try {
        result =
            co_await Provider::of<AuthProvider>(this).resetPasswordWithOtp(_email, _code, _fields->password()->text());
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    _saving = false;
    _save->setBusy(false);
    _save->setEnabled(true);
    if (!result) {
        _error->setMessage(S::of(this).unexpectedErrorTryAgain());
        co_return;
    }
    if (!result->success) {
        _error->setMessage(result->message.value_or(S::of(this).passwordResetErrorTryAgain()));
        co_return;
    }
    _success->setMessage(S::of(this).passwordChangedLoggingIn());
    co_await pause(signInDelayMs);
    if (self)
        co_await signInWithNewPassword();
}

QCoro::Task<> ForgotPasswordNewPasswordScreen::signInWithNewPassword() {
    QPointer<ForgotPasswordNewPasswordScreen> self(this);
    Log::print(QStringLiteral("🔄 [RESET_PASSWORD] Auto-logging in with new password..."));
    std::optional<AuthResult> result;
    QString failure;
    try {
        const QString password = _fields->password()->text();
        result = co_await Provider::of<AuthProvider>(this).loginWithEmailPassword(_email, password);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    int leaveAfter = leaveAfterFailedSignInMs;
    if (result && result->success) {
        Log::print(QStringLiteral("✅ [RESET_PASSWORD] Auto-login successful!"));
        _success->setMessage(S::of(this).loggedInSuccessfully());
        leaveAfter = leaveAfterSignInMs;
    } else {
        if (result)
            Log::print(QStringLiteral("⚠️ [RESET_PASSWORD] Auto-login failed: ") +
                       result->message.value_or(QString()));
        else
            Log::print(QStringLiteral("❌ [RESET_PASSWORD] Auto-login error: ") + failure);
        _success->setMessage(S::of(this).passwordChangedLogInAgain());
    }
    co_await pause(leaveAfter);
    if (self)
        restartAtRoot(this);
}
