// The live-meeting pop-up over a scripted back end on 127.0.0.1: the four join states in both
// languages (with screenshots), the join button opening https links only, the day and time on the
// user's clock, and the answers that show nothing.

#include "scripted_screens.h"
#include "timezone_test_support.h"

#include "features/market/event_popup.h"
#include "features/onboarding/onboarding_coach_service.h"

#include "core/clock.h"
#include "core/detached.h"
#include "services/timezone_service.h"
#include "services/url_launcher.h"
#include "toolkit/overlays.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::FakeHttpServer;
using testing_support::LogCapture;
using testing_support::pump;
using testing_support::waitUntil;

namespace {

constexpr auto kNow = "2025-06-18T17:50:00Z"; // 19:50 in Warsaw

class EventPopupTest : public market_testing::ScriptedScreens {
protected:
    void SetUp() override {
        TimezoneService::resetForTesting();
        testing_support::runTask(TimezoneService::initialize());
        timezone_testing::select(QStringLiteral("Europe/Warsaw"));
        const qint64 ms = timezone_testing::utc(kNow).toMSecsSinceEpoch();
        Clock::setForTesting([ms] { return ms; });
        UrlLauncher::setOpenerForTesting([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
        openRoot(QSize(1000, 760));
    }
    void TearDown() override {
        if (QWidget *barrier = currentBarrierDialog(root.get()))
            closeBarrierDialog(barrier->findChild<EventPopup *>());
        waitUntil([&] { return finished; }, 2000);
        closeRoot();
        UrlLauncher::setOpenerForTesting(nullptr);
        Clock::setForTesting(nullptr);
        TimezoneService::resetForTesting();
        server->setHandler({});
    }

    // The procedure answers `body`; everything else is refused.
    void answer(const QJsonValue &body, int status = 200) {
        server->setHandler([body, status](const FakeHttpServer::Request &request) {
            if (request.path().endsWith(QStringLiteral("/rpc/get_upcoming_event")))
                return FakeHttpServer::jsonValue(status, body);
            return FakeHttpServer::json(404, "{}");
        });
    }

    static QJsonObject meeting(QJsonObject extra = {}) {
        QJsonObject row{{"id", "m1"},
                        {"title", "Sesja Q&A"},
                        {"description", "Plan na tydzień i pytania."},
                        {"event_type", "zoom"},
                        {"scheduled_at", "2025-06-18T18:00:00+00:00"},
                        {"duration_minutes", 60},
                        {"unlock_minutes_before", 5},
                        {"minutes_until_start", 10},
                        {"is_live_now", false},
                        {"is_link_active", false},
                        {"has_meeting_link", true},
                        {"meeting_link", QJsonValue::Null}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    // Runs the arrival's check; answers the pop-up once it shows (nullptr when none does).
    EventPopup *check(const QString &status = QStringLiteral("member")) {
        finished = false;
        auto task = [](EventPopupTest *self, QWidget *context, QString status) -> QCoro::Task<> {
            co_await EventPopup::checkAndShow(context, status);
            self->finished = true;
        };
        runDetached(task(this, navigator, status));
        waitUntil([&] { return finished || currentBarrierDialog(root.get()); }, 3000);
        QWidget *barrier = currentBarrierDialog(root.get());
        return barrier ? barrier->findChild<EventPopup *>() : nullptr;
    }

    static QString text(QWidget *popup, const char *name) {
        auto *label = popup->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    QList<QUrl> opened;
    bool finished = true;
};

} // namespace

TEST_F(EventPopupTest, TheFourJoinStatesInBothLanguages) {
    struct Case {
        const char *name;
        QJsonObject row;
        bool live;
        const char *joinPl; // the button's label, or the grey box's text
        const char *joinEn;
        bool button;
    } cases[] = {
        {"no_link",
         meeting({{"has_meeting_link", false}}),
         false,
         "Link zostanie dodany wkrótce",
         "Link zostanie dodany wkrótce",
         false},
        {"locked", meeting(), false, "Link aktywny 5 min przed spotkaniem", "Link aktywny 5 min przed spotkaniem", false},
        {"usable",
         meeting({{"minutes_until_start", 3}, {"is_link_active", true}, {"meeting_link", "https://zoom.us/j/42"}}),
         false,
         "Dołącz do spotkania",
         "Join meeting",
         true},
        {"live",
         meeting({{"is_live_now", true}, {"is_link_active", true}, {"meeting_link", "https://zoom.us/j/42"}}),
         true,
         "DOŁĄCZ TERAZ",
         "JOIN NOW",
         true},
    };
    for (const char *language : {"pl", "en"}) {
        speak(language);
        const bool polish = QByteArray(language) == "pl";
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + language);
            answer(c.row);
            EventPopup *popup = check();
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->isLive(), c.live);
            EXPECT_EQ(popup->accent(), c.live ? QColor(0xFF, 0x3B, 0x30) : QColor(0x00, 0xCF, 0xFF));
            EXPECT_EQ(text(popup, "event_popup_type"), "Zoom Meeting");
            EXPECT_EQ(text(popup, "event_popup_title"), "Sesja Q&A");
            EXPECT_EQ(text(popup, "event_popup_day"), "Dzisiaj");
            EXPECT_EQ(text(popup, "event_popup_time"), "o 20:00") << "18:00 UTC on a Warsaw clock";
            EXPECT_EQ(text(popup, "event_popup_duration"), "60 min");
            if (c.live) {
                EXPECT_EQ(text(popup, "event_popup_live_text"), "LIVE NOW");
                EXPECT_EQ(popup->findChild<QLabel *>("event_popup_countdown"), nullptr);
            } else {
                EXPECT_EQ(text(popup, "event_popup_countdown"),
                          QString::fromLatin1(c.row.value("minutes_until_start").toInt() == 3 ? "za 3 min" : "za 10 min"));
            }
            const QString join = QString::fromUtf8(polish ? c.joinPl : c.joinEn);
            auto *button = popup->findChild<QPushButton *>("event_popup_join");
            EXPECT_EQ(button != nullptr, c.button);
            EXPECT_EQ(button ? button->text() : text(popup, "event_popup_join_text"), join);
            testing_support::saveScreenshot(root.get(), QStringLiteral("event_popup_%1_%2").arg(c.name, language));

            QTest::mouseClick(popup->findChild<QPushButton *>("event_popup_close"), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return finished; }, 2000)) << "closing completes the check";
            EXPECT_EQ(currentBarrierDialog(root.get()), nullptr);
        }
    }
}

TEST_F(EventPopupTest, TheJoinButtonOpensHttpsLinksOnlyAndTheDialogStaysOpen) {
    answer(meeting({{"is_link_active", true}, {"meeting_link", "https://zoom.us/j/42?pwd=x"}}));
    EventPopup *popup = check();
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup->findChild<QPushButton *>("event_popup_join"), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://zoom.us/j/42?pwd=x")});
    EXPECT_NE(currentBarrierDialog(root.get()), nullptr);
    closeBarrierDialog(popup);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    for (const char *language : {"pl", "en"}) {
        speak(language);
        for (const char *link : {"zoommtg://zoom.us/join?confno=42", "file:///etc/passwd", "http://zoom.us/j/42"}) {
            SCOPED_TRACE(link);
            answer(meeting({{"is_link_active", true}, {"meeting_link", link}}));
            popup = check();
            ASSERT_NE(popup, nullptr);
            QTest::mouseClick(popup->findChild<QPushButton *>("event_popup_join"), Qt::LeftButton);
            SnackBar *bar = SnackBar::current(root.get());
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->text(), QByteArray(language) == "pl" ? "Nie można otworzyć linku" : "Cannot open link");
            EXPECT_EQ(bar->background(), QColor(0xFF, 0x3B, 0x30));
            EXPECT_NE(currentBarrierDialog(root.get()), nullptr) << "the dialog stays open";
            closeBarrierDialog(popup);
            ASSERT_TRUE(waitUntil([&] { return finished; }));
            SnackBar::hideCurrent(root.get());
        }
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(EventPopupTest, AnotherDayShowsPolishNamesAndTheTimeOnTheUsersClock) {
    timezone_testing::select(QStringLiteral("America/New_York"));
    speak("en");
    answer(meeting({{"scheduled_at", "2025-06-19T18:00:00Z"}, {"minutes_until_start", 1450}}));
    EventPopup *popup = check();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(text(popup, "event_popup_day"), "czwartek, 19 czerwca");
    EXPECT_EQ(text(popup, "event_popup_time"), "o 14:00");
    EXPECT_EQ(text(popup, "event_popup_countdown"), "za 1d");
    closeBarrierDialog(popup);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    // 00:30 on the 19th in Tokyo, where it is already the 19th: today there, though not in UTC.
    timezone_testing::select(QStringLiteral("Asia/Tokyo"));
    answer(meeting({{"scheduled_at", "2025-06-18T15:30:00Z"}}));
    const qint64 ms = timezone_testing::utc("2025-06-18T15:10:00Z").toMSecsSinceEpoch();
    Clock::setForTesting([ms] { return ms; });
    popup = check();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(text(popup, "event_popup_day"), "Dzisiaj");
    EXPECT_EQ(text(popup, "event_popup_time"), "o 00:30");
}

TEST_F(EventPopupTest, AMeetingInsideItsSlotCountsAsLiveButIsLoggedAsUpcoming) {
    answer(meeting({{"scheduled_at", "2025-06-18T17:30:00Z"}, {"minutes_until_start", -20}, {"is_link_active", true},
                    {"meeting_link", "https://zoom.us/j/42"}}));
    LogCapture log;
    EventPopup *popup = check();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isLive());
    EXPECT_EQ(popup->findChild<QPushButton *>("event_popup_join")->text(), "DOŁĄCZ TERAZ");
    EXPECT_TRUE(log.contains("📅 [EVENT_POPUP] 🔴 LIVE event: Sesja Q&A"));
    EXPECT_TRUE(log.contains("📅 [EVENT_POPUP] Showing popup for: Sesja Q&A (upcoming)"));
}

// A manager who keeps a meeting live past its hour keeps it live for members too, as on the calendar.
TEST_F(EventPopupTest, AMeetingStillFlaggedLiveAfterItsSlotShowsLive) {
    answer(meeting({{"scheduled_at", "2025-06-18T16:00:00Z"},
                    {"minutes_until_start", -120},
                    {"is_live_now", true},
                    {"is_link_active", true},
                    {"meeting_link", "https://zoom.us/j/42"}}));
    EventPopup *popup = check();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isLive());
    EXPECT_EQ(text(popup, "event_popup_live_text"), "LIVE NOW");
}

TEST_F(EventPopupTest, NothingShowsForAnEndedMeetingAnEmptyAnswerOrAFailure) {
    struct Case {
        const char *name;
        QJsonValue body;
        int status;
        const char *log;
    } cases[] = {
        {"ended", QJsonArray{meeting({{"scheduled_at", "2025-06-18T16:00:00Z"}, {"duration_minutes", 60}})}, 200,
         "📅 [EVENT_POPUP] Event already ended: Sesja Q&A"},
        {"empty", QJsonArray{}, 200, "📅 [EVENT_POPUP] No upcoming events"},
        {"null", QJsonValue(QJsonValue::Null), 200, "📅 [EVENT_POPUP] No upcoming events"},
        {"failure", QJsonObject{{"message", "boom"}}, 500, "❌ [EVENTS] Error getting upcoming event: "},
        {"unreadable", QJsonArray{meeting({{"title", 5}})}, 200, "❌ [EVENTS] Error getting upcoming event: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.body, c.status);
        LogCapture log;
        EXPECT_EQ(check(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << log.lines().join('\n').toStdString();
    }
    // The status travels as given; the back end decides what it may see.
    answer(QJsonArray{});
    check(QStringLiteral("anon"));
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(QJsonDocument::fromJson(server->requests().last().body).object(),
              (QJsonObject{{"p_user_status", "anon"}}));
}

TEST_F(EventPopupTest, EachNewMainScreenOffersTheMeetingAgainButNeverOverTheOnboarding) {
    answer(meeting());
    EventPopup *popup = check();
    ASSERT_NE(popup, nullptr);
    closeBarrierDialog(popup);
    ASSERT_TRUE(waitUntil([&] { return finished; }));

    // The main screen built again (a sign-in, a language change, the next start): nothing records
    // a shown meeting, so the same one is offered again, to a visitor as well.
    for (const char *status : {"member", "anon"}) {
        popup = check(QString::fromLatin1(status));
        ASSERT_NE(popup, nullptr) << status;
        closeBarrierDialog(popup);
        ASSERT_TRUE(waitUntil([&] { return finished; }));
    }

    // While the onboarding runs the pop-up waits for its end.
    answer(meeting({{"id", "m3"}}));
    auto onboarding = std::make_unique<OnboardingCoachService::RunningScope>();
    EXPECT_EQ(check(), nullptr);
    EXPECT_FALSE(finished) << "waiting, not given up";
    onboarding.reset();
    ASSERT_TRUE(waitUntil([&] { return currentBarrierDialog(root.get()) != nullptr; }));
    closeBarrierDialog(currentBarrierDialog(root.get())->findChild<EventPopup *>());
    ASSERT_TRUE(waitUntil([&] { return finished; }));
}
