#include "features/auth/auth_completer.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>

void AuthCompleter::complete(const AuthResult &result) {
    if (_result)
        return;
    _result = result;
    Q_EMIT completed();
}

QCoro::Task<AuthResult> AuthCompleter::future() {
    QPointer<AuthCompleter> self(this);
    if (!_result)
        co_await qCoro(this, &AuthCompleter::completed);
    if (!self || !self->_result)
        co_return AuthResult::failure(QStringLiteral("Login timeout. Please try again."));
    const AuthResult result = *self->_result;
    co_return result;
}
