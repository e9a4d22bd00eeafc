#include "screens/forgot_password_email_screen.h"

#include "features/auth/account_form.h"
#include "features/auth/field_limits.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "screens/forgot_password_otp_screen.h"
#include "services/error_handler.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include <QCoroTimer>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace account_form;

ForgotPasswordEmailScreen::ForgotPasswordEmailScreen(const QString &email, bool changePassword, QWidget *parent)
    : QWidget(parent), _changePassword(changePassword) {
    setObjectName(QStringLiteral("forgot_password_email_screen"));
    ErrorHandler::currentScreen = QStringLiteral("ForgotPasswordEmailScreen");
    addBackArrow(this);
    QVBoxLayout *column = centredColumn(this, 440);
    QWidget *host = column->parentWidget();
    column->addSpacing(24);
    column->addWidget(iconBadge(QStringLiteral("mail"), accent, host), 0, Qt::AlignHCenter);
    _title = titleLabel(QStringLiteral("forgot_email_title"), host);
    column->addWidget(_title);
    _explanation = greyLine(QStringLiteral("forgot_email_explanation"), host);
    column->addWidget(_explanation);
    column->addSpacing(8);
    _email = new FormField(QStringLiteral("forgot_email_field"), FormField::Kind::Email, host);
    _email->edit()->setMaxLength(field_limits::email);
    if (!email.isEmpty())
        _email->edit()->setText(email);
    connect(_email->edit(), &QLineEdit::returnPressed, this, [this] { sendCode(); });
    column->addWidget(_email);
    _success = new MessageBox(MessageBox::Kind::Success, QStringLiteral("forgot_email_success"), host);
    column->addWidget(_success);
    _error = new MessageBox(MessageBox::Kind::Error, QStringLiteral("forgot_email_error"), host);
    column->addWidget(_error);
    _send = new BusyButton(QStringLiteral("forgot_email_send"), host);
    connect(_send, &QPushButton::clicked, this, [this] { sendCode(); });
    column->addWidget(_send);
    column->addStretch();
    retranslate();
}

ForgotPasswordEmailScreen::~ForgotPasswordEmailScreen() = default;

void ForgotPasswordEmailScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(_changePassword ? s.changePassword() : s.forgotYourPassword());
    _explanation->setText(_changePassword ? s.codeConfirmsPasswordChange() : s.enterEmailToReceiveResetCode());
    _email->setLabel(s.emailAddress());
    _email->setHint(s.emailHint());
    _send->setLabel(s.sendCode());
}

void ForgotPasswordEmailScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _title)
        retranslate();
    QWidget::changeEvent(event);
}

QCoro::Task<> ForgotPasswordEmailScreen::sendCode() {
    QPointer<ForgotPasswordEmailScreen> self(this);
    if (_sending)
        co_return;
    const S &s = S::of(this);
    const QString email = _email->edit()->text().trimmed();
    // A field of blanks only is not empty: it gets the valid-address message.
    _email->setError(_email->edit()->text().isEmpty() ? std::optional<QString>(s.enterEmailAddress())
                     : !looksLikeEmail(email)         ? std::optional<QString>(s.enterValidEmailAddress())
                                                      : std::nullopt);
    if (_email->error())
        co_return;
    _sending = true;
    _send->setBusy(true);
    _send->setEnabled(false);
    _error->setMessage(std::nullopt);
    _success->setMessage(std::nullopt);
    std::optional<AuthResult> result;
    try {
        result = co_await Provider::of<AuthProvider>(this).sendPasswordResetOtp(email);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    _sending = false;
    _send->setBusy(false);
    _send->setEnabled(true);
    if (!result) {
        _error->setMessage(S::of(this).unexpectedErrorTryAgain());
        co_return;
    }
    if (!result->success) {
        _error->setMessage(codeSendFailureText(this, *result));
        co_return;
    }
    _success->setMessage(result->message.value_or(S::of(this).verificationCodeSent()));
    co_await QCoro::sleepFor(std::chrono::milliseconds(nextStepDelayMs));
    if (!self)
        co_return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushReplacementBuilt(
            [this] { return new ForgotPasswordOtpScreen(_email->edit()->text().trimmed()); });
}
