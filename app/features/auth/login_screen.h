#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QFrame;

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
    QWidget *buildField(QLineEdit *&edit, QLabel *&caption, QLabel *&error, const QString &objectName);
    void retranslate();
    bool validate();
    void handleLogin();
    void handleForgotPassword();
    void setLoading(bool loading);
    void setError(const QString &text);

    QLabel *_title = nullptr;
    QLabel *_subtitle = nullptr;
    QLabel *_emailCaption = nullptr;
    QLabel *_passwordCaption = nullptr;
    QLineEdit *_email = nullptr;
    QLineEdit *_password = nullptr;
    QLabel *_emailError = nullptr;
    QLabel *_passwordError = nullptr;
    QToolButton *_eye = nullptr;
    QPushButton *_forgot = nullptr;
    QFrame *_errorBox = nullptr;
    QLabel *_errorLabel = nullptr;
    QPushButton *_loginButton = nullptr;
    QWidget *_spinner = nullptr;
    QLabel *_noAccount = nullptr;
    QPushButton *_signUp = nullptr;
    bool _obscure = true;
    bool _loading = false;
    bool _hasError = false;
};
