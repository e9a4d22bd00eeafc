#include "shell_fixture.h"

#include "features/analyses/trader_analysis.h"
#include "services/cache_service.h"

#include "features/onboarding/onboarding_intro_screen.h"
#include "toolkit/guided_tour.h"
#include "widgets/tutorial_dialog.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPushButton>

using namespace shell_test;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

class OnboardingTest : public ShellFixture {
protected:
    OnboardingIntroScreen *intro() const {
        const RouteInfo *top = navigator->currentRoute();
        return top ? qobject_cast<OnboardingIntroScreen *>(top->page.data()) : nullptr;
    }
    QWidget *tabIntro() const {
        for (QWidget *w : root->findChildren<QWidget *>("onboarding_tab_intro"))
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QWidget *completionDialog() const {
        for (QWidget *d : root->findChildren<QWidget *>("onboarding_completion_dialog"))
            if (d->isVisible())
                return d;
        return nullptr;
    }
    void tap(QWidget *w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        pump(10);
    }
    // Slides to the end and starts the tour.
    void acceptIntro() {
        ASSERT_TRUE(waitUntil([&] { return intro() != nullptr; }, 3000));
        OnboardingIntroScreen *screen = intro();
        for (int page = 1; page < OnboardingIntroScreen::slideCount; ++page) {
            screen->mainButton()->click();
            ASSERT_TRUE(waitUntil([&] { return screen->currentPage() == page; }, 2000));
        }
        screen->mainButton()->click();
    }
    static bool completed() {
        return Preferences::instance().getBool(OnboardingCoachService::completedKey).value_or(false);
    }
};

} // namespace

TEST_F(OnboardingTest, FirstLaunchOffersTheSlidesAndSkippingMarksTheOnboardingDone) {
    QElapsedTimer sinceOpen;
    sinceOpen.start();
    DesktopShell *shell = openMain()->shell();
    pump(300);
    // Only while less than the delay has passed can the slides' absence be asked (a loaded machine may take longer).
    if (sinceOpen.elapsed() < 700)
        EXPECT_EQ(intro(), nullptr) << "the slides wait 800 ms after the shell's first frame";
    ASSERT_TRUE(waitUntil([&] { return intro() != nullptr; }, 3000));
    EXPECT_EQ(intro()->skipButton()->text(), "Skip");
    EXPECT_EQ(intro()->mainButton()->text(), "Next");
    intro()->skipButton()->click();
    ASSERT_TRUE(waitUntil([&] { return completed(); }, 2000));
    pump(1200);
    EXPECT_EQ(tabIntro(), nullptr) << "no tour after a skip";
    EXPECT_FALSE(Preferences::instance().contains(TutorialDialog::dismissedKey));
    EXPECT_EQ(shell->selectedIndex(), 0);
}

TEST_F(OnboardingTest, TheSlidesEndWithAGreenStartButtonAndTheirBackActionCountsAsDeclining) {
    openMain();
    ASSERT_TRUE(waitUntil([&] { return intro() != nullptr; }, 3000));
    OnboardingIntroScreen *screen = intro();
    saveScreenshot(root.get(), "onboarding_slide_1");
    for (int page = 1; page < 4; ++page) {
        screen->mainButton()->click();
        ASSERT_TRUE(waitUntil([&] { return screen->currentPage() == page; }, 2000));
    }
    EXPECT_EQ(screen->mainButton()->text(), "Let's go!");
    const QImage button = screen->mainButton()->grab().toImage();
    EXPECT_EQ(button.pixelColor(24, button.height() / 2).rgb(), QColor(0x00, 0xD4, 0x6E).rgb()) << "green";
    saveScreenshot(root.get(), "onboarding_slide_4");
    screen->animateToPage(2);
    ASSERT_TRUE(waitUntil([&] { return screen->currentPage() == 2; }, 2000));
    EXPECT_EQ(screen->mainButton()->text(), "Next");

    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return completed(); }, 2000));
    EXPECT_EQ(intro(), nullptr);
}

TEST_F(OnboardingTest, ALowWindowShowsTheCompactSlides) {
    root->resize(900, 620);
    navigator->resize(root->size());
    openMain();
    ASSERT_TRUE(waitUntil([&] { return intro() != nullptr; }, 3000));
    EXPECT_TRUE(intro()->isCompact());
    saveScreenshot(root.get(), "onboarding_slide_compact");
}

TEST_F(OnboardingTest, TheTourIntroducesTheDashboardHighlightsItsPanelsAndSkipEndsIt) {
    DesktopShell *shell = openMain()->shell();
    acceptIntro();
    ASSERT_TRUE(waitUntil([&] { return tabIntro() != nullptr; }, 4000));
    EXPECT_EQ(shell->selectedIndex(), 0);
    pump(350);
    saveScreenshot(root.get(), "tour_tab_intro");
    tap(tabIntro());

    ASSERT_TRUE(waitUntil([&] { return guided_tour::currentOverlay(root.get()) != nullptr; }, 3000));
    guided_tour::Overlay *overlay = guided_tour::currentOverlay(root.get());
    auto *title = overlay->card()->findChild<QLabel *>("onboarding_target_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Macro Calendar");
    QWidget *calendar = root->findChild<QWidget *>("ob_desktop_calendar");
    EXPECT_TRUE(overlay->holeRect().contains(guided_tour::windowRect(calendar))) << "the lit hole frames the panel";
    EXPECT_GT(overlay->card()->y(), overlay->holeRect().bottom()) << "room below: the card goes under the panel";
    pump(300);
    saveScreenshot(root.get(), "tour_highlight");

    tap(overlay); // next highlight
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *o = guided_tour::currentOverlay(root.get());
            return o && o != overlay &&
                   o->card()->findChild<QLabel *>("onboarding_target_title")->text() == "Fear & Greed";
        },
        3000));
    guided_tour::currentOverlay(root.get())->skipButton()->click();
    ASSERT_TRUE(waitUntil([&] { return completed(); }, 3000));
    ASSERT_TRUE(
        waitUntil([&] { return Preferences::instance().getBool(TutorialDialog::dismissedKey).value_or(false); }, 2000));
    pump(500);
    EXPECT_EQ(tabIntro(), nullptr);
    EXPECT_EQ(guided_tour::currentOverlay(root.get()), nullptr);
    EXPECT_EQ(completionDialog(), nullptr) << "a skipped tour ends without its dialog";
    EXPECT_EQ(shell->selectedIndex(), 0);
}

// The keyboard drives the tour: Right or Down moves on, Escape leaves it.
TEST_F(OnboardingTest, TheTourAnswersTheArrowKeysAndEscape) {
    openMain();
    acceptIntro();
    ASSERT_TRUE(waitUntil([&] { return tabIntro() != nullptr; }, 4000));
    pump(350); // the card has faded in
    QTest::keyClick(tabIntro(), Qt::Key_Right);
    ASSERT_TRUE(waitUntil([&] { return guided_tour::currentOverlay(root.get()) != nullptr; }, 3000));
    guided_tour::Overlay *first = guided_tour::currentOverlay(root.get());
    EXPECT_EQ(first->card()->findChild<QLabel *>("onboarding_target_title")->text(), "Macro Calendar");
    QTest::keyClick(first, Qt::Key_Down);
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *o = guided_tour::currentOverlay(root.get());
            return o && o != first &&
                   o->card()->findChild<QLabel *>("onboarding_target_title")->text() == "Fear & Greed";
        },
        3000));
    QTest::keyClick(guided_tour::currentOverlay(root.get()), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return completed(); }, 3000));
    pump(500);
    EXPECT_EQ(guided_tour::currentOverlay(root.get()), nullptr);
    EXPECT_EQ(completionDialog(), nullptr) << "Escape skips: no completion card";
}

// The slides start on their main button: the arrows turn them, Enter and Space press the focused
// button, Tab leads to "Skip" only after it; the tour's cards keep the focus on Tab.
TEST_F(OnboardingTest, TheSlidesAndTheTourAnswerTheKeyboardFromTheMainButton) {
    openMain();
    ASSERT_TRUE(waitUntil([&] { return intro() != nullptr; }, 3000));
    OnboardingIntroScreen *screen = intro();
    const auto focused = [&] {
        return root->focusWidget();
    };
    ASSERT_TRUE(waitUntil([&] { return focused() == screen->mainButton(); }, 1000))
        << "focus on " << (focused() ? focused()->objectName().toStdString() : "nothing");
    struct Step {
        Qt::Key key;
        int page;
    };
    for (const Step &step : {Step{Qt::Key_Right, 1}, Step{Qt::Key_Return, 2}, Step{Qt::Key_Left, 1},
                             Step{Qt::Key_Enter, 2}, Step{Qt::Key_Space, 3}, Step{Qt::Key_Right, 3}}) {
        QTest::keyClick(focused(), step.key);
        ASSERT_TRUE(waitUntil([&] { return screen->currentPage() == step.page; }, 2000)) << step.key;
        pump(20);
        EXPECT_EQ(focused(), screen->mainButton()) << step.key;
    }
    saveScreenshot(root.get(), "onboarding_focus_main_button");
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), screen->skipButton());
    saveScreenshot(root.get(), "onboarding_focus_skip");
    QTest::keyClick(focused(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), screen->mainButton());
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_FALSE(completed());

    ASSERT_TRUE(waitUntil([&] { return tabIntro() != nullptr; }, 4000)) << "Enter on the last slide starts the tour";
    pump(350);
    QTest::keyClick(tabIntro(), Qt::Key_Tab);
    EXPECT_EQ(focused(), tabIntro()) << "Tab stays on the card";
    QTest::keyClick(tabIntro(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return guided_tour::currentOverlay(root.get()) != nullptr; }, 3000));
    guided_tour::Overlay *overlay = guided_tour::currentOverlay(root.get());
    QTest::keyClick(overlay, Qt::Key_Tab);
    EXPECT_EQ(focused(), overlay) << "Tab never lands on the skip control unseen";
    QTest::keyClick(overlay, Qt::Key_Space);
    EXPECT_FALSE(completed()) << "Space moves on, it does not skip";
    ASSERT_TRUE(waitUntil(
        [&] {
            auto *o = guided_tour::currentOverlay(root.get());
            return o && o != overlay;
        },
        3000));
    QTest::keyClick(guided_tour::currentOverlay(root.get()), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return completed(); }, 3000));
}

// The tour in a Polish app: its "tap to continue" hint speaks Polish.
TEST_F(OnboardingTest, ThePolishTourSpeaksPolish) {
    root->setLocale(QLocale(QLocale::Polish));
    openMain();
    acceptIntro();
    ASSERT_TRUE(waitUntil([&] { return tabIntro() != nullptr; }, 4000));
    auto *hint = tabIntro()->findChild<QLabel *>("onboarding_tab_intro_hint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->text().contains("Dotknij aby kontynuować")) << hint->text().toStdString();
    pump(350);
    saveScreenshot(root.get(), "tour_tab_intro_pl");
    QTest::keyClick(tabIntro(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return completed(); }, 3000));
}

TEST_F(OnboardingTest, ACompleteTourVisitsFourViewsInOrderAndEndsWithTheCompletionDialog) {
    LogCapture log;
    // The tour points at the newest article; with no back end the list shows its cached first page.
    CacheService::cacheTraderAnalyses(
        "all_all_en", {TraderAnalysis::fromJson({{"id", "a1"}, {"title", "Złoto"}, {"title_en", "Gold"}}).toJson()});
    DesktopShell *shell = openMain()->shell();
    acceptIntro();
    QList<int> visited;
    int highlights = 0;
    QPointer<guided_tour::Overlay> lastCounted;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (visited.isEmpty() || visited.last() != shell->selectedIndex())
                visited.append(shell->selectedIndex());
            if (QWidget *card = tabIntro()) {
                tap(card);
                return false;
            }
            if (auto *overlay = guided_tour::currentOverlay(root.get())) {
                // a slow machine can still show a finished highlight on the next poll
                if (overlay != lastCounted) {
                    ++highlights;
                    lastCounted = overlay;
                }
                overlay->finish();
                pump(250);
                return false;
            }
            return completionDialog() != nullptr;
        },
        // the tour's own pauses add up to about ten seconds; a loaded machine stretches its animations
        120000));
    EXPECT_EQ(visited, (QList<int>{0, 2, 3, 4}));
    EXPECT_EQ(highlights, 13);
    EXPECT_TRUE(completed());
    EXPECT_TRUE(log.contains("[ONBOARDING] ═══ _runTab(2) \"Blog\" ═══"));
    EXPECT_TRUE(log.contains("[ONBOARDING] _showForTab completed for tab 4"));
    // The card is part of the main window, so it goes wherever the window goes.
    EXPECT_FALSE(completionDialog()->isWindow());
    EXPECT_EQ(completionDialog()->window(), root.get());
    EXPECT_EQ(completionDialog()->geometry(), root->rect());
    saveScreenshot(root.get(), "tour_completion");
    EXPECT_TRUE(OnboardingCoachService::isRunning()) << "a meeting pop-up waits for the completion card too";
    completionDialog()->findChild<QPushButton *>("onboarding_completion_button")->click();
    EXPECT_TRUE(waitUntil([&] { return !OnboardingCoachService::isRunning(); }, 1000));
    EXPECT_TRUE(waitUntil([&] { return shell->selectedIndex() == 0; }, 1000));
    EXPECT_TRUE(
        waitUntil([&] { return Preferences::instance().getBool(TutorialDialog::dismissedKey).value_or(false); }, 2000));
}

TEST_F(OnboardingTest, RestartShowsTheSlidesAgainAfterACompletedOnboarding) {
    markOnboardingDone();
    DesktopShell *shell = openMain(3)->shell();
    pump(1200);
    EXPECT_EQ(intro(), nullptr) << "completed before: not offered by itself";
    bool restarted = false;
    auto body = [&]() -> QCoro::Task<> {
        co_await MainNavIntent::restartOnboarding();
        restarted = true;
    };
    auto restart = body();
    EXPECT_FALSE(completed()) << "the restart removes the mark first";
    EXPECT_EQ(shell->selectedIndex(), 0);
    ASSERT_TRUE(waitUntil([&] { return intro() != nullptr; }, 2000));
    intro()->skipButton()->click();
    ASSERT_TRUE(waitUntil([&] { return restarted; }, 2000));
    EXPECT_TRUE(completed());
}
