#include "navigation/auth_navigator.h"

#include "core/log.h"
#include "toolkit/navigator.h"

QCoro::Task<> AuthNavigator::openLogin(QWidget *context, const QString &source) {
    Log::print(QStringLiteral("[AUTH_NAVIGATOR] Opening login - source: ") + source + QStringLiteral(", isIPad: false"));
    co_await Navigator::of(context)->pushNamed(QStringLiteral("/login"));
}

QCoro::Task<> AuthNavigator::openRegister(QWidget *context, const QString &source) {
    Log::print(QStringLiteral("[AUTH_NAVIGATOR] Opening register - source: ") + source +
               QStringLiteral(", isIPad: false"));
    co_await Navigator::of(context)->pushNamed(QStringLiteral("/signup"));
}
