#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace account_form {
class ConsentLine;
}

// The prompt to log in to view content: close button, header, a log-in button, the sign-up link
// and the consent line. Its buttons close it before they navigate.
class LoginPromptDialog final : public QFrame {
    Q_OBJECT
public:
    explicit LoginPromptDialog(QWidget *parent = nullptr);

    QPushButton *closeButton() const { return _close; }
    QPushButton *logInButton() const { return _logIn; }
    QLabel *signUpLine() const { return _signUpLine; }
    account_form::ConsentLine *consentLine() const { return _consent; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QPushButton *_close;
    QLabel *_title;
    QLabel *_subtitle;
    QPushButton *_logIn = nullptr;
    QLabel *_signUpLine = nullptr;
    account_form::ConsentLine *_consent = nullptr;
};
