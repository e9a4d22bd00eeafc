#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// The one way screens open the login and sign-up screens. The source tag only goes to the log,
// so that it shows where members start signing in. Each completes when the screen closes.
class AuthNavigator final {
public:
    static QCoro::Task<> openLogin(QWidget *context, const QString &source);
    static QCoro::Task<> openRegister(QWidget *context, const QString &source);
};
