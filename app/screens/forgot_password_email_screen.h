#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;

class FormField;

namespace account_form {
class BusyButton;
class MessageBox;
} // namespace account_form

// Step 1 of the password reset by code: the e-mail address, to which the code is sent. Opened by
// the login screen, and with the account's address by the account settings' change of password.
class ForgotPasswordEmailScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int nextStepDelayMs = 500;

    explicit ForgotPasswordEmailScreen(const QString &email = {}, bool changePassword = false,
                                       QWidget *parent = nullptr);
    ~ForgotPasswordEmailScreen() override;

    QCoro::Task<> sendCode();
    bool isSending() const { return _sending; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    bool _changePassword;
    bool _sending = false;
    QLabel *_title = nullptr;
    QLabel *_explanation = nullptr;
    FormField *_email = nullptr;
    account_form::MessageBox *_success = nullptr;
    account_form::MessageBox *_error = nullptr;
    account_form::BusyButton *_send = nullptr;
};
