#include "screens/forgot_password_otp_screen.h"

#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "screens/forgot_password_new_password_screen.h"
#include "services/error_handler.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

using namespace account_form;

ForgotPasswordOtpScreen::ForgotPasswordOtpScreen(const QString &email, QWidget *parent)
    : QWidget(parent), _email(email) {
    setObjectName(QStringLiteral("forgot_password_otp_screen"));
    ErrorHandler::currentScreen = QStringLiteral("ForgotPasswordOtpScreen");
    addBackArrow(this);
    QVBoxLayout *column = centredColumn(this, 440);
    QWidget *host = column->parentWidget();
    column->addSpacing(24);
    column->addWidget(iconBadge(QStringLiteral("vpn_key"), accent, host), 0, Qt::AlignHCenter);
    _title = titleLabel(QStringLiteral("otp_title"), host);
    column->addWidget(_title);
    _explanation = greyLine(QStringLiteral("otp_explanation"), host);
    column->addWidget(_explanation);
    column->addSpacing(8);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    for (int i = 0; i < 6; ++i) {
        auto *digit = new QLineEdit(host);
        digit->setObjectName(QStringLiteral("otp_digit_%1").arg(i));
        digit->setFixedSize(50, 58);
        digit->setAlignment(Qt::AlignCenter);
        digit->setInputMethodHints(Qt::ImhDigitsOnly);
        // One digit each; a pasted code ("123456", "123 456") is spread over the boxes.
        digit->setMaxLength(11);
        digit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?|[0-9][0-9 -]*[0-9]")), digit));
        connect(digit, &QLineEdit::returnPressed, this, [this] { verify(); });
        digit->setStyleSheet(
            OrvantaTheme::css(QStringLiteral("QLineEdit { padding: 0; font-size: 22px; font-weight: 700; }"
                                             "QLineEdit:focus { border: 2px solid @primary; }")));
        connect(digit, &QLineEdit::textChanged, this, [this, i] { onDigitChanged(i); });
        _digits.append(digit);
        row->addWidget(digit);
    }
    row->addStretch();
    column->addLayout(row);

    _error = new MessageBox(MessageBox::Kind::Error, QStringLiteral("otp_error"), host);
    column->addWidget(_error);
    _verify = new BusyButton(QStringLiteral("otp_verify"), host);
    connect(_verify, &QPushButton::clicked, this, [this] { verify(); });
    column->addWidget(_verify);
    _resend = new QPushButton(host);
    _resend->setObjectName(QStringLiteral("otp_resend"));
    _resend->setCursor(Qt::PointingHandCursor);
    _resend->setProperty("kind", QStringLiteral("text"));
    connect(_resend, &QPushButton::clicked, this, [this] { resend(); });
    column->addWidget(_resend, 0, Qt::AlignHCenter);
    _resendSpinner = new QProgressBar(host);
    _resendSpinner->setRange(0, 0);
    _resendSpinner->setTextVisible(false);
    _resendSpinner->setFixedSize(28, 4);
    _resendSpinner->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QProgressBar { background: @surface; border: none; }"
                                         "QProgressBar::chunk { background: @primary; }")));
    _resendSpinner->hide();
    column->addWidget(_resendSpinner, 0, Qt::AlignHCenter);
    column->addStretch();
    retranslate();
    QTimer::singleShot(0, this, [this] { _digits.first()->setFocus(); });
}

ForgotPasswordOtpScreen::~ForgotPasswordOtpScreen() = default;

void ForgotPasswordOtpScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.enterVerificationCode());
    _explanation->setText(s.verificationCodeSentTo(_email));
    _verify->setLabel(s.verifyCode());
    _resend->setText(s.resendCode());
}

void ForgotPasswordOtpScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _title)
        retranslate();
    QWidget::changeEvent(event);
}

void ForgotPasswordOtpScreen::onDigitChanged(int index) {
    QLineEdit *field = _digits.at(index);
    QString typed = field->text();
    typed.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    if (typed.size() > 1) {
        // Pasted: one digit per box from this one on; the focus goes to the box after the last.
        int at = index;
        for (const QChar digit : std::as_const(typed).left(int(_digits.size()) - index)) {
            const QSignalBlocker quiet(_digits.at(at));
            _digits.at(at++)->setText(digit);
        }
        if (at < _digits.size())
            _digits.at(at)->setFocus();
        else
            _digits.last()->setFocus();
    } else if (field->text().size() == 1) {
        if (index + 1 < _digits.size())
            _digits.at(index + 1)->setFocus();
        else
            // The fields let the focus go; it rests on the button, so that Enter verifies the code.
            _verify->setFocus(Qt::OtherFocusReason);
    } else if (field->text().isEmpty() && index > 0) {
        _digits.at(index - 1)->setFocus();
    }
    _code.clear();
    for (QLineEdit *d : std::as_const(_digits))
        _code += d->text();
    setError(std::nullopt);
}

void ForgotPasswordOtpScreen::clearDigits() {
    for (QLineEdit *d : std::as_const(_digits)) {
        const QSignalBlocker quiet(d);
        d->clear();
    }
    _code.clear();
    _digits.first()->setFocus();
}

void ForgotPasswordOtpScreen::setError(const std::optional<QString> &text) {
    _error->setMessage(text);
}

QCoro::Task<> ForgotPasswordOtpScreen::verify() {
    QPointer<ForgotPasswordOtpScreen> self(this);
    if (_verifying)
        co_return;
    _code.clear();
    for (QLineEdit *d : std::as_const(_digits))
        _code += d->text();
    if (_code.size() != 6) {
        setError(S::of(this).enterFullVerificationCode());
        co_return;
    }
    _verifying = true;
    _verify->setBusy(true);
    _verify->setEnabled(false);
    setError(std::nullopt);
    std::optional<AuthResult> result;
    try {
        result = co_await Provider::of<AuthProvider>(this).verifyPasswordResetOtp(_email, _code);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    _verifying = false;
    _verify->setBusy(false);
    _verify->setEnabled(true);
    if (!result) {
        setError(S::of(this).errorOccurredTryAgain());
        co_return;
    }
    if (!result->success) {
        const QString message = result->message.value_or(S::of(this).invalidVerificationCode());
        clearDigits();
        setError(message);
        co_return;
    }
    if (_code.size() == 6)
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->pushReplacementBuilt([&] { return new ForgotPasswordNewPasswordScreen(_email, _code); });
}

QCoro::Task<> ForgotPasswordOtpScreen::resend() {
    QPointer<ForgotPasswordOtpScreen> self(this);
    if (_resending)
        co_return;
    _resending = true;
    _resend->setEnabled(false);
    _resendSpinner->show();
    setError(std::nullopt);
    std::optional<AuthResult> result;
    try {
        result = co_await Provider::of<AuthProvider>(this).sendPasswordResetOtp(_email);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    _resending = false;
    _resend->setEnabled(true);
    _resendSpinner->hide();
    if (!result) {
        setError(S::of(this).errorOccurredTryAgain());
        co_return;
    }
    if (!result->success) {
        setError(codeSendFailureText(this, *result));
        co_return;
    }
    SnackBarOptions options;
    options.background = green;
    SnackBar::show(this, result->message.value_or(S::of(this).codeSentAgain()), options);
    clearDigits();
}
