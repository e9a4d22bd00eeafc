// The video-course screens over a scripted course-content service on 127.0.0.1, without a web
// view (a stand-in player or none): the detail screen's views, moves and the progress they write,
// the notes, the launcher's keys and the course list. Screenshots go to the build's screenshot
// folder.

#include "course_fake.h"

#include "core/detached.h"
#include "core/preferences.h"
#include "l10n/s.h"
#include "providers/auth_provider.h"
#include "screens/course_detail_screen.h"
#include "screens/course_list_screen.h"
#include "services/course_content_client.h"
#include "services/course_progress_service.h"
#include "services/education_launcher.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "widgets/clamped_label.h"
#include "widgets/course_card_widget.h"
#include "widgets/course_video_player.h"
#include "widgets/edu_shared_widgets.h"

#include "test_support.h"

#include <QLabel>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace course_testing;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using View = CourseDetailScreen::View;

// Qt's own setter of the application's shared OpenGL context (a private header of QtGui).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

const QString kMember = QStringLiteral("mem_77");

// Each test gets a fresh store, a scripted service holding both courses, and a shown window with a
// navigator, signed out at first. Sign-in, stored progress and service answers are set before
// open(), because the screen reads them while it loads.
class CourseScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The client's cache outlasts a single test. Without this, a course fetched by an earlier
        // test could be shown without asking this test's service.
        CourseContentClient::clearCacheForTesting();
        CourseDetailScreen::noteSaveDelayMs = 60;
        // The factory notes each page it is asked for, even when it then returns null, so
        // playerPages counts attempts and not players made. A null return is how the screen learns
        // that no web view can be had. The lambda holds this fixture, so TearDown has to remove
        // it.
        course_video_player::setFactoryForTesting([this](const QUrl &page, QWidget *parent) -> QWidget * {
            playerPages.append(page);
            if (!playerAvailable)
                return nullptr;
            auto *player = new QLabel(QStringLiteral("▶"), parent);
            player->setObjectName(QStringLiteral("stand_in_player"));
            player->setAlignment(Qt::AlignCenter);
            player->setStyleSheet(QStringLiteral("background: #202a38; color: white; font-size: 48px;"));
            return player;
        });
        service.collections[kBasic] = numbered(13);
        service.collections[kBootcamp] = numbered(16);
        root = std::make_unique<QWidget>();
        root->resize(1440, 900);
        // The screens take their language from the window's locale, and most expected texts below
        // are Polish. A test that wants another language changes it before opening a screen.
        root->setLocale(QLocale(QLocale::Polish));
        // The scope is owned by the window but only points at auth, which therefore has to outlive
        // the window. TearDown deletes the window while auth still exists.
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("root"); });
        // A bare label is enough here, as the launcher test checks only the name of the route it
        // lands on.
        navigator->addRoute("/profile-gate", [](const QVariant &) { return new QLabel("gate"); });
        navigator->pushNamed("/");
        // The window has to be shown: isVisible() on a child is true only when all its ancestors
        // are visible too.
        root->show();
        pump(10);
    }
    // The window goes first, while the service, the preferences and the auth state used by its
    // screens still exist. The factory, the delay and the cache are shared by the whole process,
    // so they are put back for the tests that follow.
    void TearDown() override {
        root.reset();
        pump(10);
        course_video_player::setFactoryForTesting({});
        CourseDetailScreen::noteSaveDelayMs = 1000;
        CourseContentClient::clearCacheForTesting();
    }

    // The member id travels in the user metadata under "member_id", and that value, not the user
    // id "user-1", is what the screen uses as its own userId() and in the progress keys.
    void signIn(const QString &member = kMember) {
        supabase::Session session;
        session.accessToken = "access";
        session.refreshToken = "refresh";
        session.user.id = "user-1";
        session.user.userMetadata = QJsonObject{{"member_id", member}};
        auth.setSessionForTesting(session);
    }

    // Waits for the pushed route to close. The result is stored before the flag is set, so a test
    // that has seen closed can read result at once. The task is taken by value and so lives in the
    // coroutine's frame until it ends.
    QCoro::Task<> capture(QCoro::Task<QVariant> closing) {
        result = co_await closing;
        closed = true;
    }

    // Pushes the screen and starts waiting for its closing result in one step. With settle it
    // returns once the view is no longer Loading, which may also mean Error or Empty, so callers
    // check for the view they need. Pass false to watch the loading itself.
    CourseDetailScreen *open(const CourseDetailScreen::Arguments &arguments, bool settle = true) {
        auto *screen = new CourseDetailScreen(arguments);
        runDetached(capture(navigator->push(screen, "/course-detail")));
        if (settle) {
            EXPECT_TRUE(waitUntil([screen] { return screen->view() != View::Loading; }));
        }
        pump(20);
        return screen;
    }
    CourseDetailScreen *openBasic() { return open({"Kurs Podstawowy", kBasic}); }

    // Null when the page on top is not a course detail screen. The launcher test uses this to tell
    // a course from the list and the gate.
    CourseDetailScreen *top() const {
        return qobject_cast<CourseDetailScreen *>(navigator->currentRoute()->page.data());
    }
    static void click(QWidget *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        pump(10);
    }

    testing_support::TemporaryPreferences prefs;
    FakeCourseService service;
    // Built from the service above it, so these two members must keep their order.
    CourseEnvironment env{CourseEnvironment::forService(service)};
    ShortTiming timing;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    // Off by default, so a test sees the video error card unless it turns this on before opening
    // the screen.
    bool playerAvailable = false;
    QList<QUrl> playerPages;
    // Stays an invalid QVariant until a screen closes, and also afterwards when the screen closes
    // without an answer. Check closed first to tell the two apart.
    QVariant result;
    bool closed = false;
};

} // namespace

TEST_F(CourseScreenTest, OpensAtTheFirstEpisodeWithTheVideoErrorCardWhenNoWebViewCanBeMade) {
    signIn();
    CourseDetailScreen *screen = openBasic();
    ASSERT_EQ(screen->view(), View::Main);
    EXPECT_EQ(screen->userId(), kMember);
    EXPECT_EQ(screen->currentIndex(), 0);
    EXPECT_EQ(screen->counterLabel()->text(), "1/13");
    EXPECT_EQ(screen->progressHeader()->subtitleLabel()->text(), "Odcinek 1 / 13");
    // Episode 1 of 13 is 7.69 percent, shown rounded as 8.
    EXPECT_EQ(screen->progressHeader()->percent(), 8);
    EXPECT_FALSE(screen->progressHeader()->isCompleted());
    EXPECT_TRUE(screen->hasVideoError());
    // Exactly one page was asked for: the screen does not try again by itself when no player can
    // be made.
    EXPECT_EQ(playerPages, QList<QUrl>({QUrl(service.base() + "/video/vid_1")}));
    EXPECT_FALSE(screen->backButton()->hasAction());
    EXPECT_TRUE(screen->nextButton()->hasAction());
    // The description loses its tags and stays plain text.
    EXPECT_EQ(screen->descriptionLabel()->fullText(), "Opis odcinka 1.");
    EXPECT_EQ(screen->descriptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(screen->episodeTitleLabel()->fullText(), "Lekcja 1: podstawy");
    saveScreenshot(root.get(), "course_detail_episode1_video_error");
}

TEST_F(CourseScreenTest, ShowsThePlayerAndANoteInEnglish) {
    signIn();
    playerAvailable = true;
    // Set before the screen is opened, so its texts are built in English from the start.
    root->setLocale(QLocale(QLocale::English));
    CourseDetailScreen *screen = openBasic();
    EXPECT_FALSE(screen->hasVideoError());
    ASSERT_TRUE(screen->player());
    EXPECT_TRUE(screen->player()->isVisible());
    EXPECT_EQ(screen->progressHeader()->subtitleLabel()->text(), "Episode 1 / 13");
    screen->noteField()->insertPlainText("Stop loss zawsze przed wejściem.\nRyzyko 1 % na transakcję.");
    pump(10);
    saveScreenshot(root.get(), "course_detail_player_note_en");
}

TEST_F(CourseScreenTest, NextMarksTheEpisodeThenMovesThenWritesTheSummaryAndBackMarksNothing) {
    signIn();
    // Opens the screen at the third episode, so that both Next and Back have somewhere to go.
    CourseProgressService::setLastIndex(kMember, kBasic, 2);
    CourseDetailScreen *screen = openBasic();
    ASSERT_EQ(screen->currentIndex(), 2);
    const QString record = CourseProgressService::_key(kMember, kBasic, {});
    QStringList writes;
    // The observer runs after each write and reads the new value back, which gives both the order
    // and the content of the writes. The member's record is text while the summary values are
    // numbers, hence the two ways of reading. A missing number would show up as -99, which is no
    // index or count.
    CourseProgressService::setWriteObserverForTesting([&](const QString &key) {
        writes.append(key + " = " +
                      (key == record ? Preferences::instance().getString(key).value_or("")
                                     : QString::number(Preferences::instance().getInt(key).value_or(-99))));
    });
    click(screen->nextButton());
    // Next from index 2 makes four writes: the episode being left is marked while lastIndex is
    // still 2, then lastIndex becomes 3, then the course summary gets its index and its count.
    EXPECT_EQ(
        writes,
        QStringList({record + R"( = {"lastIndex":2,"completed":[2]})", record + R"( = {"lastIndex":3,"completed":[2]})",
                     "course:" + kBasic + ":last_index = 3", "course:" + kBasic + ":episodes_count = 13"}));
    EXPECT_EQ(screen->currentIndex(), 3);
    writes.clear();
    click(screen->backButton());
    // Back makes three writes and no mark: lastIndex returns to 2 and the completed list stays
    // [2], without the 3 that was just left.
    EXPECT_EQ(writes,
              QStringList({record + R"( = {"lastIndex":2,"completed":[2]})", "course:" + kBasic + ":last_index = 2",
                           "course:" + kBasic + ":episodes_count = 13"}));
    // The observer refers to local variables of this test, so it is removed before they go out of
    // scope.
    CourseProgressService::setWriteObserverForTesting({});
    screen->leave();
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    // True tells the opener that the user moved between episodes, even though Back ended on the
    // episode the screen started from.
    EXPECT_EQ(result, QVariant(true));
}

TEST_F(CourseScreenTest, ClosingWithoutAMoveGivesFalseAndAGuestIsStoredAsGuest) {
    CourseDetailScreen *screen = openBasic();
    EXPECT_EQ(screen->userId(), "guest");
    // Escape closes the screen with a result just as leave() does. No move was made, so the answer
    // is false, which is still a valid value.
    QTest::keyClick(screen, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    EXPECT_EQ(result, QVariant(false));
}

TEST_F(CourseScreenTest, AStoredIndexBeyondTheListOpensTheFirstEpisode) {
    signIn();
    // Thirteen episodes have the indexes 0 to 12. An index of 15 is not pulled back to the last
    // one but dropped in favour of 0.
    CourseProgressService::setLastIndex(kMember, kBasic, 15);
    EXPECT_EQ(openBasic()->currentIndex(), 0);
}

TEST_F(CourseScreenTest, TheLastEpisodeIsCompleteWithNextDisabled) {
    signIn();
    // Only the index is stored and no episode is marked. The header still shows 100 percent and
    // the chip, because it counts from the position, 13 of 13, and not from the completed list.
    CourseProgressService::setLastIndex(kMember, kBasic, 12);
    playerAvailable = true;
    CourseDetailScreen *screen = openBasic();
    ASSERT_EQ(screen->currentIndex(), 12);
    EXPECT_EQ(screen->progressHeader()->percent(), 100);
    EXPECT_TRUE(screen->progressHeader()->isCompleted());
    EXPECT_TRUE(screen->progressHeader()->completedChip()->isVisible());
    EXPECT_FALSE(screen->nextButton()->hasAction());
    EXPECT_TRUE(screen->backButton()->hasAction());
    // A click on the disabled button must not run past the end of the list.
    click(screen->nextButton());
    EXPECT_EQ(screen->currentIndex(), 12);
    saveScreenshot(root.get(), "course_detail_episode13_complete");
}

TEST_F(CourseScreenTest, ANoteIsSavedAfterTheWaitUnderItsOwnEpisode) {
    signIn();
    CourseDetailScreen *screen = openBasic();
    // The key counts episodes from 1, so the first one, at index 0, is "ep1".
    const QString first = "note_" + kBasic + "_ep1";
    ASSERT_EQ(screen->_getNoteKey(), first);
    QTest::keyClicks(screen->noteField(), "wsparcie");
    // Nothing is stored right after typing, because the save waits for noteSaveDelayMs, set to 60
    // ms in SetUp.
    EXPECT_FALSE(Preferences::instance().contains(first));
    ASSERT_TRUE(waitUntil([&] { return Preferences::instance().contains(first); }));
    EXPECT_EQ(Preferences::instance().getString(first), "wsparcie");

    // Typed just before a move: kept for its own episode, the next episode's note untouched.
    Preferences::instance().setString("note_" + kBasic + "_ep2", "druga");
    screen->noteField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(screen->noteField(), " i opor");
    click(screen->nextButton());
    // The click waits only about 10 ms, less than the save delay, so it is the move itself that
    // stored the pending text, under the key of the episode being left.
    EXPECT_EQ(Preferences::instance().getString(first), "wsparcie i opor");
    EXPECT_EQ(screen->noteField()->toPlainText(), "druga");
    // Longer than the 60 ms delay. A save still pending from the first episode would have run by
    // now and could have overwritten "druga".
    pump(150);
    EXPECT_EQ(Preferences::instance().getString("note_" + kBasic + "_ep2"), "druga");

    // Typed just before leaving: kept too.
    screen->noteField()->moveCursor(QTextCursor::End);
    QTest::keyClicks(screen->noteField(), "!");
    screen->leave();
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    // Leaving stores the pending text at once, as a move does, so the "!" is not lost with the
    // screen.
    EXPECT_EQ(Preferences::instance().getString("note_" + kBasic + "_ep2"), "druga!");
}

TEST_F(CourseScreenTest, ViewsFollowLoadingErrorsAndTheList) {
    signIn();
    // Loading, then the error view after the third attempt.
    service.status = 500;
    // Slow answers keep the loading view up long enough to be seen: open() and the wait below take
    // about 50 ms, while the first answer needs 100.
    service.delayMs = 100;
    CourseDetailScreen *screen = open({"Kurs Podstawowy", kBasic}, false);
    pump(30);
    EXPECT_EQ(screen->view(), View::Loading);
    ASSERT_TRUE(waitUntil([screen] { return screen->view() == View::Error; }));
    // The screen makes three attempts in all before it gives up and shows the error.
    EXPECT_EQ(service.requestCount(), 3);
    EXPECT_EQ(screen->errorMessage(), "Nie udało się załadować odcinków kursu: HTTP 500: denied");
    EXPECT_EQ(screen->retryButton()->text(), "Spróbuj ponownie");
    // While an error is shown the screen has no closing result, neither true nor false. After the
    // successful retry below it becomes false, as no move has been made.
    EXPECT_FALSE(screen->closingResult().has_value());
    saveScreenshot(root.get(), "course_detail_error");

    // A retry clears the error and shows the episodes.
    service.status.reset();
    service.delayMs = 0;
    click(screen->retryButton());
    ASSERT_TRUE(waitUntil([screen] { return screen->view() == View::Main; }));
    EXPECT_FALSE(screen->hasError());
    EXPECT_EQ(screen->closingResult(), false);

    // A failed reload while episodes are shown keeps them, under a banner.
    CourseContentClient::clearCacheForTesting();
    service.status = 401;
    // Starts the reload directly, while the 13 episodes are already on screen.
    runDetached(screen->_retryFetch());
    ASSERT_TRUE(waitUntil([screen] { return screen->view() == View::ContentWithError; }));
    EXPECT_EQ(screen->episodes().size(), 13);
    EXPECT_EQ(screen->retryButton()->text(), "Ponów");
    EXPECT_FALSE(screen->closingResult().has_value());
    saveScreenshot(root.get(), "course_detail_content_with_error");
    screen->leave();
    ASSERT_TRUE(waitUntil([this] { return closed; }));
    // Closing under the banner hands back an invalid QVariant, not false, so the opener has to
    // allow for a missing answer.
    EXPECT_FALSE(result.isValid());
}

TEST_F(CourseScreenTest, AnEmptyCourseSaysSoWithBothButtonsDisabled) {
    service.collections[kBasic] = QJsonArray{};
    CourseDetailScreen *screen = openBasic();
    ASSERT_EQ(screen->view(), View::Empty);
    EXPECT_FALSE(screen->backButton()->hasAction());
    EXPECT_FALSE(screen->nextButton()->hasAction());
    EXPECT_EQ(screen->_getNoteKey(), "");
    EXPECT_TRUE(screen->findChild<QLabel *>("empty_text")->isVisible());
    EXPECT_EQ(screen->findChild<QLabel *>("empty_text")->text(), "Brak odcinków");
    // An empty course is a successful load. It closes with false, as a course without moves does,
    // and not without a result as the error views do.
    EXPECT_EQ(screen->closingResult(), false);
}

TEST_F(CourseScreenTest, ARangedCourseShowsItsEpisodesAndKeepsTheWholeCourseSummary) {
    signIn();
    const auto arguments = EducationLauncher::argumentsFor("bootcamp_w4");
    // The arguments come from the launcher, so this test also covers how the key "bootcamp_w4"
    // turns into the range 13 to 16.
    ASSERT_TRUE(arguments);
    CourseDetailScreen *screen = open(*arguments);
    ASSERT_EQ(screen->episodes().size(), 4);
    // Both ends of the range are included, which gives four of the sixteen episodes. Index 0 on
    // this screen is episode 13.
    EXPECT_EQ(CourseContentClient::_extractEpisodeNumber(screen->episodes().first()), 13);
    click(screen->nextButton());
    // Indexes in a ranged record count from the start of the range: the 0 marked here is episode
    // 13 and the lastIndex of 1 is episode 14.
    EXPECT_EQ(Preferences::instance().getString(CourseProgressService::_key(kMember, kBootcamp, EpisodeRange{13, 16})),
              R"({"lastIndex":1,"completed":[0]})");
    // The summary speaks of the whole course, where index 1 would mean episode 2 and not 14. A
    // ranged screen therefore writes neither the index nor the count.
    EXPECT_FALSE(Preferences::instance().contains(CourseProgressService::lastIndexKey(kBootcamp)));
    EXPECT_FALSE(Preferences::instance().contains(CourseProgressService::episodesCountKey(kBootcamp)));
}

TEST_F(CourseScreenTest, AnEpisodeWithoutAPlainVideoIdShowsTheVideoError) {
    playerAvailable = true;
    service.collections[kBasic] =
        QJsonArray{item("a", 1, "../../etc/passwd"), item("b", 2, ""), item("c", 3, "ok-ID_9")};
    CourseDetailScreen *screen = openBasic();
    EXPECT_TRUE(screen->hasVideoError());
    click(screen->nextButton());
    EXPECT_TRUE(screen->hasVideoError());
    click(screen->nextButton());
    EXPECT_FALSE(screen->hasVideoError());
    // Only the third id reached the factory. The other two were refused before any page was asked
    // for.
    EXPECT_EQ(playerPages, QList<QUrl>({QUrl(service.base() + "/video/ok-ID_9")}));
}

TEST(CourseVideoPlayer, PageAddressesNeedAPlainIdAndAnAcceptedHost) {
    struct Case {
        const char *base;
        const char *id;
        const char *page; // empty: none
    };
    const Case cases[] = {
        {"https://player.example.com", "abc_DEF-123", "https://player.example.com/video/abc_DEF-123"},
        {"https://player.example.com/embed/", "x", "https://player.example.com/embed/video/x"},
        {"https://player.example.com", "a/b", ""},
        {"https://player.example.com", "a b", ""},
        {"https://player.example.com", "", ""},
        {"https://player.example.com", "12345678901234567890123456789012345678901234567890123456789012345", ""},
        {"http://player.example.com", "abc", ""},
        {"http://127.0.0.1:8080", "abc", "http://127.0.0.1:8080/video/abc"},
        {"", "abc", ""},
    };
    for (const Case &c : cases) {
        // Made anew on each pass, because pageUrl() takes the base address from the environment
        // and not as an argument.
        CourseEnvironment env({QStringLiteral("VIDEO_PLAYER_BASE_URL=") + c.base});
        const auto page = course_video_player::pageUrl(c.id);
        EXPECT_EQ(page ? page->toString() : QString(), QString::fromUtf8(c.page)) << c.base << " " << c.id;
    }
}

TEST(CourseVideoPlayer, NoWebViewIsMadeWithoutASharedOpenGlContext) {
    // As in a host that did not ask for one before its application object: the web engine would
    // end the process at its first view.
    QOpenGLContext *const saved = QOpenGLContext::globalShareContext();
    // This pointer belongs to the whole process, so the saved one is put back at the end for the
    // tests that follow.
    qt_gl_set_global_share_context(nullptr);
    // Only the missing context stands in the way: as root, the sandbox goes off as scripts/run does.
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWidget parent;
    bool failed = false;
    EXPECT_EQ(course_video_player::create(QUrl("http://127.0.0.1:9/video/vid_1"), &parent, [&failed] { failed = true; }),
              nullptr);
    // The null return alone reports the failure and the callback stays silent. A caller has to
    // check the returned pointer and cannot rely on the callback here.
    EXPECT_FALSE(failed);
    // qgetenv gives a null array for a variable that is not set. Writing that back would leave the
    // variable set but empty, so it is removed instead.
    if (sandbox.isNull())
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    else
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox);
    qt_gl_set_global_share_context(saved);
}

TEST(CourseVideoFrame, IsTheWidest16By9BoxCappedAt58PercentOfTheWindow) {
    // The full width fits: 800 wide needs 450 high, under the limit of 580, which is 58 percent of
    // 1000.
    EXPECT_EQ(CourseDetailScreen::videoFrameSize(800, 1000), QSize(800, 450));
    // The full width would need 900 high, so the height stops at 580 and the width follows from
    // it: 580 * 16 / 9 is 1031.1, cut to 1031.
    EXPECT_EQ(CourseDetailScreen::videoFrameSize(1600, 1000), QSize(1031, 580));
    EXPECT_EQ(CourseDetailScreen::videoFrameSize(0, 1000), QSize(0, 0));
}

namespace {

class LauncherTest : public CourseScreenTest {
protected:
    // The key is taken by value, so it stays alive in the coroutine's frame while the launcher
    // waits for the course to close. The answer is stored before done is set, so it can be read
    // once done is true.
    QCoro::Task<> launch(QString key) {
        launched = co_await EducationLauncher::openCourseByKey(navigator, key);
        done = true;
    }
    bool launched = false;
    bool done = false;
};

} // namespace

TEST_F(LauncherTest, KeysOpenTheirCourseTheListOrTheGate) {
    struct Case {
        const char *key;
        bool signedIn;
        const char *route;
        const char *title;
        QString collection;
        std::optional<EpisodeRange> range;
        bool returnsAtOnce;
    };
    // A known key opens its course when signed in and leads to the gate when signed out. An
    // unknown key leads to the list either way. Only an opened course keeps the launcher waiting
    // until it is closed; the list and the gate are answered at once.
    const Case cases[] = {
        {"basic", true, "/course-detail", "Kurs Podstawowy", kBasic, std::nullopt, false},
        {"bootcamp", true, "/course-detail", "Bootcamp", kBootcamp, std::nullopt, false},
        {"bootcamp_w4", true, "/course-detail", "Bootcamp", kBootcamp, EpisodeRange{13, 16}, false},
        {"unknown", true, "/course-list", "", "", std::nullopt, true},
        {"unknown", false, "/course-list", "", "", std::nullopt, true},
        {"basic", false, "/profile-gate", "", "", std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key + std::string(c.signedIn ? " signed in" : " signed out"));
        // Starts each case signed out, since the session of the previous one would otherwise
        // remain.
        auth.setSessionForTesting(std::nullopt);
        if (c.signedIn)
            signIn();
        done = false;
        // Set to true so that the false expected at the end can only have come from the launcher.
        launched = true;
        runDetached(launch(c.key));
        pump(20);
        ASSERT_EQ(navigator->currentRoute()->name, c.route);
        EXPECT_EQ(done, c.returnsAtOnce);
        if (auto *screen = top()) {
            EXPECT_EQ(screen->arguments().title, c.title);
            EXPECT_EQ(screen->arguments().courseId, c.collection);
            EXPECT_EQ(screen->arguments().range, c.range);
            // The range key and the two episode numbers repeat the range in other forms and must
            // agree with it. Without a range the numbers are absent, not 0.
            EXPECT_EQ(screen->arguments().rangeKey, c.range ? "r13-16" : "");
            EXPECT_EQ(screen->arguments().startEpisode, c.range ? std::optional<int>(13) : std::nullopt);
            EXPECT_EQ(screen->arguments().endEpisode, c.range ? std::optional<int>(16) : std::nullopt);
            ASSERT_TRUE(waitUntil([screen] { return screen->view() == View::Main; }));
            screen->leave();
        } else {
            // Takes the list or the gate off again, so that the next case starts from the root
            // page.
            navigator->pop();
        }
        ASSERT_TRUE(waitUntil([this] { return done; }));
        // False in all six cases: the courses are closed without a move, and the list and the gate
        // have no progress to report.
        EXPECT_FALSE(launched);
        pump(10);
    }
}

TEST_F(LauncherTest, ACourseClosedAfterAMoveAnswersTrue) {
    signIn();
    runDetached(launch("basic"));
    pump(10);
    CourseDetailScreen *screen = top();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([screen] { return screen->view() == View::Main; }));
    // This single move is what turns the launcher's answer from false into true.
    click(screen->nextButton());
    screen->leave();
    ASSERT_TRUE(waitUntil([this] { return done; }));
    EXPECT_TRUE(launched);
}

TEST_F(CourseScreenTest, TheCourseListHasEightCardsAndOpensACourse) {
    auto *list = new CourseListScreen;
    navigator->push(list, "/course-list");
    pump(20);
    ASSERT_EQ(list->cards().size(), 8);
    EXPECT_EQ(list->cards().first()->course().value("title"), "Kurs Podstawowy");
    EXPECT_EQ(list->cards().last()->course().value("title"), "Ichimoku");
    EXPECT_EQ(CourseListScreen::_getCourseColor("Bootcamp"), QColor(0x9B, 0x59, 0xB6));
    // A title without a colour of its own falls back to this cyan.
    EXPECT_EQ(CourseListScreen::_getCourseColor("Nieznany"), QColor(0x00, 0xCF, 0xFF));
    // The cards do not stretch with the window, which is 1440 wide here.
    EXPECT_EQ(list->cards().first()->width(), 700);
    CourseCardWidget *card = list->cards().at(1);
    QTest::mouseClick(card->description(), Qt::LeftButton);
    pump(300);
    EXPECT_TRUE(card->isExpanded());
    EXPECT_EQ(navigator->currentRoute()->name, "/course-list"); // the description is no tap on the card
    saveScreenshot(root.get(), "course_list_card_expanded");

    // Pressed near the top left corner, away from the description, which keeps its clicks for
    // itself.
    QTest::mouseClick(list->cards().first(), Qt::LeftButton, {}, QPoint(40, 20));
    pump(20);
    ASSERT_EQ(navigator->currentRoute()->name, "/course-detail");
    EXPECT_EQ(top()->arguments().courseId, kBasic);
    EXPECT_FALSE(top()->arguments().range);
}

TEST(CourseCard, ALinkOnlyForDescriptionsLongerThan80Characters) {
    // The two sides of the limit: 80 characters still show no link, 81 do.
    for (const int length : {80, 81}) {
        const QVariantMap course{{"title", "Test"}, {"id", "x"}, {"desc", QString(length, u'a')}, {"icon", "📖"}};
        CourseCardWidget card(course, {}, QColor(0x00, 0xCF, 0xFF));
        card.resize(600, 200);
        card.show();
        pump(5);
        EXPECT_EQ(card.hasMoreLink(), length > 80) << length;
        // Asks whether the link is shown within its card, which must agree with hasMoreLink().
        EXPECT_EQ(card.moreLink()->isVisibleTo(&card), length > 80) << length;
        if (length > 80) {
            EXPECT_EQ(card.moreLink()->text(), S::of(&card).courseShowMore());
            QTest::mouseClick(card.moreLink(), Qt::LeftButton);
            EXPECT_TRUE(card.isExpanded());
            EXPECT_EQ(card.moreLink()->text(), S::of(&card).courseShowLess());
        }
    }
}

TEST(CourseCard, AReleaseOutsideTheCardCancelsTheTap) {
    int taps = 0;
    const QVariantMap course{{"title", "Test"}, {"id", "x"}, {"desc", "krótki"}, {"icon", "📖"}};
    QWidget host;
    host.resize(700, 300);
    auto *card = new CourseCardWidget(
        course, [&] { ++taps; }, QColor(0x00, 0xCF, 0xFF), &host);
    card->setGeometry(0, 0, 600, 160);
    host.show();
    pump(5);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(30, 30));
    // Gives the shrinking under the press time to finish before the scale is read.
    pump(150);
    EXPECT_NEAR(card->scale(), CourseCardWidget::pressedScale, 0.001);
    // The point lies outside the card, which is 600 by 160, but still within the host of 700 by
    // 300. Letting go there must not count as a tap, and the full click afterwards shows that the
    // card still takes one.
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(650, 250));
    EXPECT_EQ(taps, 0);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(taps, 1);
    pump(150);
    EXPECT_NEAR(card->scale(), 1.0, 0.001);
}
