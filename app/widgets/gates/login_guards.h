#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

// What screens of other features use to ask an anonymous user to sign in. A signed-in member
// passes every guard without seeing anything.
class LoginGuards final {
public:
    // Shows the login prompt to an anonymous user and completes when it has closed; completes at
    // once for a signed-in member. The label names what the user tried to open (only logged).
    static QCoro::Task<> guardAndOpenLoginPrompt(QWidget *context, QString label);
};

// The login prompt as a modal card; completes when it closes.
QCoro::Task<> showLoginPrompt(QWidget *context, QString label);

// The guard before a trader analysis is opened: yes for a signed-in member; an anonymous user gets
// the login-first sheet for a "public" analysis and the login prompt for any other, and no.
QCoro::Task<bool> guardAnalysisAccess(QWidget *context, QString visibility);

void navigateToLogin(QWidget *context);
void navigateToRegister(QWidget *context);
