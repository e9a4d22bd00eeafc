#pragma once

#include "features/auth/password_rules.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;

namespace account_form {
class BusyButton;
class MessageBox;
class NewPasswordFields;
} // namespace account_form

// Step 3 of the password reset by code: the new password, saved with the verified code, then an
// automatic sign-in with it and a fresh start at the root route.
class ForgotPasswordNewPasswordScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int signInDelayMs = 500;
    static constexpr int leaveAfterSignInMs = 1000;
    static constexpr int leaveAfterFailedSignInMs = 2000;

    ForgotPasswordNewPasswordScreen(const QString &email, const QString &code, QWidget *parent = nullptr);
    ~ForgotPasswordNewPasswordScreen() override;

    QCoro::Task<> save();
    PasswordRules rules() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void onRulesChanged(bool allHold);
    QCoro::Task<> signInWithNewPassword();

    QString _email;
    QString _code;
    bool _saving = false;
    QLabel *_title = nullptr;
    QLabel *_explanation = nullptr;
    account_form::NewPasswordFields *_fields = nullptr;
    account_form::MessageBox *_success = nullptr;
    account_form::MessageBox *_error = nullptr;
    account_form::BusyButton *_save = nullptr;
};
