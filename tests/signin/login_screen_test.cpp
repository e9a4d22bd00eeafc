// The login form without a back end: field checks, the in-progress refusal and its looks.

#include "test_support.h"

#include "features/auth/login_screen.h"
#include "providers/auth_provider.h"
#include "toolkit/key_activation.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using testing_support::pump;
using testing_support::waitUntil;

namespace {

class LoginScreenTest : public ::testing::Test {
protected:
    LoginScreen *open(const char *language) {
        root = std::make_unique<QWidget>();
        root->resize(900, 820);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        navigator = new Navigator(root.get());
        navigator->resize(root->size());
        navigator->addRoute("/signup", [](const QVariant &) { return new QLabel("signup"); });
        auto *screen = new LoginScreen;
        navigator->push(screen, "/login");
        root->show();
        pump(10);
        return screen;
    }
    void type(LoginScreen *screen, const QString &email, const QString &password) {
        screen->findChild<QLineEdit *>("login_email")->setText(email);
        screen->findChild<QLineEdit *>("login_password")->setText(password);
    }
    void submit(LoginScreen *screen) {
        QTest::mouseClick(screen->findChild<QPushButton *>("login_button"), Qt::LeftButton);
        pump(10);
    }

    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

TEST_F(LoginScreenTest, FieldChecksBlockTheSubmission) {
    struct Case {
        const char *email;
        const char *password;
        const char *emailError;
        const char *passwordError;
    } cases[] = {
        {"", "", "Enter email address", "Enter password"},
        {"   ", "12345", "Enter email address", "Password must be at least 6 characters"},
        {"ann.example.com", "123456", "Enter a valid email address", ""},
        {"ann@example", "123456", "Enter a valid email address", ""},
    };
    LoginScreen *screen = open("en");
    // A sign-in that the form let through would be refused with this message.
    auth._isAuthenticating = true;
    for (const Case &c : cases) {
        type(screen, c.email, c.password);
        submit(screen);
        EXPECT_EQ(screen->emailError(), c.emailError) << c.email;
        EXPECT_EQ(screen->passwordError(), c.passwordError) << c.password;
        EXPECT_FALSE(screen->isLoading());
        EXPECT_EQ(screen->errorText(), "") << "nothing was sent";
    }
}

TEST_F(LoginScreenTest, SixBlanksPassTheFormAndAnInProgressRefusalIsShown) {
    LoginScreen *screen = open("en");
    auth._isAuthenticating = true;
    type(screen, " ann@example.com ", "      ");
    QTest::keyClick(screen->findChild<QLineEdit *>("login_password"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->errorText().isEmpty(); }));
    EXPECT_EQ(screen->passwordError(), "");
    EXPECT_EQ(screen->errorText(), "Login already in progress. Please wait.");
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(screen->findChild<QPushButton *>("login_button")->isEnabled());
}

// The keyboard alone gets through the form: typing starts in the e-mail field, Enter moves on
// while the password is empty and submits from either field, Escape closes the screen.
TEST_F(LoginScreenTest, TheKeyboardAloneSignsIn) {
    LoginScreen *screen = open("en");
    root->activateWindow();
    QApplication::setActiveWindow(root.get());
    auto *email = screen->findChild<QLineEdit *>("login_email");
    auto *password = screen->findChild<QLineEdit *>("login_password");
    ASSERT_TRUE(waitUntil([&] { return email->hasFocus(); }, 1000));
    QTest::keyClicks(email, "ann@example.com");
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(password->hasFocus());
    EXPECT_TRUE(screen->errorText().isEmpty()) << "nothing submitted yet";

    auth._isAuthenticating = true;
    QTest::keyClicks(password, "secret-pass");
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->errorText().isEmpty(); }));
    EXPECT_EQ(screen->errorText(), "Login already in progress. Please wait.");

    navigator->addRoute("/", [](const QVariant &) { return new QLabel("below"); });
    navigator->pushNamed("/");
    navigator->push(new LoginScreen, "/login");
    pump(10);
    const int depth = navigator->depth();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), depth - 1) << "Escape closes the pushed form";
}

TEST_F(LoginScreenTest, TheSignUpLinkOpensTheSignUpScreen) {
    LoginScreen *screen = open("en");
    QTest::mouseClick(screen->findChild<QPushButton *>("login_sign_up"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->name == "/signup"; }));
}

// From the keyboard too, with the app's keys: the focused link answers Enter as it answers Space.
TEST_F(LoginScreenTest, TheFocusedSignUpLinkAnswersEnter) {
    installEnterPressesButtons(qApp);
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        LoginScreen *screen = open("en");
        auto *link = screen->findChild<QPushButton *>("login_sign_up");
        link->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(link->hasFocus());
        QTest::keyClick(link, modifiers ? Qt::Key_Enter : Qt::Key_Return, modifiers);
        ASSERT_TRUE(waitUntil([&] { return navigator->currentRoute()->name == "/signup"; }));
    }
}

TEST_F(LoginScreenTest, LooksInBothLanguagesWithAnError) {
    for (const char *language : {"pl", "en"}) {
        LoginScreen *screen = open(language);
        auth._isAuthenticating = true;
        type(screen, "ann@example.com", "secret-pass");
        submit(screen);
        ASSERT_TRUE(waitUntil([&] { return !screen->errorText().isEmpty(); }));
        const QString title = screen->findChild<QLabel *>("login_title")->text();
        EXPECT_EQ(title, QString(language) == "pl" ? "Zaloguj się" : "Log in");
        EXPECT_EQ(screen->findChild<QPushButton *>("login_forgot")->text(),
                  QString(language) == "pl" ? "Zapomniałeś hasła?" : "Forgot your password?");
        testing_support::saveScreenshot(root.get(), QStringLiteral("login_screen_error_") + language);
        type(screen, "", "");
        submit(screen);
        testing_support::saveScreenshot(root.get(), QStringLiteral("login_screen_fields_") + language);
    }
}

} // namespace
