#pragma once

#include <QWidget>

class AuthProvider;
class QLabel;
class QPushButton;
class QStackedLayout;

// The member's own area: a header bar, then the account for a member with a session, or for
// anyone else a prompt that leads to the login screen (and from there to sign-up and the
// password reset). The shell's profile tab, the route "/profile" and the nickname request show it.
class ProfileScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ProfileScreen(bool scrollToNickname = false, QWidget *parent = nullptr);

    bool scrollToNickname() const { return _scrollToNickname; }
    bool showsLoginPrompt() const;
    QPushButton *loginButton() const { return _loginButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildLoggedOutEmbeddedPrompt();
    void refreshBody();
    void retranslate();

    bool _scrollToNickname;
    AuthProvider *_auth = nullptr;
    QStackedLayout *_body;
    QWidget *_account;
    QWidget *_prompt;
    QLabel *_title;
    QLabel *_promptText;
    QPushButton *_loginButton;
};
