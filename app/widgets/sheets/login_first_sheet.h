#pragma once

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// The prompt to log in to view an article. Its buttons leave it open: a screen opened from it
// lies over it, and a successful sign-in replaces the whole stack.
class LoginFirstSheet final : public QFrame {
    Q_OBJECT
public:
    explicit LoginFirstSheet(std::function<void()> onLogIn, QWidget *parent = nullptr);

    QPushButton *closeButton() const { return _close; }
    QPushButton *logInButton() const { return _logIn; }
    QLabel *signUpLine() const { return _signUpLine; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    std::function<void()> _onLogIn;
    QPushButton *_close;
    QLabel *_title;
    QLabel *_line;
    QPushButton *_logIn;
    QLabel *_signUpLine;
};
