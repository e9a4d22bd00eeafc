// The course player's real web view on the X11 platform, in an X server of its own: the program
// starts as the host does (its application attributes set before the QApplication), opens a video
// course and plays its episodes in both languages. Where the web engine cannot start on this
// display, the player card shows its video error; the program never ends.

#include "course_fake.h"

#include "core/preferences.h"
#include "host/application_attributes.h"
#include "providers/auth_provider.h"
#include "screens/course_detail_screen.h"
#include "toolkit/navigator.h"
#include "toolkit/provider.h"
#include "ui/orvanta_theme.h"
#include "widgets/course_video_player.h"
#include "widgets/edu_shared_widgets.h"

#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

using namespace course_testing;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using View = CourseDetailScreen::View;

namespace {

// The video host's player page, one per video id.
FakeHttpServer::Reply playerPage(const FakeHttpServer::Request &request) {
    FakeHttpServer::Reply reply;
    reply.contentType = "text/html; charset=utf-8";
    if (!request.path().startsWith(QStringLiteral("/video/"))) {
        reply.status = 404;
        reply.body = "not found";
        return reply;
    }
    const QByteArray id = request.path().mid(7).toUtf8();
    reply.body = "<!doctype html><html><head><title>player " + id +
                 "</title></head><body style=\"margin:0;background:#0b1220;color:#fff;font:28px sans-serif\">"
                 "<p style=\"padding:40px\">&#9654; " +
                 id + "</p></body></html>";
    return reply;
}

bool webEngineCanRender() {
    const QOpenGLContext *shared = QOpenGLContext::globalShareContext();
    return course_video_player::webViewBuiltIn() && shared && shared->isValid();
}

// Waits until the view shows the page titled `title`; false when its load failed or took too long.
bool played(QWebEngineView *view, const QString &title) {
    bool failed = false;
    const auto connection =
        QObject::connect(view, &QWebEngineView::loadFinished, view, [&failed](bool ok) { failed = failed || !ok; });
    // The first web view starts the engine's processes: slow on a loaded machine.
    const bool shown = waitUntil([&] { return failed || view->title() == title; }, 120000);
    QObject::disconnect(connection);
    return shown && !failed;
}

} // namespace

TEST(CoursePlayerOnX11, OpensACourseAndPlaysItsEpisodesInBothLanguages) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    FakeCourseService service;
    service.collections[kBasic] = numbered(4);
    FakeHttpServer player(&playerPage);
    // The episodes come through the back end's course-content function, the player page from the video host.
    CourseEnvironment env({QStringLiteral("SUPABASE_FUNCTIONS_BASE=") + service.base() + QStringLiteral("/functions/v1"),
                           QStringLiteral("VIDEO_PLAYER_BASE_URL=") + player.url().toString(QUrl::StripTrailingSlash)});
    testing_support::TemporaryPreferences prefs;
    AuthProvider auth;

    for (const auto &[locale, suffix] : {std::pair{QLocale::Polish, "pl"}, std::pair{QLocale::English, "en"}}) {
        SCOPED_TRACE(suffix);
        auto root = std::make_unique<QWidget>();
        root->resize(1280, 720);
        root->setLocale(QLocale(locale));
        auto *scope = new ProviderScope(root.get());
        scope->provideValue<AuthProvider>(&auth);
        auto *layout = new QVBoxLayout(root.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *navigator = new Navigator(root.get());
        layout->addWidget(navigator);
        navigator->addRoute("/", [](const QVariant &) { return new QLabel("root"); });
        navigator->pushNamed("/");
        root->show();

        auto *screen = new CourseDetailScreen({"Kurs Podstawowy", kBasic});
        navigator->push(screen, "/course-detail");
        ASSERT_TRUE(waitUntil([screen] { return screen->view() != View::Loading; }));
        ASSERT_EQ(screen->view(), View::Main);

        if (!webEngineCanRender()) {
            // No OpenGL on this display: the card says so and the screen goes on working.
            EXPECT_TRUE(screen->hasVideoError());
            EXPECT_EQ(screen->player(), nullptr);
            saveScreenshot(root.get(), QStringLiteral("course_player_x11_video_error_") + suffix);
            continue;
        }
        // Two episodes from where the member stands (the first run's move is stored): the second
        // replaces the web view with one of its own.
        for (int step = 0; step < 2; ++step) {
            const int index = screen->currentIndex();
            SCOPED_TRACE(index);
            const QString video = QStringLiteral("vid_%1").arg(index + 1);
            auto *view = qobject_cast<QWebEngineView *>(screen->player());
            ASSERT_NE(view, nullptr);
            EXPECT_FALSE(screen->hasVideoError());
            EXPECT_TRUE(view->isVisible());
            ASSERT_TRUE(played(view, QStringLiteral("player ") + video))
                << "title " << view->title().toStdString() << ", url " << view->url().toString().toStdString();
            EXPECT_GE(player.countRequests(QStringLiteral("/video/") + video), 1);
            pump(50);
            EXPECT_FALSE(screen->hasVideoError());
            if (step == 0) {
                saveScreenshot(root.get(), QStringLiteral("course_player_x11_playing_") + suffix);
                QTest::mouseClick(screen->nextButton(), Qt::LeftButton);
                ASSERT_TRUE(waitUntil([screen, index] { return screen->currentIndex() == index + 1; }));
            }
        }
        // The screen and its web view go while the program runs on.
        root.reset();
        pump(100);
    }
}

int main(int argc, char **argv) {
    setApplicationAttributes();
    // As scripts/run does: the web engine will not start as root with its sandbox on.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    OrvantaTheme::apply(app);
    QTemporaryDir prefs;
    Preferences::useDirectory(prefs.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
