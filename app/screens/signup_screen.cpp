#include "screens/signup_screen.h"

#include "features/auth/account_form.h"
#include "features/auth/field_limits.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "providers/auth_provider.h"
#include "services/error_handler.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace account_form;

SignupScreen::SignupScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signup_screen"));
    ErrorHandler::currentScreen = QStringLiteral("SignupScreen");
    buildForm();
    retranslate();
}

SignupScreen::~SignupScreen() = default;

void SignupScreen::buildForm() {
    QVBoxLayout *column = centredColumn(this, 480);
    QWidget *host = column->parentWidget();
    column->addWidget(appLogo(host, 80), 0, Qt::AlignHCenter);
    _title = titleLabel(QStringLiteral("signup_title"), host);
    column->addWidget(_title);
    _subtitle = greyLine(QStringLiteral("signup_subtitle"), host);
    column->addWidget(_subtitle);
    column->addSpacing(8);

    _firstName = new FormField(QStringLiteral("signup_first_name"), FormField::Kind::Text, host);
    _lastName = new FormField(QStringLiteral("signup_last_name"), FormField::Kind::Text, host);
    _email = new FormField(QStringLiteral("signup_email"), FormField::Kind::Email, host);
    _password = new FormField(QStringLiteral("signup_password"), FormField::Kind::Password, host);
    _checklist = new PasswordChecklist(host);
    // Its place is kept while it is hidden, so that its coming and going never moves the fields below
    // under the pointer.
    QSizePolicy keepPlace = _checklist->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    _checklist->setSizePolicy(keepPlace);
    _checklist->hide();
    _confirm = new FormField(QStringLiteral("signup_confirm"), FormField::Kind::Password, host);
    _referral = new FormField(QStringLiteral("signup_referral"), FormField::Kind::Text, host);
    _referral->edit()->setInputMethodHints(Qt::ImhUppercaseOnly);
    _referral->setLeadingIcon(QStringLiteral("card_giftcard"));
    for (FormField *name : {_firstName, _lastName})
        name->edit()->setMaxLength(field_limits::name);
    _email->edit()->setMaxLength(field_limits::email);
    for (FormField *secret : {_password, _confirm})
        secret->edit()->setMaxLength(field_limits::password);
    _referral->edit()->setMaxLength(field_limits::referralCode);
    for (QWidget *w :
         {static_cast<QWidget *>(_firstName), static_cast<QWidget *>(_lastName), static_cast<QWidget *>(_email),
          static_cast<QWidget *>(_password), static_cast<QWidget *>(_checklist), static_cast<QWidget *>(_confirm),
          static_cast<QWidget *>(_referral)})
        column->addWidget(w);

    // Enter moves on from the first four fields; in the confirmation it submits.
    const QList<FormField *> chain{_firstName, _lastName, _email, _password};
    for (int i = 0; i < chain.size(); ++i) {
        FormField *next = i + 1 < chain.size() ? chain[i + 1] : _confirm;
        connect(chain[i]->edit(), &QLineEdit::returnPressed, next->edit(), [next] { next->edit()->setFocus(); });
    }
    for (FormField *last : {_confirm, _referral})
        connect(last->edit(), &QLineEdit::returnPressed, this, [this] { submit(); });
    connect(_password->edit(), &QLineEdit::textChanged, this, [this] { onPasswordChanged(); });
    _password->edit()->installEventFilter(this);

    _errorBox = new MessageBox(MessageBox::Kind::Error, QStringLiteral("signup_error_box"), host);
    column->addWidget(_errorBox);
    buildConsentAndButton();
    column->addStretch();
}

void SignupScreen::buildConsentAndButton() {
    auto *column = qobject_cast<QVBoxLayout *>(_errorBox->parentWidget()->layout());
    QWidget *host = _errorBox->parentWidget();
    auto *consentRow = new QHBoxLayout;
    _consentBox = new QCheckBox(host);
    _consentBox->setObjectName(QStringLiteral("signup_consent"));
    connect(_consentBox, &QCheckBox::toggled, this, [this](bool on) {
        _consent = on;
        if (on)
            setErrorText(std::nullopt);
        refreshButton();
    });
    consentRow->addWidget(_consentBox, 0, Qt::AlignTop);
    _consentLine = new ConsentLine(host);
    consentRow->addWidget(_consentLine, 1);
    column->addLayout(consentRow);

    _submit = new BusyButton(QStringLiteral("signup_submit"), host);
    connect(_submit, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(_submit);

    _loginLine = new QLabel(host);
    _loginLine->setObjectName(QStringLiteral("signup_login_line"));
    _loginLine->setTextFormat(Qt::RichText);
    _loginLine->setAlignment(Qt::AlignCenter);
    _loginLine->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Small) + u"font-size: 14px;");
    connect(_loginLine, &QLabel::linkActivated, this,
            [this] { AuthNavigator::openLogin(this, QStringLiteral("signup_screen")); });
    column->addWidget(_loginLine);
    refreshButton();
}

void SignupScreen::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.createAccount());
    _subtitle->setText(s.fillOutTheForm());
    _firstName->setLabel(s.firstNameLabel());
    _lastName->setLabel(s.lastNameLabel());
    _email->setLabel(s.emailRequiredLabel());
    _email->setHint(s.emailHint());
    _password->setLabel(s.passwordRequiredLabel());
    _password->setHint(s.passwordHint());
    _confirm->setLabel(s.confirmPasswordRequiredLabel());
    _confirm->setHint(s.passwordHint());
    _referral->setLabel(s.referralCodeOptional());
    _referral->setHint(s.referralCodeHint());
    _checklist->retranslate();
    _consentLine->retranslate();
    _submit->setLabel(s.signUp());
    _loginLine->setText(s.alreadyHaveAnAccount().toHtmlEscaped() + linkHtml(QStringLiteral("login"), s.logIn()));
}

void SignupScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _title)
        retranslate();
    QWidget::changeEvent(event);
}

bool SignupScreen::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _password->edit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        QMetaObject::invokeMethod(
            this, [this] { updateChecklistVisibility(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Password rules and validation

void SignupScreen::onPasswordChanged() {
    _rules = PasswordRules::check(_password->edit()->text());
    _checklist->setRules(_rules);
    _password->setFocusColour(_rules.all() ? green : accent);
    updateChecklistVisibility();
}

bool SignupScreen::isChecklistVisible() const {
    return !_checklist->isHidden();
}

void SignupScreen::updateChecklistVisibility() {
    _checklist->setVisible(_password->edit()->hasFocus() || !_password->edit()->text().isEmpty());
}

bool SignupScreen::validate() {
    const S &s = S::of(this);
    const auto name = [](const QString &text, const QString &empty, const QString &tooShort) -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return empty;
        if (trimmed.size() < 2)
            return tooShort;
        return std::nullopt;
    };
    _firstName->setError(name(_firstName->edit()->text(), s.enterFirstName(), s.firstNameAtLeastTwoCharacters()));
    _lastName->setError(name(_lastName->edit()->text(), s.enterLastName(), s.lastNameAtLeastTwoCharacters()));

    const QString email = _email->edit()->text().trimmed();
    _email->setError(email.isEmpty()          ? std::optional<QString>(s.enterEmailAddress())
                     : !looksLikeEmail(email) ? std::optional<QString>(s.enterValidEmailAddress())
                                              : std::nullopt);
    const QString password = _password->edit()->text();
    _password->setError(password.isEmpty() ? std::optional<QString>(s.enterPassword())
                        : !_rules.all()    ? std::optional<QString>(s.passwordDoesNotMeetRequirements())
                                           : std::nullopt);
    const QString confirmation = _confirm->edit()->text();
    _confirm->setError(confirmation.isEmpty()     ? std::optional<QString>(s.confirmPassword())
                       : confirmation != password ? std::optional<QString>(s.passwordsDoNotMatch())
                                                  : std::nullopt);
    for (FormField *f : {_firstName, _lastName, _email, _password, _confirm})
        if (f->error())
            return false;
    return true;
}

void SignupScreen::setErrorText(const std::optional<QString> &text) {
    _errorText = text;
    _errorBox->setMessage(text);
}

void SignupScreen::refreshButton() {
    _submit->setEnabled(_consent && !_running);
    _submit->setBusy(_running);
}

// ---------------------------------------------------------------------------------------------
// Submit

QCoro::Task<> SignupScreen::submit() {
    QPointer<SignupScreen> self(this);
    if (_running || !validate())
        co_return;
    const S &s = S::of(this);
    if (!_consent) {
        setErrorText(s.mustAcceptPrivacyAndTerms());
        co_return;
    }
    _running = true;
    setErrorText(std::nullopt);
    refreshButton();

    AuthProvider *auth = Provider::maybeOf<AuthProvider>(this);
    const QString email = _email->edit()->text().trimmed();
    const QString first = _firstName->edit()->text().trimmed();
    const QString last = _lastName->edit()->text().trimmed();
    const QString password = _password->edit()->text();
    const QString code = _referral->edit()->text().trimmed();
    const std::optional<QString> referral = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
    std::optional<AuthResult> result;
    bool raised = false;
    try {
        if (!auth)
            throw std::logic_error("no AuthProvider above the sign-up screen");
        result = co_await auth->signUpWithEmailPassword(email, first, last, password, referral);
    } catch (const std::exception &) {
        raised = true;
    }
    if (!self)
        co_return;
    if (raised) {
        _running = false;
        refreshButton();
        setErrorText(S::of(this).unexpectedErrorTryAgain());
        co_return;
    }
    if (result->success && !auth->currentSession()) {
        SnackBarOptions options;
        options.background = green;
        options.durationMs = 5000;
        SnackBar::show(this, result->message.value_or(S::of(this).checkInboxAndConfirmEmail()), options);
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
        co_return;
    }
    if (result->success) {
        restartAtRoot(this);
        co_return;
    }
    _running = false;
    refreshButton();
    setErrorText(signUpFailureText(this, *result));
}
