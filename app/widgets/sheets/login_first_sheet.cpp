#include "widgets/sheets/login_first_sheet.h"

#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "widgets/gates/gate_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

LoginFirstSheet::LoginFirstSheet(std::function<void()> onLogIn, QWidget *parent)
    : QFrame(parent), _onLogIn(std::move(onLogIn)) {
    setObjectName(QStringLiteral("login_first_sheet"));
    setStyleSheet(QStringLiteral("QFrame#login_first_sheet { background: #141414; border: 1px solid #2A2A2A;"
                                 " border-radius: 22px; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 16, 28, 28);
    layout->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addStretch();
    _close = new QPushButton(this);
    _close->setIcon(account_form::closeIcon(QColor(0xAA, 0xAA, 0xAA)));
    _close->setIconSize(QSize(16, 16));
    _close->setObjectName(QStringLiteral("login_first_close"));
    _close->setFixedSize(36, 36);
    _close->setStyleSheet(QStringLiteral("QPushButton { color: #AAAAAA; background: transparent; border: none;"
                                         " font-size: 16px; }"));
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
    _logIn->setStyleSheet(QStringLiteral("QPushButton { background: #00CFFF; color: #0D0D0D; border: none;"
                                         " border-radius: 14px; font-size: 16px; font-weight: 700; }"));
    connect(_logIn, &QPushButton::clicked, this, [this] {
        if (_onLogIn)
            _onLogIn();
    });
    layout->addWidget(_logIn);
    _signUpLine = new QLabel(this);
    _signUpLine->setObjectName(QStringLiteral("login_first_sign_up"));
    _signUpLine->setTextFormat(Qt::RichText);
    _signUpLine->setAlignment(Qt::AlignCenter);
    _signUpLine->setStyleSheet(QStringLiteral("color: #AAAAAA; font-size: 14px; border: none;"));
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
                         QStringLiteral("<a href=\"signup\" style=\"color:#00CFFF; text-decoration: underline;\">") +
                         s.signUp().toHtmlEscaped() + QStringLiteral("</a>"));
}

void LoginFirstSheet::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _logIn)
        retranslate();
    QFrame::changeEvent(event);
}
