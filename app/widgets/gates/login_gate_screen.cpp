#include "widgets/gates/login_gate_screen.h"

#include "features/auth/account_form.h"
#include "l10n/s.h"
#include "navigation/auth_navigator.h"
#include "toolkit/navigator.h"
#include "widgets/gates/gate_scaffold.h"

#include <QEvent>
#include <QVBoxLayout>

LoginGateScreen::LoginGateScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("login_gate_screen"));
    GateScaffold::Content content;
    content.illustration = account_form::iconBadge(QStringLiteral("login"), account_form::accent, nullptr, 88);
    content.primaryAction = [this] {
        openLogin();
    };
    content.secondaryAction = [this] {
        goToMainScreen();
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _scaffold = new GateScaffold(std::move(content), this);
    layout->addWidget(_scaffold);
    retranslate();
}

void LoginGateScreen::retranslate() {
    const S &s = S::of(this);
    _scaffold->setTexts(s.logInToContinue(), s.sectionAvailableAfterLoggingIn(), s.logIn(), s.cancel());
}

void LoginGateScreen::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LocaleChange)
        retranslate();
    QWidget::changeEvent(event);
}

QCoro::Task<> LoginGateScreen::openLogin() {
    co_await AuthNavigator::openLogin(this, QStringLiteral("login_gate"));
}

void LoginGateScreen::goToMainScreen() {
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->pushNamedAndRemoveUntil(QStringLiteral("/main"), {});
}
