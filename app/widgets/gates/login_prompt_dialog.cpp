#include "widgets/gates/login_prompt_dialog.h"

#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "ui/icons.h"
#include "widgets/gates/gate_overlay.h"
#include "widgets/gates/login_guards.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString linkHtml(const QString &lead, const QString &link) {
    return lead.toHtmlEscaped() + account_form::linkHtml(QStringLiteral("signup"), link, true);
}

// The prompt's buttons close the prompt, then navigate from the screen below it.
void closeThen(QWidget *inside, void (*navigate)(QWidget *)) {
    QWidget *overlay = inside;
    while (overlay && !qobject_cast<GateOverlay *>(overlay))
        overlay = overlay->parentWidget();
    QPointer<QWidget> below = overlay ? overlay->parentWidget() : inside->window();
    GateOverlay::closeFrom(inside);
    if (below)
        navigate(below);
}

} // namespace

LoginPromptDialog::LoginPromptDialog(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("login_prompt"));
    setStyleSheet(OrvantaTheme::css(QStringLiteral(
        "QFrame#login_prompt { background: @panel; border: 1px solid @primary/0.45; border-radius: 22px; }")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 16, 28, 28);
    layout->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->addStretch();
    _close = new QPushButton(this);
    _close->setProperty("kind", QStringLiteral("icon"));
    _close->setIcon(Icons::icon(QStringLiteral("close"), OrvantaTheme::textSecondary));
    _close->setIconSize(QSize(18, 18));
    _close->setObjectName(QStringLiteral("login_prompt_close"));
    _close->setFixedSize(36, 36);
    _close->setStyleSheet(
        OrvantaTheme::css(QStringLiteral("QPushButton { background: @textPrimary/0.06; border-radius: 18px; }")));
    connect(_close, &QPushButton::clicked, this, [this] { GateOverlay::closeFrom(this); });
    top->addWidget(_close);
    layout->addLayout(top);

    layout->addWidget(account_form::iconBadge(QStringLiteral("login"), account_form::accent, this, 64), 0,
                      Qt::AlignHCenter);
    _title = account_form::titleLabel(QStringLiteral("login_prompt_title"), this, 24);
    _title->setStyleSheet(_title->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(_title);
    _subtitle = account_form::greyLine(QStringLiteral("login_prompt_subtitle"), this);
    _subtitle->setStyleSheet(_subtitle->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(_subtitle);
    layout->addSpacing(24);

    // The log-in-only buttons.
    _logIn = new QPushButton(this);
    _logIn->setObjectName(QStringLiteral("login_prompt_log_in"));
    _logIn->setFixedHeight(52);
    _logIn->setCursor(Qt::PointingHandCursor);
    _logIn->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; font-weight: 700; }"));
    connect(_logIn, &QPushButton::clicked, this, [this] { closeThen(this, navigateToLogin); });
    layout->addWidget(_logIn);
    _signUpLine = new QLabel(this);
    _signUpLine->setObjectName(QStringLiteral("login_prompt_sign_up"));
    _signUpLine->setTextFormat(Qt::RichText);
    _signUpLine->setAlignment(Qt::AlignCenter);
    _signUpLine->setStyleSheet(OrvantaTheme::textCss(OrvantaTheme::Text::Small) + u"font-size: 14px; border: none;");
    connect(_signUpLine, &QLabel::linkActivated, this, [this] { closeThen(this, navigateToRegister); });
    layout->addWidget(_signUpLine);
    _consent = new account_form::ConsentLine(this);
    _consent->setAlignment(Qt::AlignCenter);
    _consent->setStyleSheet(_consent->styleSheet() + QStringLiteral(" border: none;"));
    layout->addWidget(_consent);
    retranslate();
}

void LoginPromptDialog::retranslate() {
    const S &s = S::of(this);
    _title->setText(s.logIn());
    _subtitle->setText(s.logInToViewContent());
    _logIn->setText(s.logIn());
    _signUpLine->setText(linkHtml(s.dontHaveAnAccount(), s.signUp()));
    _consent->retranslate();
}

void LoginPromptDialog::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange && _logIn)
        retranslate();
    QFrame::changeEvent(event);
}
