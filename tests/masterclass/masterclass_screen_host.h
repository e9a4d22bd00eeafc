#pragma once

// The window the masterclass screen tests drive: a navigator over a blank root page, an auth
// provider above it, a scripted back end on 127.0.0.1 that signs one member in, and a fresh
// progress store whose synchronisation never fires while a test runs.

#include "fake_http_server.h"

#include "features/masterclass/screens/masterclass_lesson_screen.h"
#include "features/masterclass/services/masterclass_progress_service.h"
#include "features/masterclass/widgets/masterclass_quiz_widget.h"
#include "providers/auth_provider.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"

#include "test_support.h"

#include <QJsonObject>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace masterclass_testing {

class MasterclassScreenHost : public ::testing::Test {
protected:
    static inline const QString kUserId = QStringLiteral("6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f");

    void SetUp() override {
        MasterclassProgressService::syncDelayMs = 600000;
        server.setHandler([](const testing_support::FakeHttpServer::Request &r) {
            using testing_support::FakeHttpServer;
            if (r.path() == "/auth/v1/token")
                return FakeHttpServer::jsonValue(
                    200, QJsonObject{{"access_token", "access-token-secret-abcdef"},
                                     {"refresh_token", "refresh-token-secret-abcdef"},
                                     {"token_type", "bearer"},
                                     {"expires_in", 3600},
                                     {"user", QJsonObject{{"id", kUserId}, {"email", "ann@example.com"}}}});
            return FakeHttpServer::jsonValue(404, QJsonObject{});
        });
        setEnglish(false);
        root.resize(1100, 820);
        auto *scope = new ProviderScope(&root);
        scope->provideValue(&auth);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        navigator->addRoute(QStringLiteral("/profile-gate"), [](const QVariant &) { return new QWidget; });
        layout->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("/"));
        root.show();
    }
    void TearDown() override {
        MasterclassProgressService::cancelScheduledSyncs();
        if (supabase::SupabaseClient::isInitialized())
            supabase::SupabaseClient::dispose();
        MasterclassProgressService::syncDelayMs = 2000;
        QLocale::setDefault(_defaultLocale);
    }
    void signIn() {
        supabase::ClientOptions options;
        options.persistSession = false;
        testing_support::runTask(supabase::SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash),
                                                                      "anon-key-of-the-test", options));
        testing_support::runTask(
            supabase::SupabaseClient::instance().auth().signInWithPassword("ann@example.com", "pw"));
    }
    // The language as the app sets it: the default locale too, so that a screen built before it joins the
    // window already speaks the window's language (and is not built a second time when it joins).
    void setEnglish(bool english) {
        const QLocale locale = english ? QLocale(QLocale::English, QLocale::UnitedKingdom)
                                       : QLocale(QLocale::Polish, QLocale::Poland);
        QLocale::setDefault(locale);
        root.setLocale(locale);
    }
    // Pushes the lesson screen and waits until its progress has loaded.
    MasterclassLessonScreen *pushLesson(const MasterclassModule &module, const MasterclassLesson &lesson,
                                        const QColor &accent) {
        navigator->push(new MasterclassLessonScreen(module, lesson, accent));
        auto *screen = top<MasterclassLessonScreen>();
        EXPECT_TRUE(testing_support::waitUntil([&] { return screen->isLoaded(); }));
        testing_support::pump();
        return screen;
    }
    template <typename T> T *top() const {
        const RouteInfo *route = navigator->currentRoute();
        return route ? qobject_cast<T *>(route->page.data()) : nullptr;
    }
    // Opens a lesson of the module as its own page and waits for its progress to load.
    MasterclassLessonScreen *openLesson(const MasterclassModule &module, int index) {
        navigator->push(
            new MasterclassLessonScreen(module, module.lessons.at(index), OrvantaTheme::sectionFundamentals));
        auto *lesson = top<MasterclassLessonScreen>();
        EXPECT_TRUE(testing_support::waitUntil([&] { return lesson->isLoaded(); }));
        testing_support::pump();
        return lesson;
    }
    // Answers the visible quiz, the first `correct` questions rightly and the rest with the next option.
    static void runQuiz(MasterclassLessonScreen *lesson, int correct) {
        auto *quiz = lesson->findChild<MasterclassQuizWidget *>();
        ASSERT_TRUE(quiz);
        const QList<QuizQuestion> questions = lesson->lesson().quiz.questions;
        for (int i = 0; i < questions.size(); ++i) {
            const int right = questions.at(i).correctAnswerIndex;
            quiz->selectOption(i < correct ? right : (right + 1) % int(questions.at(i).answers.size()));
            quiz->_confirmAnswer();
            quiz->_nextQuestion();
        }
    }

    const QLocale _defaultLocale; // the default before the test, put back after it
    testing_support::TemporaryPreferences temporary;
    testing_support::FakeHttpServer server;
    AuthProvider auth;
    QWidget root;
    Navigator *navigator = nullptr;
};

// The score and verdict of a quiz answered through the widget alone: the stored index everywhere
// but in the first `wrong` questions, which take the next option.
inline std::optional<std::pair<int, bool>> answerQuiz(const LessonQuiz &quiz, int wrong, const QColor &accent) {
    std::optional<std::pair<int, bool>> result;
    MasterclassQuizWidget widget(
        quiz, accent,
        [&](int score, bool passed) {
            result = {score, passed};
        },
        [] {});
    for (int k = 0; k < quiz.questions.size(); ++k) {
        const QuizQuestion &q = quiz.questions.at(k);
        const int right = q.correctAnswerIndex;
        widget.selectOption(k < wrong ? (right + 1) % int(q.answers.size()) : right);
        widget._confirmAnswer();
        widget._nextQuestion();
    }
    testing_support::waitUntil([&] { return result.has_value(); });
    return result;
}

} // namespace masterclass_testing
