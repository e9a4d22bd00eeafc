// The profile gate offscreen: the same page for everybody in both languages, a 520-pixel column
// centred on a wide window, and the two ways on, each telling where the member started.
#include "screens/profile_gate_screen.h"
#include "toolkit/navigator.h"

#include "test_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::LogCapture;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class ProfileGateTest : public ::testing::Test {
protected:
    void TearDown() override {
        root.reset();
        QLocale::setDefault(QLocale(QLocale::English));
    }

    ProfileGateScreen *open(const char *language, QSize size = {1400, 900}) {
        root.reset();
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        for (const char *route : {"/login", "/signup"})
            navigator->addRoute(route, [route](const QVariant &) { return new QLabel(route); });
        navigator->push(new QLabel("main"), "/main");
        auto *gate = new ProfileGateScreen;
        navigator->push(gate, "/profile-gate");
        root->show();
        pump(30);
        return gate;
    }
    QStringList features() const {
        QStringList names;
        for (int i = 0; i < 6; ++i)
            names.append(root->findChild<QWidget *>(QStringLiteral("profile_gate_feature_%1").arg(i))
                             ->findChild<QLabel *>("profile_gate_feature_name")
                             ->text());
        return names;
    }
    QString text(const char *name) const { return root->findChild<QLabel *>(name)->text(); }
    QString top() const { return navigator->currentRoute()->name; }

    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
};

} // namespace

TEST_F(ProfileGateTest, TheSamePageInBothLanguages) {
    ProfileGateScreen *gate = open("en");
    EXPECT_EQ(text("profile_gate_title"), "Unlock full access");
    EXPECT_EQ(text("profile_gate_section_caption"), "After logging in");
    EXPECT_EQ(features(), QStringList({"Basic trading course", "Knowledge check quizzes", "Macroeconomic calendar",
                                       "Position size calculator", "Trading Journal", "Fear & Greed Index"}));
    EXPECT_EQ(gate->loginButton()->text(), "Log in");
    EXPECT_EQ(text("profile_gate_signup_question") + text("profile_gate_signup_action"),
              "Don't have an account? Sign up");
    saveScreenshot(root.get(), "profile_gate_en");

    gate = open("pl");
    EXPECT_EQ(text("profile_gate_title"), "Odblokuj pełen dostęp");
    EXPECT_EQ(features(),
              QStringList({"Kurs podstawowy tradingu", "Quizy sprawdzające wiedzę", "Kalendarz makroekonomiczny",
                           "Kalkulator wielkości pozycji", "Trading Journal", "Fear & Greed Index"}));
    EXPECT_EQ(gate->loginButton()->text(), "Zaloguj się");
    EXPECT_EQ(text("profile_gate_signup_question") + text("profile_gate_signup_action"),
              "Nie masz konta? Zarejestruj się");
    saveScreenshot(root.get(), "profile_gate_pl");

    // A language change while it shows.
    root->setLocale(QLocale("en"));
    EXPECT_EQ(text("profile_gate_subtitle"), "Log in and develop your trading skills");
}

TEST_F(ProfileGateTest, OnAWideWindowTheColumnAndTheActionsStayNarrowAndCentred) {
    ProfileGateScreen *gate = open("en", {1600, 900});
    for (const char *name : {"profile_gate_content", "profile_gate_actions", "profile_gate_top_bar"}) {
        auto *part = root->findChild<QWidget *>(name);
        ASSERT_TRUE(part) << name;
        EXPECT_EQ(part->width(), ProfileGateScreen::maxContentWidth) << name;
        EXPECT_NEAR(part->mapTo(root.get(), QPoint(0, 0)).x(), (root->width() - part->width()) / 2, 2) << name;
    }
    EXPECT_GE(gate->loginButton()->mapTo(root.get(), QPoint(0, 0)).y(),
              root->findChild<QWidget *>("profile_gate_divider")->mapTo(root.get(), QPoint(0, 0)).y())
        << "the actions sit below the line";
}

TEST_F(ProfileGateTest, BothWaysOnTellTheyStartedAtTheGateAndOpenOverIt) {
    ProfileGateScreen *gate = open("en");
    LogCapture log;
    QTest::mouseClick(gate->loginButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return top() == "/login"; }));
    EXPECT_TRUE(log.contains("[AUTH_NAVIGATOR] Opening login - source: profile_gate, isIPad: false"));
    navigator->pop();
    pump(20);

    QTest::mouseClick(gate->signUpLine(), Qt::LeftButton, {}, gate->signUpLine()->rect().center());
    ASSERT_TRUE(waitUntil([&] { return top() == "/signup"; }));
    EXPECT_TRUE(log.contains("[AUTH_NAVIGATOR] Opening register - source: profile_gate, isIPad: false"));
    navigator->pop();
    pump(20);
    EXPECT_EQ(top(), "/profile-gate") << "the gate does not close itself";

    QTest::mouseClick(gate->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return top() == "/main"; }));
}
