#pragma once

#include <QWidget>

#include <functional>

class FormField;
class QLabel;
class QPushButton;

namespace account_form {
class BusyButton;
class MessageBox;
} // namespace account_form

// The e-mail and password form ("/login"). A successful sign-in replaces the whole navigation
// stack with the root router, which leads on to the main screen.
class LoginScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);
    ~LoginScreen() override;

    // The forgot-password screen in its forgotten-password form; a placeholder until that
    // feature provides its own.
    using ScreenBuilder = std::function<QWidget *()>;
    static ScreenBuilder &forgotPasswordScreen();

    bool isLoading() const { return _loading; }
    QString errorText() const;
    QString emailError() const;
    QString passwordError() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildForm();
    void retranslate();
    bool validate();
    void handleLogin();
    void handleForgotPassword();
    void setLoading(bool loading);
    void setError(const QString &text);

    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    FormField *_email = nullptr;
    FormField *_password = nullptr;
    QPushButton *_forgot = nullptr;
    account_form::MessageBox *_errorBox = nullptr;
    account_form::BusyButton *_loginButton = nullptr;
    QLabel *_noAccount = nullptr;
    QPushButton *_signUp = nullptr;
    bool _loading = false;
};
