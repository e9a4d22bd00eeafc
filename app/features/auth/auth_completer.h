#pragma once

#include "features/auth/auth_result.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// One pending AuthResult that several callers wait for; completed once, later completions are
// ignored.
class AuthCompleter final : public QObject {
    Q_OBJECT
public:
    bool isCompleted() const { return _result.has_value(); }
    void complete(const AuthResult &result);
    // The result, once there is one.
    QCoro::Task<AuthResult> future();

Q_SIGNALS:
    void completed();

private:
    std::optional<AuthResult> _result;
};
