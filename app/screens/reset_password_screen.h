#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;

namespace account_form {
class BusyButton;
class MessageBox;
class NewPasswordFields;
} // namespace account_form

// "/reset-password": a new password for the account whose owner followed a recovery link. The
// link's token is exchanged once for a recovery session of that account, and only that session
// changes the password; a missing, used or expired token leaves the form refusing with the
// invalid-link notice. After the change the member is signed out and the app starts again.
class ResetPasswordScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int leaveAfterChangeMs = 2000;

    ResetPasswordScreen(const std::optional<QString> &token = std::nullopt,
                        const std::optional<QString> &type = std::nullopt, QWidget *parent = nullptr);
    ~ResetPasswordScreen() override;

    QCoro::Task<> checkRecoveryLink();
    QCoro::Task<> changePassword();
    bool hasRecoverySession() const { return _recoveryUserId.has_value(); }
    bool isChecking() const { return _checking; }
    std::optional<QString> errorText() const;
    std::optional<QString> successText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void setRunning(bool running);

    std::optional<QString> _token;
    std::optional<QString> _type;
    std::optional<QString> _recoveryUserId;
    bool _checking = true;
    bool _running = false;
    QLabel *_appBarTitle = nullptr;
    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    account_form::NewPasswordFields *_fields = nullptr;
    account_form::MessageBox *_error = nullptr;
    account_form::MessageBox *_success = nullptr;
    account_form::BusyButton *_change = nullptr;
};
