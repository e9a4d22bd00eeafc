#include "features/auth/login_screen.h"

#include "core/detached.h"
#include "features/auth/account_form.h"
#include "features/auth/field_limits.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "providers/auth_provider.h"
#include "screens/forgot_password_email_screen.h"
#include "screens/root_router.h"
#include "services/error_handler.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

LoginScreen::ScreenBuilder &LoginScreen::forgotPasswordScreen() {
    static ScreenBuilder builder = [] {
        return static_cast<QWidget *>(new ForgotPasswordEmailScreen);
    };
    return builder;
}

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("login_screen"));
    ErrorHandler::currentScreen = QStringLiteral("LoginScreen");
    buildForm();
    retranslate();
}

LoginScreen::~LoginScreen() = default;

// ---------------------------------------------------------------------------------------------
// Construction

void LoginScreen::buildForm() {
    using namespace account_form;
    QVBoxLayout *layout = centredColumn(this, 440);
    QWidget *column = layout->parentWidget();
    layout->setSpacing(0);
    layout->addStretch();

    QLabel *logo = appLogo(column, 100);
    logo->setObjectName(QStringLiteral("login_logo"));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    _title = titleLabel(QStringLiteral("login_title"), column, 28);
    layout->addWidget(_title);
    layout->addSpacing(8);
    _subtitle = greyLine(QStringLiteral("login_subtitle"), column);
    _subtitle->setStyleSheet(_subtitle->styleSheet() + u"font-size: 15px;");
    layout->addWidget(_subtitle);
    layout->addSpacing(32);

    _email = new FormField(QStringLiteral("login_email_field"), FormField::Kind::Email, column);
    _email->edit()->setObjectName(QStringLiteral("login_email"));
    _email->setLeadingIcon(QStringLiteral("mail"));
    _email->edit()->setMaxLength(field_limits::email);
    layout->addWidget(_email);
    layout->addSpacing(16);

    _password = new FormField(QStringLiteral("login_password_field"), FormField::Kind::Password, column);
    _password->edit()->setObjectName(QStringLiteral("login_password"));
    _password->setLeadingIcon(QStringLiteral("lock"));
    _password->edit()->setMaxLength(field_limits::password);
    _password->setHint(QStringLiteral("••••••••"));
    connect(_password->edit(), &QLineEdit::returnPressed, this, [this] { handleLogin(); });
    // Enter submits; from the e-mail field it first moves on while the password is still empty.
    connect(_email->edit(), &QLineEdit::returnPressed, this, [this] {
        if (_password->text().isEmpty())
            _password->edit()->setFocus();
        else
            handleLogin();
    });
    // Typing can start at once.
    QTimer::singleShot(0, _email, [email = _email->edit()] { email->setFocus(Qt::OtherFocusReason); });
    layout->addWidget(_password);
    layout->addSpacing(8);

    _forgot = new QPushButton(column);
    _forgot->setObjectName(QStringLiteral("login_forgot"));
    _forgot->setProperty("kind", QStringLiteral("text"));
    _forgot->setCursor(Qt::PointingHandCursor);
    connect(_forgot, &QPushButton::clicked, this, [this] { handleForgotPassword(); });
    layout->addWidget(_forgot, 0, Qt::AlignRight);
    layout->addSpacing(16);

    _errorBox = new MessageBox(MessageBox::Kind::Error, QStringLiteral("login_error_box"), column);
    layout->addWidget(_errorBox);
    layout->addSpacing(16);

    _loginButton = new BusyButton(QStringLiteral("login_button"), column);
    connect(_loginButton, &QPushButton::clicked, this, [this] { handleLogin(); });
    layout->addWidget(_loginButton);
    layout->addSpacing(24);

    auto *signUpRow = new QHBoxLayout;
    signUpRow->setSpacing(0);
    signUpRow->addStretch();
    _noAccount = new QLabel(column);
    _noAccount->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Secondary));
    signUpRow->addWidget(_noAccount);
    _signUp = new QPushButton(column);
    _signUp->setObjectName(QStringLiteral("login_sign_up"));
    _signUp->setProperty("kind", QStringLiteral("text"));
    _signUp->setCursor(Qt::PointingHandCursor);
    connect(_signUp, &QPushButton::clicked, this,
            [this] { runDetached(AuthNavigator::openRegister(this, QStringLiteral("login_screen"))); });
    signUpRow->addWidget(_signUp);
    signUpRow->addStretch();
    layout->addLayout(signUpRow);
    layout->addStretch();
}

void LoginScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.logIn());
    _subtitle->setText(s.enterYourLoginCredentials());
    _email->setLabel(s.email());
    _email->setHint(s.emailHint());
    _password->setLabel(s.password());
    _forgot->setText(s.forgotYourPassword());
    _loginButton->setLabel(s.logIn());
    _noAccount->setText(s.dontHaveAnAccount());
    _signUp->setText(s.signUp());
}

void LoginScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// User actions

bool LoginScreen::validate() {
    const S &s = S::of(this);
    QString emailMessage;
    const QString email = _email->text();
    if (email.trimmed().isEmpty())
        emailMessage = s.enterEmailAddress();
    else if (!email.contains(u'@') || !email.contains(u'.'))
        emailMessage = s.enterValidEmailAddress();
    QString passwordMessage;
    const QString password = _password->text();
    if (password.isEmpty())
        passwordMessage = s.enterPassword();
    else if (password.size() < 6)
        passwordMessage = s.passwordAtLeastSixCharacters();
    const auto message = [](const QString &text) {
        return text.isEmpty() ? std::nullopt : std::optional(text);
    };
    _email->setError(message(emailMessage));
    _password->setError(message(passwordMessage));
    return emailMessage.isEmpty() && passwordMessage.isEmpty();
}

void LoginScreen::handleLogin() {
    if (!validate())
        return;
    setLoading(true);
    setError(QString());
    AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    const QString email = _email->text().trimmed();
    const QString password = _password->text();
    runDetached(
        [](QPointer<LoginScreen> self, QPointer<AuthProvider> auth, QString email, QString password) -> QCoro::Task<> {
            std::optional<AuthResult> result;
            bool raised = false;
            try {
                if (!auth)
                    throw std::logic_error("no AuthProvider above the login screen");
                result = co_await auth->loginWithEmailPassword(email, password);
            } catch (...) {
                raised = true;
            }
            if (!self)
                co_return;
            const S &s = S::of(self);
            if (raised) {
                self->setLoading(false);
                self->setError(s.unexpectedErrorTryAgain());
                co_return;
            }
            if (result->success) {
                // The loading state stays: the screen goes with the stack it is on.
                if (Navigator *navigator = Navigator::maybeOf(self))
                    co_await navigator->pushAndRemoveUntil(new RootRouter, QStringLiteral("/"), {});
                co_return;
            }
            self->setLoading(false);
            self->setError(result->message.value_or(s.loginErrorTryAgain()));
        }(QPointer<LoginScreen>(this), QPointer<AuthProvider>(auth), email, password));
}

void LoginScreen::handleForgotPassword() {
    if (_loading)
        return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        runDetached([](QPointer<Navigator> navigator, QWidget *page) -> QCoro::Task<> {
            if (navigator)
                co_await navigator->push(page, QStringLiteral("/forgot-password"));
        }(navigator, forgotPasswordScreen()()));
}

void LoginScreen::setLoading(bool loading) {
    _loading = loading;
    _loginButton->setEnabled(!loading);
    _forgot->setEnabled(!loading);
    _loginButton->setBusy(loading);
}

void LoginScreen::setError(const QString &text) {
    _errorBox->setMessage(text.isEmpty() ? std::nullopt : std::optional(text));
}

QString LoginScreen::errorText() const {
    return _errorBox->message().value_or(QString());
}

QString LoginScreen::emailError() const {
    return _email->error().value_or(QString());
}

QString LoginScreen::passwordError() const {
    return _password->error().value_or(QString());
}
