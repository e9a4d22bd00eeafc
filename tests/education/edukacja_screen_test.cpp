// The education hub over a scripted quiz back end and a scripted course-content service on
// 127.0.0.1: its global progress, quiz counts, lifetime, gating, leaderboard rows and grid, with
// screenshots of each state in both languages.

#include "course_fake.h"
#include "scripted_quiz_backend.h"

#include "core/detached.h"
#include "core/preferences.h"
#include "features/masterclass/widgets/masterclass_widgets.h"
#include "features/onboarding/onboarding_targets.h"
#include "providers/auth_provider.h"
#include "screens/course_detail_screen.h"
#include "screens/edukacja_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/profile_screen.h"
#include "screens/quiz_answers_review_screen.h"
#include "screens/quiz_screen.h"
#include "screens/trading_masterclass_screen.h"
#include "screens/trading_sandbox/buy_sell_quiz_screen.h"
#include "screens/trading_sandbox/pattern_quiz_screen.h"
#include "services/cache_service.h"
#include "services/course_content_client.h"
#include "services/course_progress_service.h"
#include "startup/orvanta_app.h"
#include "supabase/reachability.h"
#include "supabase/realtime_client.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/overlays.h"
#include "toolkit/provider.h"
#include "widgets/course_video_player.h"
#include "widgets/edu_shared_widgets.h"
#include "widgets/server_unreachable_notice.h"

#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using course_testing::CourseEnvironment;
using course_testing::FakeCourseService;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const QString kMember = QStringLiteral("member_0001");
const QString kLeaderboardPath = QStringLiteral("/rest/v1/rpc/get_quiz_leaderboard_top5");

QJsonObject entry(const QString &member, const QJsonValue &nickname, int points, double accuracy, int rank) {
    return QJsonObject{{"member_id", member},     {"nickname", nickname},         {"total_points", points},
                       {"total_correct", points}, {"total_answered", points + 2}, {"accuracy_percentage", accuracy},
                       {"rank_position", rank}};
}

class EdukacjaScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        CourseContentClient::clearCacheForTesting();
        course_video_player::setFactoryForTesting([](const QUrl &, QWidget *) -> QWidget * { return nullptr; });
        quiz.serveAsTheBackEnd(quizServer);
        quizServer.setHandler([this](const FakeHttpServer::Request &r) { return answer(r); });
        EdukacjaScreen::setProfileCheckForTesting([this]() -> QCoro::Task<bool> { co_return hasNickname; });
        leaderboard = QJsonArray{entry(kMember, "ania", 12, 66.7, 1), entry("member_0002", "bartek", 9, 75, 2)};
    }
    void TearDown() override {
        close();
        EdukacjaScreen::setProfileCheckForTesting({});
        EdukacjaScreen::leaderboardRefreshMs = 15000;
        course_video_player::setFactoryForTesting({});
        CourseContentClient::clearCacheForTesting();
        supabase::SupabaseClient::dispose();
    }

    FakeHttpServer::Reply answer(const FakeHttpServer::Request &r) {
        if (down && r.path().startsWith(QLatin1String("/rest/v1/"))) {
            FakeHttpServer::Reply gone;
            gone.drop = true; // no answer at all, as from a stopped back end
            return gone;
        }
        if (refuseCountOf == r.query("category").mid(3) && r.path() == "/rest/v1/questions")
            return FakeHttpServer::json(500, R"({"message":"count failed"})");
        if (refuseAnsweredOf == r.query("category").mid(3) && r.path() == "/rest/v1/quiz_results")
            return FakeHttpServer::json(500, R"({"message":"read failed"})");
        if (r.path() == kLeaderboardPath) {
            ++leaderboardReads;
            return FakeHttpServer::jsonValue(200, leaderboard);
        }
        if (r.path() == "/rest/v1/rpc/get_user_quiz_stats")
            return FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"total_points", userPoints},
                                                                         {"total_correct", userPoints},
                                                                         {"total_answered", userPoints},
                                                                         {"accuracy_percentage", 100},
                                                                         {"rank_position", 1},
                                                                         {"points_by_category", QJsonObject{}}}});
        return quiz.answer(r);
    }

    void signIn(const QString &member = kMember) {
        supabase::Session session;
        session.accessToken = "access";
        session.refreshToken = "refresh";
        session.user.id = "user-1";
        session.user.userMetadata = QJsonObject{{"member_id", member}};
        auth.setSessionForTesting(session);
        auth.memberId = member;
    }

    // A window in `language` with the hub as a page of its navigator.
    EdukacjaScreen *open(const char *language = "pl", bool settle = true) {
        root = std::make_unique<QWidget>();
        root->resize(1280, 900);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addObserver(&OrvantaApp::routeObserver());
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("root"); });
        navigator->addRoute("/profile-gate", [](const QVariant &) { return new QLabel("gate"); });
        navigator->pushNamed("/");
        hub = new EdukacjaScreen;
        navigator->push(hub, "/edu");
        root->show();
        if (settle) {
            EXPECT_TRUE(settled());
        }
        return hub;
    }
    bool settled() {
        const bool done = waitUntil([this] {
            return hub && !hub->isProgressLoading() && !hub->isLeaderboardLoading() &&
                   hub->quizTotal("podstawy") == podstawyQuestions() &&
                   hub->quizAnswered("podstawy") == podstawyAnswers();
        });
        pump(30);
        return done;
    }
    int podstawyQuestions() const {
        return int(std::count_if(quiz.questions.cbegin(), quiz.questions.cend(),
                                 [](const QJsonObject &q) { return q.value("category") == "podstawy"; }));
    }
    // What the hub's member has answered in "podstawy" (nothing without a member id).
    int podstawyAnswers() const {
        if (!auth.memberId)
            return 0;
        return int(std::count_if(quiz.results.cbegin(), quiz.results.cend(), [this](const QJsonObject &r) {
            return r.value("category") == "podstawy" && r.value("member_id") == *auth.memberId;
        }));
    }
    void close() {
        if (root)
            root.reset();
        navigator = nullptr;
        pump(20);
    }

    template <typename T = QWidget> T *find(const QString &name) const { return hub->findChild<T *>(name); }
    QStringList texts(QWidget *within, const QString &name) const {
        QStringList out;
        for (QLabel *label : within->findChildren<QLabel *>(name))
            out.append(label->text());
        return out;
    }
    QString text(const QString &name) const {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
        pump(20);
    }
    QString topRoute() const { return navigator->currentRoute()->name; }
    static void storeCourse(const QString &collection, int lastIndex, int count) {
        Preferences::instance().setInt(CourseProgressService::lastIndexKey(collection), lastIndex);
        Preferences::instance().setInt(CourseProgressService::episodesCountKey(collection), count);
    }
    void storeAllCounts() {
        for (const auto &course : EdukacjaScreen::courseTable())
            Preferences::instance().setInt(CourseProgressService::episodesCountKey(course.collectionId),
                                           course.episodes);
    }

    testing_support::TemporaryPreferences prefs;
    FakeHttpServer quizServer;
    quiz_testing::ScriptedQuizBackend quiz;
    FakeCourseService courses;
    CourseEnvironment env{CourseEnvironment::forService(courses)};
    course_testing::ShortTiming timing;
    QJsonArray leaderboard;
    int leaderboardReads = 0;
    bool down = false;     // the data paths get no answer
    QString refuseCountOf; // the category whose questions cannot be counted
    QString refuseAnsweredOf; // the category whose answers cannot be read
    int userPoints = 12;
    bool hasNickname = true;
    AuthProvider auth;
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    QPointer<EdukacjaScreen> hub;
};

} // namespace

// ---- global progress ---------------------------------------------------------------------------

TEST_F(EdukacjaScreenTest, GlobalProgressCountsEachCourseUpToItsFixedTotal) {
    struct Case {
        const char *name;
        std::function<void()> store;
        int watched;
        const char *percent;
        int completed;
    };
    const QString basic = EdukacjaScreen::courseTable()[0].collectionId;
    const QString bootcamp = EdukacjaScreen::courseTable()[4].collectionId;
    const Case cases[] = {
        {"5 of 13 basic episodes", [&] { storeCourse(basic, 4, 13); }, 5, "7%", 0},
        {"20 watched of the Bootcamp's 16", [&] { storeCourse(bootcamp, 19, 20); }, 16, "21%", 1},
        {"nothing watched", [] {}, 0, "0%", 0},
    };
    signIn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TemporaryPreferences fresh;
        storeAllCounts();
        c.store();
        open("pl");
        EXPECT_EQ(hub->episodesWatched(), c.watched);
        EXPECT_EQ(hub->episodesInAll(), 75);
        EXPECT_EQ(hub->completedCourses(), c.completed);
        EXPECT_EQ(text("edu_header_percent"), c.percent);
        EXPECT_EQ(text("edu_global_percent"), QStringLiteral("🔥 ") + c.percent);
        EXPECT_EQ(text("edu_global_progress_text"), QStringLiteral("Twój postęp: %1/75 odcinków").arg(c.watched));
        EXPECT_EQ(text("edu_completed_chip"), QStringLiteral("%1 ukończonych").arg(c.completed));
        // The counting-up percentage ends on the card's figure.
        EXPECT_TRUE(waitUntil([&] { return text("edu_global_animated_percent") == c.percent; }, 4000));
        close();
    }
}

TEST_F(EdukacjaScreenTest, ACompletedCourseShowsItsChipAndFullBar) {
    signIn();
    storeAllCounts();
    storeCourse(EdukacjaScreen::courseTable()[0].collectionId, 12, 13);
    open("pl");
    auto *card = find<QWidget>("edu_course_basic");
    ASSERT_NE(card, nullptr);
    auto *chip = card->findChild<QLabel *>("edu_card_completed");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), "Ukończono");
    EXPECT_EQ(card->findChild<QLabel *>("edu_card_count")->text(), "13/13 odcinków");
    EXPECT_DOUBLE_EQ(card->findChild<masterclass_ui::ThinBar *>("edu_card_bar")->fraction(), 1.0);
    EXPECT_EQ(find<QWidget>("edu_course_ta")->findChild<QLabel *>("edu_card_completed"), nullptr);
    EXPECT_EQ(text("edu_completed_chip"), "1 ukończonych");
}

// ---- quiz counts -------------------------------------------------------------------------------

TEST_F(EdukacjaScreenTest, QuizCardBarsAreClampedToAFullBar) {
    const struct {
        int answered;
        int total;
        double fill;
    } cases[] = {{0, 0, 0}, {3, 0, 0}, {1, 4, 0.25}, {4, 4, 1}, {6, 4, 1}, {-1, 4, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(EdukacjaScreen::quizFill(c.answered, c.total), c.fill) << c.answered << "/" << c.total;

    // Answers to deleted questions outnumber the category's questions.
    const QStringList ids = quiz.addQuestions("podstawy", 3);
    for (int i = 0; i < 5; ++i)
        quiz.storeAnswer(kMember, QStringLiteral("gone_%1").arg(i), "podstawy", 0, true, i);
    signIn();
    open("pl");
    auto *card = find<QWidget>("edu_quiz_podstawy");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel *>("edu_card_count")->text(), "5/3 pytań");
    EXPECT_DOUBLE_EQ(card->findChild<masterclass_ui::ThinBar *>("edu_card_bar")->fraction(), 1.0);
    auto *empty = find<QWidget>("edu_quiz_techniczna");
    EXPECT_EQ(empty->findChild<QLabel *>("edu_card_count")->text(), "0/0 pytań");
    EXPECT_DOUBLE_EQ(empty->findChild<masterclass_ui::ThinBar *>("edu_card_bar")->fraction(), 0.0);
}

TEST_F(EdukacjaScreenTest, WithoutAMemberIdNoAnswersAreReadAndEveryCategoryShowsNone) {
    quiz.addQuestions("podstawy", 4);
    quiz.storeAnswer(kMember, "podstawy_00", "podstawy", 0, true, 1);
    testing_support::LogCapture log;
    open("pl");
    for (const QString &category : EdukacjaScreen::quizCategories())
        EXPECT_EQ(hub->quizAnswered(category), 0) << category.toStdString();
    EXPECT_EQ(find<QWidget>("edu_quiz_podstawy")->findChild<QLabel *>("edu_card_count")->text(), "0/4 pytań");
    EXPECT_EQ(quizServer.countRequests("/rest/v1/quiz_results"), 0);
    EXPECT_TRUE(log.contains("📊 [EDU] Quiz card for podstawy: answered=0, total=4"));
    EXPECT_TRUE(log.contains("📊 [EDU] Category podstawy: 4 questions"));
}

// ---- lifetime ----------------------------------------------------------------------------------

TEST_F(EdukacjaScreenTest, AfterTheHubClosesNoTimerChannelOrLeaderboardReadRemains) {
    EdukacjaScreen::leaderboardRefreshMs = 80;
    signIn();
    open("pl");
    EXPECT_TRUE(hub->hasRealtimeChannel());
    EXPECT_TRUE(hub->isRefreshTimerActive());
    EXPECT_EQ(supabase::SupabaseClient::instance().realtime().channels().size(), 1);
    const int before = leaderboardReads;
    ASSERT_TRUE(waitUntil([&] { return leaderboardReads >= before + 2; })) << "the timer reads again";

    navigator->pop();
    pump(100); // a read already on its way may still land
    const int atClose = leaderboardReads;
    pump(500);
    EXPECT_TRUE(hub.isNull());
    EXPECT_EQ(leaderboardReads, atClose);
    EXPECT_TRUE(supabase::SupabaseClient::instance().realtime().channels().isEmpty());
}

TEST_F(EdukacjaScreenTest, AnUnforcedLoadAnswersFromTheFreshCacheFirst) {
    CacheService::cacheQuizLeaderboard({entry("cached_1", "z_pamięci", 3, 50, 1)});
    signIn();
    open("pl");
    ASSERT_EQ(hub->leaderboard().size(), 1);
    EXPECT_EQ(hub->leaderboard().first().memberId, "cached_1") << "opening reads the cache";
    const int reads = leaderboardReads;
    EXPECT_GE(reads, 1) << "and the back end behind it";

    // Coming back to the hub loads unforced too: the cache, which the read behind has refreshed.
    click(find("edu_your_answers"));
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return hub->leaderboard().size() == 2; }));
    EXPECT_EQ(hub->leaderboard().first().memberId, kMember);
}

TEST_F(EdukacjaScreenTest, ReturningFromACourseAfterAMoveRefreshesTwiceAndFromElsewhereOnce) {
    courses.collections[course_testing::kBasic] = course_testing::numbered(13);
    storeAllCounts();
    signIn();
    open("pl");
    EXPECT_EQ(hub->progressRefreshes(), 0);

    click(find("edu_your_answers"));
    ASSERT_EQ(topRoute(), "/quiz-answers");
    navigator->pop();
    ASSERT_TRUE(waitUntil([&] { return hub->progressRefreshes() == 1; }));

    click(find("edu_course_basic"));
    ASSERT_EQ(topRoute(), "/course-detail");
    auto *course = qobject_cast<CourseDetailScreen *>(navigator->currentRoute()->page.data());
    ASSERT_TRUE(waitUntil([course] { return course->view() == CourseDetailScreen::View::Main; }));
    click(course->nextButton());
    course->leave();
    ASSERT_TRUE(waitUntil([&] { return hub->progressRefreshes() == 3; }));
    pump(200);
    EXPECT_EQ(hub->progressRefreshes(), 3);
    EXPECT_EQ(hub->courseProgress(course_testing::kBasic).watched(), 2);
    EXPECT_EQ(hub->episodesWatched(), 2);
}

// ---- gating ------------------------------------------------------------------------------------

TEST_F(EdukacjaScreenTest, EachCardLeadsWhereTheMembersStateAllows) {
    quiz.addQuestions("podstawy", 2);
    courses.collections[course_testing::kBasic] = course_testing::numbered(13);
    storeAllCounts();
    enum class Member { SignedOut, NoNickname, Ok };
    // What a tap opens: a route, or the nickname dialog ("dialog").
    struct Case {
        Member member;
        const char *card;
        const char *opens;
    };
    const Case cases[] = {
        {Member::SignedOut, "edu_quiz_podstawy", "/profile-gate"},
        {Member::SignedOut, "edu_training_pattern", "/profile-gate"},
        {Member::SignedOut, "edu_training_buysell", "/profile-gate"},
        {Member::SignedOut, "edu_course_basic", "/profile-gate"},
        {Member::SignedOut, "edu_masterclass_card", "/masterclass"},
        {Member::SignedOut, "edu_your_answers", "/quiz-answers"},
        {Member::NoNickname, "edu_quiz_podstawy", "dialog"},
        {Member::NoNickname, "edu_training_pattern", "PatternQuizScreen"},
        {Member::NoNickname, "edu_course_basic", "/course-detail"},
        {Member::NoNickname, "edu_masterclass_card", "/masterclass"},
        {Member::NoNickname, "edu_your_answers", "/quiz-answers"},
        {Member::Ok, "edu_quiz_podstawy", "/quiz"},
        {Member::Ok, "edu_training_buysell", "BuySellQuizScreen"},
        {Member::Ok, "edu_course_basic", "/course-detail"},
        {Member::Ok, "edu_masterclass_card", "/masterclass"},
        {Member::Ok, "edu_your_answers", "/quiz-answers"},
    };
    std::optional<Member> opened;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.card) + " for member state " + std::to_string(int(c.member)));
        if (opened != c.member) {
            close();
            auth.setSessionForTesting(std::nullopt);
            auth.memberId.reset();
            if (c.member != Member::SignedOut)
                signIn();
            hasNickname = c.member == Member::Ok;
            open("pl");
            opened = c.member;
        }
        const int depth = navigator->depth();
        click(find(QString::fromLatin1(c.card)));
        pump(30);
        if (QString::fromLatin1(c.opens) == "dialog") {
            QWidget *barrier = currentBarrierDialog(hub);
            ASSERT_NE(barrier, nullptr);
            EXPECT_EQ(navigator->depth(), depth) << "the quiz is never reached";
            click(barrier->findChild<QPushButton *>("edu_nickname_cancel"));
            EXPECT_TRUE(waitUntil([&] { return currentBarrierDialog(hub) == nullptr; }));
            EXPECT_EQ(navigator->depth(), depth);
            continue;
        }
        ASSERT_EQ(navigator->depth(), depth + 1);
        const RouteInfo *route = navigator->currentRoute();
        if (auto *placeholder = qobject_cast<PlaceholderScreen *>(route->page.data());
            placeholder && route->name.isEmpty())
            EXPECT_EQ(placeholder->screenName(), c.opens);
        else if (QString::fromLatin1(c.opens) == "BuySellQuizScreen")
            EXPECT_NE(qobject_cast<chart_quiz::BuySellQuizScreen *>(route->page.data()), nullptr);
        else if (QString::fromLatin1(c.opens) == "PatternQuizScreen")
            EXPECT_NE(qobject_cast<chart_quiz::PatternQuizScreen *>(route->page.data()), nullptr);
        else
            EXPECT_EQ(route->name, c.opens);
        if (route->name == "/masterclass") {
            EXPECT_NE(qobject_cast<TradingMasterclassScreen *>(route->page.data()), nullptr);
        }
        if (route->name == "/quiz") {
            EXPECT_EQ(qobject_cast<QuizScreen *>(route->page.data())->category(), "podstawy");
        }
        navigator->pop();
        pump(30);
    }
}

TEST_F(EdukacjaScreenTest, TheNicknameDialogLeadsToTheProfileAtItsNicknameField) {
    signIn();
    hasNickname = false;
    open("en");
    click(find("edu_quiz_ogolny"));
    QWidget *barrier = currentBarrierDialog(hub);
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(barrier->findChild<QLabel *>("edu_nickname_title")->text(), "Set nickname");
    EXPECT_EQ(barrier->findChild<QLabel *>("edu_nickname_text")->text(),
              "To participate in quizzes and ranking, you must first set your nickname in your profile.");
    saveScreenshot(root.get(), "edu_hub_nickname_dialog_en");
    click(barrier->findChild<QPushButton *>("edu_nickname_profile"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProfileScreen *>(navigator->currentRoute()->page.data()); }));
    auto *profile = qobject_cast<ProfileScreen *>(navigator->currentRoute()->page.data());
    ASSERT_NE(profile, nullptr);
    EXPECT_TRUE(profile->scrollToNickname());
}

// ---- signed out and English ---------------------------------------------------------------------

TEST_F(EdukacjaScreenTest, SignedOutEveryCardIsLockedWithItsNote) {
    quiz.addQuestions("podstawy", 3);
    storeAllCounts();
    open("pl");
    for (const QString &category : EdukacjaScreen::quizCategories()) {
        auto *card = find<QWidget>("edu_quiz_" + category);
        EXPECT_NE(card->findChild<QLabel *>("edu_card_lock"), nullptr) << category.toStdString();
        EXPECT_EQ(card->findChild<QLabel *>("edu_card_chevron"), nullptr);
    }
    EXPECT_EQ(find<QWidget>("edu_quiz_podstawy")->findChild<QLabel *>("edu_lock_note")->text(),
              "Musisz się zalogować, aby odblokować dostęp do Quiz Podstawowy.");
    EXPECT_EQ(find<QWidget>("edu_course_basic")->findChild<QLabel *>("edu_lock_note")->text(),
              "Musisz się zalogować, aby odblokować dostęp do kursu podstawowego.");
    for (const char *key : {"ta", "fa", "advanced", "bootcamp", "mindset"})
        EXPECT_EQ(find<QWidget>(QStringLiteral("edu_course_") + key)->findChild<QLabel *>("edu_lock_note")->text(),
                  "Musisz się zalogować, aby odblokować dostęp do kursów.")
            << key;
    EXPECT_EQ(find("edu_points_box"), nullptr) << "no member id: no points box";
    saveScreenshot(root.get(), "edu_hub_signed_out_pl");
    saveScreenshot(find("edu_main_column"), "edu_hub_main_column_signed_out_pl");
}

TEST_F(EdukacjaScreenTest, InEnglishTheCoursesAreTheAmberNoteAndSixBlurredCardsThatTakeNoTaps) {
    signIn();
    storeAllCounts();
    open("en");
    EXPECT_EQ(find("edu_course_basic"), nullptr);
    auto *block = find<QWidget>("edu_coming_soon");
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(
        texts(block, QString())
            .contains("Video courses are currently available only in Polish. English versions are coming soon!"));
    for (int step = 1; step <= 6; ++step) {
        auto *card = find<QWidget>(QStringLiteral("edu_course_soon_%1").arg(step));
        ASSERT_NE(card, nullptr) << step;
        EXPECT_TRUE(texts(card, QString()).contains("COMING SOON"));
        const int depth = navigator->depth();
        click(card);
        EXPECT_EQ(navigator->depth(), depth);
    }
    EXPECT_EQ(find<QWidget>(OnboardingTargets::eduCourses)->findChildren<QWidget *>("edu_masterclass_card").size(), 1);
    EXPECT_EQ(text("edu_title"), "Education");
    saveScreenshot(root.get(), "edu_hub_signed_in_en");
    saveScreenshot(find("edu_main_column"), "edu_hub_main_column_en");
}

// ---- leaderboard -------------------------------------------------------------------------------

TEST_F(EdukacjaScreenTest, LeaderboardRowsShowMedalsNamesPointsAndTheOwnRow) {
    leaderboard = QJsonArray{entry("m_first_00000", "<b>ania</b>", 30, 91.4, 1),
                             entry(kMember, QJsonValue(), 25, 66.7, 2), entry("m7", QJsonValue(), 20, 50, 3),
                             entry("m_fourth_0000", "darek", 10, 40, 4), entry("", "pusty", 5, 12.5, 5)};
    struct Case {
        const char *language;
        bool signedIn;
        QStringList names;
        QStringList marks;
        const char *points;
        const char *accuracy;
        int ownRows;
    };
    const Case cases[] = {
        {"pl",
         true,
         {"<b>ania</b>", "member_0 (Ty)", "m7", "darek", "pusty"},
         {"🥇", "🥈", "🥉", "4", "5"},
         "30 pkt",
         "91%",
         1},
        {"en",
         true,
         {"<b>ania</b>", "member_0 (You)", "m7", "darek", "pusty"},
         {"🥇", "🥈", "🥉", "4", "5"},
         "30 pts",
         "91%",
         1},
        // An empty member id matches no row, not even one with an empty id.
        {"pl",
         false,
         {"<b>ania</b>", "member_0", "m7", "darek", "pusty"},
         {"🥇", "🥈", "🥉", "4", "5"},
         "30 pkt",
         "91%",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.signedIn ? " signed in" : " signed out"));
        auth.setSessionForTesting(std::nullopt);
        auth.memberId.reset();
        if (c.signedIn)
            signIn();
        open(c.language);
        QWidget *side = find("edu_side_column");
        EXPECT_EQ(texts(side, "edu_rank_name"), c.names);
        EXPECT_EQ(texts(side, "edu_rank_mark"), c.marks);
        EXPECT_EQ(texts(side, "edu_rank_points").first(), c.points);
        EXPECT_EQ(texts(side, "edu_rank_accuracy").first(), c.accuracy);
        EXPECT_EQ(side->findChildren<QWidget *>("edu_leaderboard_own_row").size(), c.ownRows);
        for (QLabel *name : side->findChildren<QLabel *>("edu_rank_name"))
            EXPECT_EQ(name->textFormat(), Qt::PlainText);
        if (c.signedIn) {
            const QString points = QString::fromUtf8(c.language == std::string("pl") ? "Punkty: 12" : "Points: 12");
            EXPECT_TRUE(waitUntil([&] { return text("edu_points") == points; })) << text("edu_points").toStdString();
        } else {
            EXPECT_EQ(find("edu_points_box"), nullptr);
        }
        saveScreenshot(root.get(), QStringLiteral("edu_hub_leaderboard_%1_%2")
                                       .arg(QString::fromLatin1(c.language), c.signedIn ? "in" : "out"));
        close();
    }
}

TEST_F(EdukacjaScreenTest, AnEmptyLeaderboardSaysSo) {
    leaderboard = QJsonArray{};
    signIn();
    open("en");
    EXPECT_EQ(text("edu_leaderboard_empty"), "No ranking results");
    EXPECT_EQ(find("edu_points_box"), nullptr);
}

// With the server gone the hub says so instead of "No ranking results", offers a retry, keeps what
// it showed, and fills in by itself once the server answers again.
TEST_F(EdukacjaScreenTest, WithTheServerGoneTheHubSaysSoKeepsWhatItShowedAndFillsItselfWhenItIsBack) {
    signIn();
    down = true;
    for (const char *language : {"pl", "en"}) {
        open(language, false);
        ASSERT_TRUE(waitUntil([this] {
            return hub && !hub->isProgressLoading() && !hub->isLeaderboardLoading() && hub->isUnreachable();
        }));
        pump(30);
        const QString unreachable = ServerUnreachableNotice::message(QString(language) == "pl");
        auto *notice = find<ServerUnreachableNotice>("edu_unreachable");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(), unreachable);
        EXPECT_EQ(find("edu_leaderboard_empty"), nullptr) << "not \"No ranking results\"";
        EXPECT_EQ(text("edu_leaderboard_unreachable"), unreachable);
        // Totals and points the server did not give are dashes, not zeros.
        EXPECT_EQ(find<QWidget>("edu_quiz_podstawy")->findChild<QLabel *>("edu_card_count")->text(),
                  QString(language) == "pl" ? "0/— pytań" : "0/— questions");
        if (QWidget *points = find("edu_points"))
            EXPECT_FALSE(static_cast<QLabel *>(points)->text().endsWith(" 0"));
        saveScreenshot(root.get(), QStringLiteral("edu_hub_server_gone_") + language);
        if (QString(language) == "pl")
            close();
    }

    down = false;
    supabase::Reachability::instance().record(true); // another read got its answer
    ASSERT_TRUE(waitUntil([this] {
        return !hub->isUnreachable() && hub->leaderboard().size() == 2 &&
               hub->quizTotal("podstawy") == podstawyQuestions();
    }));
    pump(30);
    EXPECT_EQ(find("edu_unreachable"), nullptr);
    EXPECT_EQ(find("edu_leaderboard_unreachable"), nullptr);

    // Gone again (back from a quiz, say): the ranking and the counts shown stay under the notice,
    // whose retry reads again once the server is back.
    down = true;
    hub->didPopNext();
    ASSERT_TRUE(waitUntil([this] { return hub->isUnreachable() && find<ServerUnreachableNotice>("edu_unreachable"); }));
    pump(30);
    EXPECT_EQ(hub->leaderboard().size(), 2);
    EXPECT_EQ(hub->quizTotal("podstawy"), podstawyQuestions());
    EXPECT_EQ(hub->quizAnswered("podstawy"), podstawyAnswers());
    EXPECT_NE(find("edu_leaderboard_own_row"), nullptr);
    down = false;
    click(find<ServerUnreachableNotice>("edu_unreachable")->findChild<QPushButton *>("server_unreachable_retry"));
    ASSERT_TRUE(
        waitUntil([this] { return !hub->isUnreachable() && !find<ServerUnreachableNotice>("edu_unreachable"); }));
}

// ---- layout ------------------------------------------------------------------------------------

// A question count the back end refuses, while the other reads answer, is no count of 0: the total
// shown stays, and the other categories' counts come in.
TEST_F(EdukacjaScreenTest, ARefusedQuestionCountKeepsTheTotalShown) {
    quiz.addQuestions("podstawy", 4);
    quiz.addQuestions("techniczna", 2);
    signIn();
    open();
    const int total = podstawyQuestions();
    ASSERT_GT(total, 0);
    ASSERT_EQ(hub->quizTotal("podstawy"), total);
    refuseCountOf = QStringLiteral("podstawy");
    const int refreshes = hub->progressRefreshes();
    hub->didPopNext();
    ASSERT_TRUE(waitUntil([&] { return hub->progressRefreshes() > refreshes; }));
    EXPECT_TRUE(supabase::Reachability::isReachable()) << "the other reads answered";
    EXPECT_EQ(hub->quizTotal("podstawy"), total) << "not 0";
    EXPECT_EQ(hub->quizTotal("techniczna"), 2);
    EXPECT_TRUE(hub->isUnreachable()) << "the hub says a read went unanswered";
    refuseCountOf.clear();
}

// The same for the member's answered count: a refused read keeps the count shown, never 0.
TEST_F(EdukacjaScreenTest, ARefusedAnsweredCountKeepsTheCountShown) {
    quiz.addQuestions("podstawy", 4);
    quiz.storeAnswer(kMember, "podstawy_00", "podstawy", 0, true, 2);
    quiz.storeAnswer(kMember, "podstawy_01", "podstawy", 1, false, 1);
    signIn();
    open();
    const int answered = podstawyAnswers();
    ASSERT_GT(answered, 0);
    refuseAnsweredOf = QStringLiteral("podstawy");
    const int refreshes = hub->progressRefreshes();
    hub->didPopNext();
    ASSERT_TRUE(waitUntil([&] { return hub->progressRefreshes() > refreshes; }));
    EXPECT_TRUE(supabase::Reachability::isReachable()) << "the other reads answered";
    EXPECT_EQ(hub->quizAnswered("podstawy"), answered) << "not 0";
    refuseAnsweredOf.clear();
}

TEST_F(EdukacjaScreenTest, TheGridsTakeTwoColumnsOnlyAbove600) {
    for (const auto &[width, columns] :
         std::initializer_list<std::pair<int, int>>{{599, 1}, {600, 1}, {601, 2}, {900, 2}})
        EXPECT_EQ(EdukacjaScreen::gridColumns(width), columns) << width;
    signIn();
    open("pl");
    auto *grid = find<QWidget>("edu_quiz_grid");
    ASSERT_NE(grid, nullptr);
    const auto columnsShown = [&](int width) {
        // Measured before the section's own layout sizes the grid back.
        grid->resize(width, grid->height());
        grid->layout()->activate();
        QSet<int> xs;
        for (const QString &category : EdukacjaScreen::quizCategories())
            xs.insert(grid->findChild<QWidget *>("edu_quiz_" + category)->x());
        return xs.size();
    };
    EXPECT_EQ(columnsShown(600), 1);
    EXPECT_EQ(columnsShown(601), 2);
    // The sections carry the tour's keys.
    for (const QString &key :
         {OnboardingTargets::eduQuizzes, OnboardingTargets::eduTraining, OnboardingTargets::eduCourses})
        EXPECT_EQ(hub->findChildren<QWidget *>(key).size(), 1) << key.toStdString();
}

TEST_F(EdukacjaScreenTest, TheHeaderAndSpinnerShowUntilTheFirstProgressLoadEnds) {
    courses.delayMs = 600; // the episode counts are not stored: each course asks the service
    signIn();
    open("pl", false);
    pump(50);
    EXPECT_TRUE(hub->isProgressLoading());
    EXPECT_TRUE(find("edu_progress_spinner")->isVisible());
    EXPECT_EQ(find("edu_quiz_podstawy"), nullptr);
    EXPECT_EQ(text("edu_title"), "Edukacja");
    saveScreenshot(root.get(), "edu_hub_loading_pl");
    courses.delayMs = 0;
    ASSERT_TRUE(waitUntil([&] { return !hub->isProgressLoading(); }, 20000));
    pump(30);
    EXPECT_FALSE(find("edu_progress_spinner")->isVisible());
    EXPECT_NE(find("edu_quiz_podstawy"), nullptr);
}

TEST_F(EdukacjaScreenTest, SignedInInPolishEverySectionShows) {
    quiz.addQuestions("podstawy", 12);
    quiz.addQuestions("techniczna", 10);
    quiz.storeAnswer(kMember, "podstawy_00", "podstawy", 0, true, 1);
    quiz.storeAnswer(kMember, "podstawy_01", "podstawy", 0, false, 2);
    storeAllCounts();
    storeCourse(EdukacjaScreen::courseTable()[0].collectionId, 12, 13);
    storeCourse(EdukacjaScreen::courseTable()[1].collectionId, 3, 13);
    signIn();
    open("pl");
    ASSERT_TRUE(waitUntil([&] { return hub->quizAnswered("podstawy") == 2; }));
    pump(1700); // the progress animation ends
    EXPECT_EQ(text("edu_global_animated_percent"), "23%");
    saveScreenshot(root.get(), "edu_hub_signed_in_pl");
    saveScreenshot(find("edu_main_column"), "edu_hub_main_column_pl");
    root->resize(900, 900);
    pump(50);
    saveScreenshot(root.get(), "edu_hub_signed_in_pl_narrow");
}
