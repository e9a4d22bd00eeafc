// The account screens without a back end: what they show, how they validate and where they lead.
#include "screen_fixture.h"

#include "screens/forgot_password_email_screen.h"
#include "screens/forgot_password_new_password_screen.h"
#include "screens/forgot_password_otp_screen.h"
#include "screens/legal_disclaimer_screen.h"
#include "screens/reset_password_screen.h"
#include "screens/signup_screen.h"
#include "widgets/gates/gate_overlay.h"
#include "widgets/gates/gate_scaffold.h"
#include "widgets/gates/login_gate_screen.h"
#include "widgets/gates/login_guards.h"
#include "widgets/gates/login_prompt_dialog.h"
#include "widgets/sheets/login_first_sheet.h"

#include "core/app_paths.h"
#include "services/url_launcher.h"
#include "utils/legal_urls.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>

using namespace signup_test;
using testing_support::pump;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// An assets folder without the logo.
struct AppPathsOverride {
    QTemporaryDir dir;
    AppPathsOverride() { AppPaths::setAssetsFolder(dir.path()); }
    ~AppPathsOverride() { AppPaths::setAssetsFolder({}); }
};

// Free functions, since a coroutine lambda's captures die with the lambda at its first suspension.
QCoro::Task<> markWhenDone(QCoro::Task<> task, bool *done) {
    co_await std::move(task);
    *done = true;
}

QCoro::Task<> storeWhenDone(QCoro::Task<bool> task, std::optional<bool> *answer) {
    *answer = co_await std::move(task);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sign-up

TEST(SignupScreenTest, TheChecklistFollowsFocusAndTypedRules) {
    ScreenFixture f;
    auto *screen = f.open(new SignupScreen);
    f.shot("signup_en");
    EXPECT_FALSE(screen->isChecklistVisible());
    f.edit("signup_password")->setFocus();
    pump(10);
    EXPECT_TRUE(screen->isChecklistVisible()) << "shown while the field has the focus";
    f.type("signup_password", "Abcdefg!h");
    EXPECT_TRUE(screen->rules().all());
    f.shot("signup_rules_en");
    f.edit("signup_first_name")->setFocus();
    pump(10);
    EXPECT_TRUE(screen->isChecklistVisible()) << "and while the password is not empty";
    f.edit("signup_password")->clear();
    pump(10);
    EXPECT_FALSE(screen->isChecklistVisible());
}

TEST(SignupScreenTest, TheChecklistComingAndGoingMovesNoFieldBelowIt) {
    ScreenFixture f;
    f.open(new SignupScreen);
    pump(10);
    QWidget *confirm = f.find<QWidget>("signup_confirm");
    const QPoint place = confirm->mapToGlobal(QPoint(0, 0));
    f.edit("signup_password")->setFocus();
    pump(10);
    EXPECT_EQ(confirm->mapToGlobal(QPoint(0, 0)), place) << "the box appears in its kept place";
    f.edit("signup_first_name")->setFocus();
    pump(10);
    EXPECT_EQ(confirm->mapToGlobal(QPoint(0, 0)), place);
}

TEST(SignupScreenTest, ValidationShowsEachFieldsFirstFailure) {
    ScreenFixture f("pl");
    auto *screen = f.open(new SignupScreen);
    f.type("signup_first_name", " A ");
    f.type("signup_email", "anna@example");
    f.type("signup_password", "Abcdef!h");
    f.type("signup_confirm", "Abcdef!h ");
    EXPECT_FALSE(screen->validate());
    EXPECT_EQ(f.fieldError("signup_first_name"), "Imię musi mieć co najmniej 2 znaki");
    EXPECT_EQ(f.fieldError("signup_last_name"), "Wprowadź nazwisko");
    EXPECT_EQ(f.fieldError("signup_email"), "Wprowadź prawidłowy adres email");
    EXPECT_EQ(f.fieldError("signup_password"), "Hasło nie spełnia wszystkich wymagań");
    EXPECT_EQ(f.fieldError("signup_confirm"), "Hasła nie są identyczne");
    f.shot("signup_errors_pl");
}

TEST(SignupScreenTest, WithoutConsentTheButtonIsOffButEnterStillValidates) {
    ScreenFixture f;
    f.open(new SignupScreen);
    f.type("signup_first_name", "Anna");
    f.type("signup_last_name", "Nowak");
    f.type("signup_email", "anna@example.com");
    f.type("signup_password", "Abcdefg!h");
    f.type("signup_confirm", "Abcdefg!h");
    EXPECT_FALSE(f.find<QPushButton>("signup_submit")->isEnabled());
    QTest::keyClick(f.edit("signup_confirm"), Qt::Key_Return);
    pump(10);
    EXPECT_EQ(f.box("signup_error_box"), "You must accept the Privacy Policy and Terms of Use to continue.");
    f.find<QCheckBox>("signup_consent")->setChecked(true);
    EXPECT_FALSE(f.box("signup_error_box")) << "ticking clears the error";
    EXPECT_TRUE(f.find<QPushButton>("signup_submit")->isEnabled());
}

TEST(SignupScreenTest, AFailedSignUpShowsTheProvidersEnglishSentenceAlsoInPolish) {
    ScreenFixture f("pl");
    auto *screen = f.open(new SignupScreen);
    f.type("signup_first_name", "Anna");
    f.type("signup_last_name", "Nowak");
    f.type("signup_email", "anna@example.com");
    f.type("signup_password", "Abcdefg!h");
    f.type("signup_confirm", "Abcdefg!h");
    f.find<QCheckBox>("signup_consent")->setChecked(true);
    runTask(screen->submit()); // no back-end client here
    EXPECT_EQ(screen->errorText(), "An unexpected error occurred. Please try again later.");
    EXPECT_FALSE(screen->isRunning());
    EXPECT_EQ(f.topName(), "SignupScreen");
    // The whole column, below the fold too: the ticked consent box.
    testing_support::saveScreenshot(f.find<QCheckBox>("signup_consent")->parentWidget(), "signup_consent_ticked_pl");
}

TEST(SignupScreenTest, TheFocusedSignUpButtonAnswersEnterAsItDoesSpace) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        ScreenFixture f;
        auto *screen = f.open(new SignupScreen);
        f.type("signup_first_name", "Anna");
        f.type("signup_last_name", "Nowak");
        f.type("signup_email", "anna@example.com");
        f.type("signup_password", "Abcdefg!h");
        f.type("signup_confirm", "Abcdefg!h");
        f.find<QCheckBox>("signup_consent")->setChecked(true);
        auto *button = f.find<QPushButton>("signup_submit");
        button->setFocus(Qt::TabFocusReason);
        pump(10);
        ASSERT_TRUE(button->hasFocus());
        if (key == Qt::Key_Return) {
            for (QWidget *w = button->parentWidget(); w; w = w->parentWidget())
                if (auto *area = qobject_cast<QScrollArea *>(w))
                    area->ensureWidgetVisible(button);
            pump(20);
            f.shot("signup_button_focus_en");
        }
        QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // No back-end client here: a submitted form ends on the client's failure.
        EXPECT_TRUE(waitUntil([&] { return screen->errorText().has_value(); }, 2000)) << key;
        EXPECT_EQ(screen->errorText(), "An unexpected error occurred. Please try again later.") << key;
    }
}

TEST(SignupScreenTest, ConsentLinksOpenTheLegalPagesOfTheLanguage) {
    for (const char *language : {"en", "pl"}) {
        ScreenFixture f(language);
        f.open(new SignupScreen);
        QList<QUrl> opened;
        UrlLauncher::setOpenerForTesting([&](const QUrl &url) {
            opened.append(url);
            return true;
        });
        auto *line = f.find<account_form::ConsentLine>("consent_line");
        line->openLink("privacy");
        line->openLink("terms");
        UrlLauncher::setOpenerForTesting({});
        ASSERT_EQ(opened.size(), 2);
        EXPECT_EQ(opened[0].toString(), LegalUrls::privacyUrl(QLocale(language)));
        EXPECT_EQ(opened[1].toString(), LegalUrls::termsUrl(QLocale(language)));
        EXPECT_EQ(line->accessibleName(), QString(language) == "en"
                                              ? "By continuing, you accept Privacy Policy and Terms of Use"
                                              : "Kontynuując, akceptujesz Privacy Policy i Terms of Use");
    }
}

// ---------------------------------------------------------------------------------------------
// Forgot password

TEST(ForgotPasswordTest, TheEmailStepChecksTheAddress) {
    ScreenFixture f;
    auto *screen = f.open(new ForgotPasswordEmailScreen(QString(), true));
    f.shot("forgot_email_en");
    EXPECT_EQ(f.find<QLabel>("forgot_email_title")->text(), "Change password");
    struct Case {
        const char *typed;
        std::optional<QString> error;
    };
    for (const Case &c : {Case{"", "Enter email address"}, Case{"   ", "Enter a valid email address"},
                          Case{"anna@example", "Enter a valid email address"}}) {
        f.type("forgot_email_field", c.typed);
        runTask(screen->sendCode());
        EXPECT_EQ(f.fieldError("forgot_email_field"), c.error) << c.typed;
    }
    ScreenFixture g("pl");
    g.open(new ForgotPasswordEmailScreen("anna@example.com"));
    EXPECT_EQ(g.edit("forgot_email_field")->text(), "anna@example.com");
    EXPECT_EQ(g.find<QLabel>("forgot_email_title")->text(), "Zapomniałeś hasła?");
    g.shot("forgot_email_pl");
}

TEST(ForgotPasswordTest, DigitsMoveTheFocusAndOnlyDigitsCount) {
    ScreenFixture f;
    auto *screen = f.open(new ForgotPasswordOtpScreen("anna@example.com"));
    f.root->activateWindow();
    QApplication::setActiveWindow(f.root.get());
    pump(20);
    const auto &digits = screen->digitFields();
    EXPECT_TRUE(digits[0]->hasFocus());
    QTest::keyClick(digits[0], Qt::Key_A);
    EXPECT_TRUE(digits[0]->text().isEmpty()) << "a letter changes nothing";
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + i));
        if (i < 5)
            EXPECT_TRUE(digits[i + 1]->hasFocus()) << i;
    }
    EXPECT_FALSE(digits[5]->hasFocus()) << "released after the sixth";
    EXPECT_EQ(screen->currentCode(), "123456");
    f.shot("forgot_otp_en");
    // The keyboard rests on the button: Enter verifies the code (here without a back end).
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return f.box("otp_error").has_value(); }, 3000));
    EXPECT_NE(f.box("otp_error"), "Enter the full verification code");
    ASSERT_TRUE(waitUntil([&] { return digits[0]->hasFocus(); }, 3000)) << "a failed code starts again";
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + i));
    digits[3]->setFocus();
    digits[3]->clear();
    EXPECT_TRUE(digits[2]->hasFocus());
    runTask(screen->verify());
    EXPECT_EQ(f.box("otp_error"), "Enter the full verification code");
    digits[3]->setText("9");
    EXPECT_FALSE(f.box("otp_error")) << "typing clears the message";
}

// A code pasted into the first box fills all six, also with a blank in the middle; Enter then
// verifies it.
TEST(ForgotPasswordTest, APastedCodeFillsAllSixBoxesAndEnterVerifies) {
    for (const char *pasted : {"123456", "123 456"}) {
        SCOPED_TRACE(pasted);
        ScreenFixture f;
        auto *screen = f.open(new ForgotPasswordOtpScreen("anna@example.com"));
        const auto &digits = screen->digitFields();
        digits[0]->setFocus();
        digits[0]->insert(QString::fromLatin1(pasted));
        EXPECT_EQ(screen->currentCode(), "123456");
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(digits[i]->text(), QString::number(i + 1)) << i;
        EXPECT_TRUE(digits[5]->hasFocus());
        QTest::keyClick(digits[5], Qt::Key_Return);
        // Verifying without a back end ends in the screen's own failure text, not in a refusal
        // for an incomplete code.
        ASSERT_TRUE(waitUntil([&] { return f.box("otp_error").has_value(); }, 3000));
        EXPECT_NE(f.box("otp_error"), "Enter the full verification code");
    }
}

TEST(ForgotPasswordTest, TheNewPasswordNeedsAllFourRules) {
    ScreenFixture f("pl");
    auto *screen = f.open(new ForgotPasswordNewPasswordScreen("anna@example.com", "123456"));
    f.type("new_password_field", "Abcdef!h");
    EXPECT_FALSE(screen->rules().minLength);
    EXPECT_TRUE(screen->rules().upperCase && screen->rules().lowerCase && screen->rules().special);
    runTask(screen->save());
    EXPECT_EQ(f.fieldError("new_password_field"), "Hasło nie spełnia wszystkich wymagań");
    f.type("new_password_field", "Abcdefg!h");
    f.type("new_password_confirm", "Abcdefg!x");
    EXPECT_TRUE(screen->rules().all());
    runTask(screen->save());
    EXPECT_EQ(f.fieldError("new_password_confirm"), "Hasła nie są identyczne");
    f.shot("forgot_new_password_pl");
}

// ---------------------------------------------------------------------------------------------
// Recovery link

TEST(ResetPasswordScreenTest, WithoutALinkTokenTheFormRefusesWithTheInvalidLinkText) {
    ScreenFixture f;
    auto *screen = f.open(new ResetPasswordScreen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isChecking(); }));
    EXPECT_EQ(screen->errorText(), "The password reset link is invalid or expired. Request a new link.");
    f.type("reset_password_field", "Abcdefg!h");
    f.type("reset_confirm_field", "Abcdefg!h");
    runTask(screen->changePassword());
    EXPECT_EQ(screen->errorText(), "The password reset link is invalid or expired. Request a new link.");
    EXPECT_FALSE(screen->successText());
    f.shot("reset_password_invalid_en");

    ScreenFixture g("pl");
    auto *polish = g.open(new ResetPasswordScreen);
    ASSERT_TRUE(waitUntil([&] { return !polish->isChecking(); }));
    g.type("reset_password_field", "abc");
    runTask(polish->changePassword());
    EXPECT_EQ(g.fieldError("reset_confirm_field"), "Potwierdź hasło");
    g.shot("reset_password_invalid_pl");
}

// ---------------------------------------------------------------------------------------------
// Login prompts and gates (anonymous: no session anywhere)

TEST(LoginGatesTest, TheGuardShowsThePromptWhoseLogInClosesItFirst) {
    ScreenFixture f;
    auto *screen = f.open(new QWidget, "/somewhere");
    bool done = false;
    markWhenDone(LoginGuards::guardAndOpenLoginPrompt(screen, QStringLiteral("signals")), &done);
    pump(20);
    GateOverlay *overlay = GateOverlay::current(screen);
    ASSERT_NE(overlay, nullptr);
    EXPECT_LE(overlay->content()->width(), 620);
    f.shot("login_prompt_en");
    auto *prompt = qobject_cast<LoginPromptDialog *>(overlay->content());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->consentLine()->accessibleName(), "By continuing, you accept Privacy Policy and Terms of Use");
    prompt->logInButton()->click();
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(f.topName(), "/login");
    f.navigator->pop();
    pump(20);
    EXPECT_EQ(GateOverlay::current(screen), nullptr) << "the prompt closed before the login screen opened";
}

TEST(LoginGatesTest, ATapOutsideClosesThePrompt) {
    ScreenFixture f("pl");
    auto *screen = f.open(new QWidget, "/somewhere");
    bool done = false;
    markWhenDone(showLoginPrompt(screen, QStringLiteral("x")), &done);
    pump(20);
    f.shot("login_prompt_pl");
    QTest::mouseClick(GateOverlay::current(screen), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

// Escape closes the prompt over a pushed screen, and only the prompt.
TEST(LoginGatesTest, EscapeClosesThePromptButNotTheScreenBelow) {
    ScreenFixture f;
    auto *screen = f.open(new QWidget, "/somewhere");
    const int depth = f.navigator->depth();
    bool done = false;
    markWhenDone(showLoginPrompt(screen, QStringLiteral("x")), &done);
    pump(20);
    ASSERT_NE(GateOverlay::current(screen), nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : GateOverlay::current(screen),
                    Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(f.navigator->depth(), depth);
    EXPECT_EQ(f.navigator->currentRoute()->name, "/somewhere");
}

TEST(LoginGatesTest, AnAnonymousUserGetsTheSheetForPublicAnalysesAndThePromptOtherwise) {
    ScreenFixture f;
    auto *screen = f.open(new QWidget, "/analyses");
    std::optional<bool> answer;
    storeWhenDone(guardAnalysisAccess(screen, QStringLiteral("public")), &answer);
    pump(20);
    auto *sheet = qobject_cast<LoginFirstSheet *>(GateOverlay::current(screen)->content());
    ASSERT_NE(sheet, nullptr);
    f.shot("login_first_sheet_en");
    sheet->logInButton()->click();
    pump(20);
    EXPECT_EQ(f.topName(), "/login");
    EXPECT_NE(GateOverlay::current(screen), nullptr) << "the sheet stays open below the login screen";
    EXPECT_FALSE(answer);
    f.navigator->pop();
    pump(20);
    sheet->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);

    answer.reset();
    storeWhenDone(guardAnalysisAccess(screen, QStringLiteral("premium")), &answer);
    pump(20);
    ASSERT_NE(qobject_cast<LoginPromptDialog *>(GateOverlay::current(screen)->content()), nullptr);
    GateOverlay::current(screen)->close();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST(LoginGatesTest, TheGateLogsInOrLeavesOnlyTheMainScreen) {
    AppPathsOverride noAssets;
    ScreenFixture f;
    auto *gate = f.open(new LoginGateScreen);
    EXPECT_TRUE(account_form::isLogoPlaceholder(gate->scaffold()->logo())) << "a missing logo gets the placeholder";
    f.shot("login_gate_en");
    gate->scaffold()->primaryButton()->click();
    pump(20);
    EXPECT_EQ(f.topName(), "/login");
    f.navigator->pop();
    pump(20);
    gate->scaffold()->secondaryButton()->click();
    pump(20);
    EXPECT_EQ(f.navigator->depth(), 1);
    EXPECT_EQ(f.topName(), "/main");
    ScreenFixture g("pl");
    auto *polish = g.open(new LoginGateScreen);
    EXPECT_EQ(polish->scaffold()->secondaryButton()->text(), "Anuluj");
    g.shot("login_gate_pl");
}

// ---------------------------------------------------------------------------------------------
// Legal disclaimer

TEST(LegalDisclaimerTest, UnlocksOnlyAfterScrollingToTheEnd) {
    ScreenFixture f("pl", QSize(420, 760));
    auto *screen = f.open(new LegalDisclaimerScreen, "/legalWarning");
    pump(50);
    QScrollBar *bar = screen->warningText()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "a narrow window has to scroll";
    auto *accept = f.find<QPushButton>("legal_accept");
    EXPECT_FALSE(accept->isEnabled());
    EXPECT_EQ(accept->text(), "Przeczytaj cały tekst");
    f.shot("legal_disclaimer_pl");
    bar->setValue(bar->maximum() - 1);
    EXPECT_FALSE(screen->isReadToEnd());
    bar->setValue(bar->maximum());
    EXPECT_TRUE(screen->isReadToEnd());
    bar->setValue(0);
    EXPECT_TRUE(accept->isEnabled()) << "scrolling back keeps it unlocked";
    EXPECT_TRUE(accept->text().endsWith("Akceptuję i przechodzę dalej"));
    f.shot("legal_disclaimer_read_pl");
    runTask(screen->accept());
    pump(20);
    EXPECT_EQ(f.topName(), "SignalsScreen");
    EXPECT_EQ(f.navigator->depth(), 2) << "the warning's route was replaced";

    auto *again = f.open(new LegalDisclaimerScreen, "/legalWarning");
    EXPECT_FALSE(again->isReadToEnd()) << "nothing is remembered";
}

TEST(LegalDisclaimerTest, AWarningThatFitsCountsAsRead) {
    ScreenFixture f("en", QSize(1400, 1000));
    auto *screen = f.open(new LegalDisclaimerScreen);
    ASSERT_TRUE(waitUntil([&] { return screen->isReadToEnd(); }, 2000));
    EXPECT_TRUE(f.find<QPushButton>("legal_accept")->isEnabled());
    f.shot("legal_disclaimer_wide_en");
}
