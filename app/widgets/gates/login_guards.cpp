#include "widgets/gates/login_guards.h"

#include "core/log.h"
#include "navigation/auth_navigator.h"
#include "providers/auth_provider.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "widgets/gates/gate_overlay.h"
#include "widgets/gates/login_prompt_dialog.h"
#include "widgets/sheets/login_first_sheet.h"

#include <QPointer>

namespace {

bool isAnonymous(QWidget *context) {
    const AuthProvider *auth = Provider::maybeOf<AuthProvider>(context);
    return !auth || !auth->currentSession();
}

} // namespace

QCoro::Task<> LoginGuards::guardAndOpenLoginPrompt(QWidget *context, QString label) {
    Log::print(QStringLiteral("🔒 [LOGIN_GUARD] ") + label);
    if (!isAnonymous(context))
        co_return;
    co_await showLoginPrompt(context, label);
}

QCoro::Task<> showLoginPrompt(QWidget *context, QString label) {
    Log::print(QStringLiteral("🔒 [LOGIN_PROMPT] ") + label);
    co_await GateOverlay::open(context, new LoginPromptDialog);
}

QCoro::Task<bool> guardAnalysisAccess(QWidget *context, QString visibility) {
    if (!isAnonymous(context))
        co_return true;
    QPointer<QWidget> guard(context);
    if (visibility == u"public") {
        auto *sheet = new LoginFirstSheet([guard] {
            if (guard)
                if (Navigator *navigator = Navigator::maybeOf(guard))
                    navigator->pushNamed(QStringLiteral("/login"));
        });
        co_await GateOverlay::open(context, sheet);
        co_return false;
    }
    co_await LoginGuards::guardAndOpenLoginPrompt(context, QStringLiteral("analysis_access"));
    co_return false;
}

void navigateToLogin(QWidget *context) {
    AuthNavigator::openLogin(context, QStringLiteral("login_prompt"));
}

void navigateToRegister(QWidget *context) {
    AuthNavigator::openRegister(context, QStringLiteral("login_prompt"));
}
