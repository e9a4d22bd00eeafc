#include "features/auth/login_screen.h"

#include "core/app_paths.h"
#include "core/detached.h"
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
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor cyan(0x00, 0xCF, 0xFF);
const QColor red(0xFF, 0x3B, 0x30);
const QColor muted(0x9A, 0x9A, 0x9A);

enum class Glyph { Mail, Lock, Eye, EyeOff, Error };

QIcon glyph(Glyph kind, const QColor &colour) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Glyph::Mail:
        p.drawRoundedRect(QRectF(6, 12, 36, 25), 4, 4);
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(24, 27), QPointF(40, 15)}));
        break;
    case Glyph::Lock:
        p.drawRoundedRect(QRectF(10, 21, 28, 20), 4, 4);
        p.drawArc(QRectF(15, 7, 18, 24), 0, 180 * 16);
        p.drawLine(QPointF(15, 19), QPointF(15, 21));
        p.drawLine(QPointF(33, 19), QPointF(33, 21));
        break;
    case Glyph::Eye:
    case Glyph::EyeOff: {
        QPainterPath eye;
        eye.moveTo(4, 24);
        eye.quadTo(24, 4, 44, 24);
        eye.quadTo(24, 44, 4, 24);
        p.drawPath(eye);
        p.drawEllipse(QPointF(24, 24), 6, 6);
        if (kind == Glyph::EyeOff)
            p.drawLine(QPointF(8, 40), QPointF(40, 8));
        break;
    }
    case Glyph::Error:
        p.drawEllipse(QRectF(5, 5, 38, 38));
        p.drawLine(QPointF(24, 14), QPointF(24, 27));
        p.drawPoint(QPointF(24, 34));
        break;
    }
    return QIcon(pm);
}

// The small white spinner that stands in for the login button's label while loading.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget *parent) : QWidget(parent) {
        setFixedSize(22, 22);
        _timer.setInterval(16);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 8) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
    }

private:
    QTimer _timer;
    int _angle = 0;
};

const char *fieldStyle = "QLineEdit { background: #1A1A1A; color: white; border: 1px solid #2A2A2A;"
                         " border-radius: 12px; padding: 12px 10px; font-size: 15px; }"
                         "QLineEdit:focus { border: 1px solid #00CFFF; }";

} // namespace

LoginScreen::ScreenBuilder &LoginScreen::forgotPasswordScreen() {
    static ScreenBuilder builder = [] { return static_cast<QWidget *>(new ForgotPasswordEmailScreen); };
    return builder;
}

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("login_screen"));
    ErrorHandler::currentScreen = QStringLiteral("LoginScreen");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#login_screen { background: #0D0D0D; }"));
    buildForm();
    retranslate();
}

LoginScreen::~LoginScreen() = default;

// ---------------------------------------------------------------------------------------------
// Construction

void LoginScreen::buildForm() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("login_page"));
    page->setStyleSheet(QStringLiteral("QWidget#login_page { background: #0D0D0D; }"));
    scroll->setWidget(page);
    auto *row = new QHBoxLayout(page);
    auto *column = new QWidget(page);
    column->setMaximumWidth(440);
    row->addStretch();
    row->addWidget(column, 1);
    row->addStretch();

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(0);
    layout->addStretch();

    auto *logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("login_logo"));
    logo->setFixedSize(100, 100);
    QPixmap image(AppPaths::assetsFolder() + QStringLiteral("/logo-app.png"));
    if (!image.isNull())
        logo->setPixmap(image.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(24);

    _title = new QLabel(column);
    _title->setObjectName(QStringLiteral("login_title"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("color: white; font-size: 28px; font-weight: bold;"));
    layout->addWidget(_title);
    layout->addSpacing(8);
    _subtitle = new QLabel(column);
    _subtitle->setAlignment(Qt::AlignCenter);
    _subtitle->setStyleSheet(QStringLiteral("color: #9A9A9A; font-size: 15px;"));
    layout->addWidget(_subtitle);
    layout->addSpacing(32);

    layout->addWidget(buildField(_email, _emailCaption, _emailError, QStringLiteral("login_email")));
    _email->addAction(glyph(Glyph::Mail, muted), QLineEdit::LeadingPosition);
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _email->setMaxLength(field_limits::email);
    layout->addSpacing(16);

    QWidget *passwordField = buildField(_password, _passwordCaption, _passwordError, QStringLiteral("login_password"));
    _password->addAction(glyph(Glyph::Lock, muted), QLineEdit::LeadingPosition);
    _password->setEchoMode(QLineEdit::Password);
    _password->setMaxLength(field_limits::password);
    _password->setPlaceholderText(QStringLiteral("••••••••"));
    _eye = new QToolButton(_password);
    _eye->setObjectName(QStringLiteral("login_eye"));
    _eye->setCursor(Qt::PointingHandCursor);
    _eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    _eye->setIconSize(QSize(20, 20));
    auto *inField = new QHBoxLayout(_password);
    inField->setContentsMargins(0, 0, 10, 0);
    inField->addStretch();
    inField->addWidget(_eye);
    _password->setTextMargins(0, 0, 30, 0);
    connect(_eye, &QToolButton::clicked, this, [this] {
        _obscure = !_obscure;
        _password->setEchoMode(_obscure ? QLineEdit::Password : QLineEdit::Normal);
        retranslate();
    });
    connect(_password, &QLineEdit::returnPressed, this, [this] { handleLogin(); });
    // Enter submits; from the e-mail field it first moves on while the password is still empty.
    connect(_email, &QLineEdit::returnPressed, this, [this] {
        if (_password->text().isEmpty())
            _password->setFocus();
        else
            handleLogin();
    });
    // Typing can start at once.
    QTimer::singleShot(0, _email, [email = _email] { email->setFocus(Qt::OtherFocusReason); });
    layout->addWidget(passwordField);
    layout->addSpacing(8);

    _forgot = new QPushButton(column);
    _forgot->setObjectName(QStringLiteral("login_forgot"));
    _forgot->setFlat(true);
    _forgot->setCursor(Qt::PointingHandCursor);
    _forgot->setStyleSheet(
        QStringLiteral("QPushButton { color: #00CFFF; border: none; font-size: 14px; padding: 6px 0; }"
                       "QPushButton:disabled { color: #4A6A73; }"));
    connect(_forgot, &QPushButton::clicked, this, [this] { handleForgotPassword(); });
    layout->addWidget(_forgot, 0, Qt::AlignRight);
    layout->addSpacing(16);

    _errorBox = new QFrame(column);
    _errorBox->setObjectName(QStringLiteral("login_error_box"));
    _errorBox->setStyleSheet(QStringLiteral("QFrame#login_error_box { background: rgba(255, 59, 48, 0.12);"
                                            " border: 1px solid rgba(255, 59, 48, 0.5); border-radius: 12px; }"));
    auto *errorRow = new QHBoxLayout(_errorBox);
    errorRow->setContentsMargins(12, 12, 12, 12);
    auto *errorIcon = new QLabel(_errorBox);
    errorIcon->setPixmap(glyph(Glyph::Error, red).pixmap(20, 20));
    errorIcon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    _errorLabel = new QLabel(_errorBox);
    _errorLabel->setObjectName(QStringLiteral("login_error_text"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(
        QStringLiteral("color: #FF6B60; font-size: 14px; background: transparent; border: none;"));
    errorRow->addWidget(_errorLabel, 1);
    _errorBox->hide();
    layout->addWidget(_errorBox);
    layout->addSpacing(16);

    _loginButton = new QPushButton(column);
    _loginButton->setObjectName(QStringLiteral("login_button"));
    _loginButton->setFixedHeight(56);
    _loginButton->setCursor(Qt::PointingHandCursor);
    _loginButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #00CFFF; color: #0D0D0D; border: none; border-radius: 14px;"
                       " font-size: 16px; font-weight: bold; }"
                       "QPushButton:disabled { background: #0A7F9C; color: white; }"));
    connect(_loginButton, &QPushButton::clicked, this, [this] { handleLogin(); });
    auto *buttonLayout = new QHBoxLayout(_loginButton);
    _spinner = new Spinner(_loginButton);
    buttonLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    _spinner->hide();
    layout->addWidget(_loginButton);
    layout->addSpacing(24);

    auto *signUpRow = new QHBoxLayout;
    signUpRow->setSpacing(0);
    signUpRow->addStretch();
    _noAccount = new QLabel(column);
    _noAccount->setStyleSheet(QStringLiteral("color: #9A9A9A; font-size: 14px;"));
    signUpRow->addWidget(_noAccount);
    _signUp = new QPushButton(column);
    _signUp->setObjectName(QStringLiteral("login_sign_up"));
    _signUp->setFlat(true);
    _signUp->setCursor(Qt::PointingHandCursor);
    _signUp->setStyleSheet(QStringLiteral(
        "QPushButton { color: #00CFFF; border: none; font-size: 14px; font-weight: bold; padding: 0; }"));
    connect(_signUp, &QPushButton::clicked, this,
            [this] { runDetached(AuthNavigator::openRegister(this, QStringLiteral("login_screen"))); });
    signUpRow->addWidget(_signUp);
    signUpRow->addStretch();
    layout->addLayout(signUpRow);
    layout->addStretch();
}

QWidget *LoginScreen::buildField(QLineEdit *&edit, QLabel *&caption, QLabel *&error, const QString &objectName) {
    auto *field = new QWidget(this);
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    caption = new QLabel(field);
    caption->setStyleSheet(QStringLiteral("color: #CCCCCC; font-size: 14px;"));
    layout->addWidget(caption);
    edit = new QLineEdit(field);
    edit->setObjectName(objectName);
    edit->setStyleSheet(QString::fromLatin1(fieldStyle));
    layout->addWidget(edit);
    error = new QLabel(field);
    error->setObjectName(objectName + QStringLiteral("_error"));
    error->setTextFormat(Qt::PlainText);
    error->setStyleSheet(QStringLiteral("color: #FF6B60; font-size: 13px;"));
    error->hide();
    layout->addWidget(error);
    return field;
}

void LoginScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.logIn());
    _subtitle->setText(s.enterYourLoginCredentials());
    _emailCaption->setText(s.email());
    _email->setPlaceholderText(s.emailHint());
    _passwordCaption->setText(s.password());
    // an open eye while the text is hidden, a struck-out one while it shows
    _eye->setIcon(glyph(_obscure ? Glyph::Eye : Glyph::EyeOff, muted));
    _forgot->setText(s.forgotYourPassword());
    _loginButton->setText(_loading ? QString() : s.logIn());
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
    _emailError->setText(emailMessage);
    _emailError->setVisible(!emailMessage.isEmpty());
    _passwordError->setText(passwordMessage);
    _passwordError->setVisible(!passwordMessage.isEmpty());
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
    _spinner->setVisible(loading);
    _loginButton->setText(loading ? QString() : S::of(this).logIn());
}

void LoginScreen::setError(const QString &text) {
    _hasError = !text.isEmpty();
    _errorLabel->setText(text);
    _errorBox->setVisible(_hasError);
}

QString LoginScreen::errorText() const {
    return _hasError ? _errorLabel->text() : QString();
}

QString LoginScreen::emailError() const {
    return !_emailError->isHidden() ? _emailError->text() : QString();
}

QString LoginScreen::passwordError() const {
    return !_passwordError->isHidden() ? _passwordError->text() : QString();
}
