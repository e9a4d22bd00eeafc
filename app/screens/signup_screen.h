#pragma once

#include "features/auth/password_rules.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;

class FormField;

namespace account_form {
class BusyButton;
class ConsentLine;
class MessageBox;
class PasswordChecklist;
} // namespace account_form

// "/signup": the registration form. A sign-up that signs the member in at once restarts the app
// at the root route; one that waits for the e-mail confirmation closes the form with a notice.
class SignupScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SignupScreen(QWidget *parent = nullptr);
    ~SignupScreen() override;

    QCoro::Task<> submit();

    // Validates every field, showing each one's first failing message; answers whether all pass.
    bool validate();
    PasswordRules rules() const { return _rules; }
    bool isChecklistVisible() const;
    bool isRunning() const { return _running; }
    std::optional<QString> errorText() const { return _errorText; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm();
    void buildConsentAndButton();
    void retranslate();
    void onPasswordChanged();
    void updateChecklistVisibility();
    void setErrorText(const std::optional<QString> &text);
    void refreshButton();

    PasswordRules _rules;
    bool _running = false;
    bool _consent = false;
    std::optional<QString> _errorText;

    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    FormField *_firstName = nullptr;
    FormField *_lastName = nullptr;
    FormField *_email = nullptr;
    FormField *_password = nullptr;
    account_form::PasswordChecklist *_checklist = nullptr;
    FormField *_confirm = nullptr;
    FormField *_referral = nullptr;
    account_form::MessageBox *_errorBox = nullptr;
    QCheckBox *_consentBox = nullptr;
    account_form::ConsentLine *_consentLine = nullptr;
    account_form::BusyButton *_submit = nullptr;
    QLabel *_loginLine = nullptr;
};
