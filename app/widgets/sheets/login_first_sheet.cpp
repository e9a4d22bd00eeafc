#include "widgets/sheets/login_first_sheet.h"

#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "ui/icons.h"
#include "widgets/gates/gate_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LoginFirstSheet::LoginFirstSheet(std::function<void()> onLogIn, QWidget *parent)
    : QFrame(parent), _onLogIn(std::move(onLogIn)) {
    setObjectName(QStringLiteral("login_first_sheet"));
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#login_first_sheet { background: @panel; border: 1px solid @card; border-radius: 22px; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 16, 28, 28);
    layout->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addStretch();
    _close = new QPushButton(this);
    _close->setProperty("kind", QStringLiteral("icon"));
    _close->setIcon(Icons::icon(QStringLiteral("close"), OrvantaTheme::textSecondary));
    _close->setIconSize(QSize(18, 18));
    _close->setObjectName(QStringLiteral("login_first_close"));
    _close->setFixedSize(36, 36);
    connect(_close, &QPushButton::clicked, this, [this] { GateOverlay::closeFrom(this); });
    top->addWidget(_close);
    layout->addLayout(top);
    _title = account_form::titleLabel(QStringLiteral("login_first_title"), this, 22);
    _title->setStyleSheet(_title->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(_title);
    _line = account_form::greyLine(QStringLiteral("login_first_line"), this);
    _line->setStyleSheet(_line->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(_line);
    layout->addSpacing(12);
    _logIn = new QPushButton(this);
    _logIn->setObjectName(QStringLiteral("login_first_log_in"));
    _logIn->setFixedHeight(52);
    _logIn->setCursor(Qt::PointingHandCursor);
    _logIn->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    connect(_logIn, &QPushButton::clicked, this, [this] {
        if (_onLogIn)
            _onLogIn();
    });
    layout->addWidget(_logIn);
    _signUpLine = new QLabel(this);
    _signUpLine->setObjectName(QStringLiteral("login_first_sign_up"));
    _signUpLine->setTextFormat(Qt::RichText);
    _signUpLine->setAlignment(Qt::AlignCenter);
    _signUpLine->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Small) + u"font-size: 14px; border: none;");
    connect(_signUpLine, &QLabel::linkActivated, this,
            [this] { AuthNavigator::openRegister(this, QStringLiteral("login_first_sheet")); });
    layout->addWidget(_signUpLine);
    retranslate();
}

void LoginFirstSheet::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.logInToViewArticle());
    _line->setText(s.freeAccessToPublicAnalyses());
    _logIn->setText(s.logIn());
    _signUpLine->setText(s.dontHaveAnAccount().toHtmlEscaped() +
                         account_form::linkHtml(QStringLiteral("signup"), s.signUp(), true));
}

void LoginFirstSheet::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _logIn)
        retranslate();
    QFrame::changeEvent(event);
}
