// The notification bell with its panel and the in-app toasts, over the desktop notification
// service fed by hand: the badge, the ages, the panel's views and languages and what closes it,
// the toasts' limit, lifetimes and clicks, and the shell's hooks (toasts over the shell, the
// lifecycle state it forwards).

#include "shell_fixture.h"

#include "core/clock.h"
#include "desktop/widgets/desktop_notification_bell.h"
#include "desktop/widgets/desktop_toast_overlay.h"
#include "services/desktop_notification_service.h"
#include "services/local_notifier.h"
#include "supabase/realtime_channel.h"
#include "ui/orvanta_theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTimeZone>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>

using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;

namespace {

const qint64 kNow = 1'772'446'530'000; // 2026-03-02T10:15:30Z

class QuietNotifier final : public LocalNotifier {
public:
    void setup(const QString &) override {}
    void show(const QString &, const QString &, std::function<void()>) override {}
};

// The service signed in and quiet: every click is recorded instead of routed.
class NotificationWidgets : public shell_test::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Clock::setForTesting([] { return kNow; });
        desktop().resetForTesting();
        desktop().setNotifier(std::make_unique<QuietNotifier>());
        desktop().setSystemLocaleSource([this] { return systemLocale; });
        desktop().setOpenerForTesting([this](NotificationMessage message) -> QCoro::Task<> {
            opened.append(message.messageId.value_or(QString()));
            co_return;
        });
        supabase::Session session;
        session.accessToken = QStringLiteral("access");
        session.user.id = QStringLiteral("11111111-1111-1111-1111-111111111111");
        auth.setSessionForTesting(session);
        desktop().setAuthProvider(&auth);
    }
    void TearDown() override {
        ShellFixture::TearDown();
        desktop().resetForTesting();
        desktop().setOpenerForTesting({});
        desktop().setSystemLocaleSource({});
        Clock::setForTesting(nullptr);
    }
    static DesktopNotificationService &desktop() { return DesktopNotificationService::instance(); }

    // One outbox row as the feed delivers it, made `ageSeconds` before now.
    void deliver(int id, const QString &eventType = QStringLiteral("SIGNAL_NEW"), qint64 ageSeconds = 30,
                 QJsonObject payload = {{"trader", "brastow"}, {"symbol", "eurusd"}, {"type", "BUY"}}) {
        supabase::PostgresChangePayload event;
        event.newRecord = QJsonObject{
            {"id", id},
            {"event_type", eventType},
            {"payload", payload},
            {"created_at", QDateTime::fromMSecsSinceEpoch(kNow - ageSeconds * 1000, Qt::UTC).toString(Qt::ISODate)}};
        runTask(desktop().onOutboxInsert(event));
    }

    // A sidebar-like column with the bell low in the window, as the shell places it.
    DesktopNotificationBell *openBell(bool collapsed = false) {
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->setLocale(appLocale);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, OrvantaTheme::shellBackground);
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        bell = new DesktopNotificationBell(collapsed, window.get());
        bell->setGeometry(0, 560, collapsed ? 64 : 210, 44);
        window->show();
        pump(10);
        return bell;
    }
    QWidget *panel() const { return bell->panel(); }
    template <typename T> T *inPanel(const char *name) const {
        return panel() ? panel()->findChild<T *>(name) : nullptr;
    }
    void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        pump(10);
    }
    // A click at a point of the window, delivered to whatever lies uppermost there.
    void clickWindowAt(const QPoint &point) {
        QWidget *target = window->childAt(point);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(window.get(), point));
        pump(10);
    }

    QLocale systemLocale{QLocale::Polish};
    QLocale appLocale{QLocale::English};
    QStringList opened;
    std::unique_ptr<QWidget> window;
    DesktopNotificationBell *bell = nullptr;
};

} // namespace

TEST_F(NotificationWidgets, TheBadgeCountsToNineThenReadsNinePlus) {
    openBell();
    EXPECT_EQ(bell->badgeText(), "");
    for (int id = 1; id <= 9; ++id)
        deliver(id);
    EXPECT_EQ(bell->badgeText(), "9");
    deliver(10);
    EXPECT_EQ(bell->badgeText(), "9+");
    EXPECT_EQ(DesktopNotificationBell::badgeText(0), "");
    EXPECT_EQ(DesktopNotificationBell::badgeText(81), "9+");
}

TEST_F(NotificationWidgets, AgesAreCutTowardsZeroPerUnit) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(kNow, Qt::UTC);
    const struct {
        qint64 secondsAgo;
        const char *expected;
    } cases[] = {{0, "0s"},
                 {59, "59s"},
                 {60, "1m"},
                 {12 * 60 + 59, "12m"},
                 {3600 - 1, "59m"},
                 {3600, "1h"},
                 {23 * 3600 + 59 * 60, "23h"},
                 {24 * 3600, "1d"},
                 {2 * 86400 + 3599, "2d"},
                 {-5, "-5s"}};
    for (const auto &c : cases)
        EXPECT_EQ(DesktopNotificationBell::timeAgo(now.addSecs(-c.secondsAgo), now), c.expected) << c.secondsAgo;
    // Milliseconds do not round up: 59.9 s is still 59s.
    EXPECT_EQ(DesktopNotificationBell::timeAgo(now.addMSecs(-59'900), now), "59s");
}

TEST_F(NotificationWidgets, ThePanelFloatsBesideTheBellAndMarkAllReadShowsOnlyWithUnread) {
    deliver(1);
    deliver(2, "CHAT_MESSAGE", 3 * 3600, {{"author_display_name", "Ann"}, {"channel_id", "analizy"}});
    openBell();
    click(bell);
    ASSERT_TRUE(bell->isPanelShown());
    const QRect geometry(panel()->mapTo(window.get(), QPoint()), panel()->size());
    const QPoint bellCorner = bell->mapTo(window.get(), QPoint(bell->width(), bell->height()));
    EXPECT_EQ(geometry.width(), 360);
    EXPECT_LE(geometry.height(), 520);
    EXPECT_EQ(geometry.left(), bellCorner.x() + 8);
    EXPECT_EQ(geometry.top() + geometry.height(), bellCorner.y());

    const QList<QAbstractButton *> tiles = panel()->findChildren<QAbstractButton *>("notification_tile");
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->findChild<QLabel *>("tile_age")->text(), "3h") << "newest first";
    EXPECT_EQ(tiles[1]->findChild<QLabel *>("tile_age")->text(), "30s");
    saveScreenshot(window.get(), "notification_panel_list");

    click(inPanel<QPushButton>("notification_mark_all_read"));
    EXPECT_EQ(desktop().unreadCount(), 0);
    pump(10);
    EXPECT_EQ(inPanel<QPushButton>("notification_mark_all_read"), nullptr) << "gone once used";
    EXPECT_EQ(bell->badgeText(), "");
}

TEST_F(NotificationWidgets, AnOutsideClickClosesThePanelAndAClickInsideDoesNot) {
    deliver(1);
    openBell();
    click(bell);
    ASSERT_TRUE(bell->isPanelShown());
    click(inPanel<QWidget>("notification_panel_title"));
    EXPECT_TRUE(bell->isPanelShown());
    clickWindowAt(QPoint(850, 40));
    EXPECT_FALSE(bell->isPanelShown());
    EXPECT_EQ(desktop().unreadCount(), 1) << "closing reads nothing";
}

TEST_F(NotificationWidgets, ATileClickClosesThePanelMarksTheEntryReadAndOpensIt) {
    deliver(7);
    deliver(8);
    openBell();
    click(bell);
    const QList<QAbstractButton *> tiles = panel()->findChildren<QAbstractButton *>("notification_tile");
    ASSERT_EQ(tiles.size(), 2);
    click(tiles[1]);
    pump(10);
    EXPECT_FALSE(bell->isPanelShown());
    EXPECT_EQ(opened, QStringList{"desktop_7"});
    EXPECT_TRUE(desktop().notifications().at(1).isRead);
    EXPECT_FALSE(desktop().notifications().at(0).isRead);
}

TEST_F(NotificationWidgets, SettingsFollowTheSystemLanguageAndThePanelReopensOnTheList) {
    appLocale = QLocale(QLocale::Polish);
    systemLocale = QLocale(QLocale::English);
    deliver(1);
    openBell();
    click(bell);
    EXPECT_EQ(inPanel<QLabel>("notification_panel_title")->text(), "Powiadomienia");
    EXPECT_EQ(inPanel<QPushButton>("notification_mark_all_read")->text(), "Odczytaj wszystko");
    QToolButton *settings = inPanel<QToolButton>("notification_panel_settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->toolTip(), "Settings");

    click(settings);
    EXPECT_EQ(inPanel<QLabel>("notification_panel_title")->text(), "Notification settings");
    EXPECT_EQ(inPanel<QLabel>("notification_settings_description")->text(),
              "Choose which notifications you want to receive on desktop.");
    EXPECT_EQ(inPanel<QPushButton>("notification_mark_all_read"), nullptr);
    auto *signals = inPanel<QAbstractButton>("category_toggle_signals");
    ASSERT_NE(signals, nullptr);
    EXPECT_EQ(signals->text(), "Trading signals");
    EXPECT_TRUE(signals->isChecked());
    saveScreenshot(window.get(), "notification_panel_settings_en_os_pl_app");

    // A click anywhere on the row switches the category off, for good and from the next one on.
    click(signals);
    EXPECT_FALSE(desktop().categoryEnabled().value(NotifCategory::signals));
    EXPECT_EQ(Preferences::instance().getBool("desktop_notif_enabled_signals"), false);
    EXPECT_FALSE(inPanel<QAbstractButton>("category_toggle_signals")->isChecked());
    EXPECT_EQ(desktop().notifications().size(), 1) << "what is listed stays";
    deliver(2);
    EXPECT_EQ(desktop().notifications().size(), 1);

    click(inPanel<QToolButton>("notification_panel_close"));
    EXPECT_FALSE(bell->isPanelShown());
    click(bell);
    EXPECT_NE(inPanel<QWidget>("notification_panel_list"), nullptr) << "made anew: the list again";
}

TEST_F(NotificationWidgets, TheCollapsedBellKeepsItsBadgeAndPanel) {
    deliver(1);
    deliver(2);
    openBell(true);
    EXPECT_EQ(bell->badgeText(), "2");
    click(bell);
    ASSERT_TRUE(bell->isPanelShown());
    EXPECT_EQ(panel()->findChildren<QAbstractButton *>("notification_tile").size(), 2);
    saveScreenshot(window.get(), "notification_bell_collapsed");
    clickWindowAt(QPoint(850, 40));
    EXPECT_FALSE(bell->isPanelShown());
}

TEST_F(NotificationWidgets, AnEmptyListSaysSoWithoutMarkAllRead) {
    openBell();
    click(bell);
    EXPECT_NE(inPanel<QWidget>("notification_panel_empty"), nullptr);
    EXPECT_EQ(inPanel<QPushButton>("notification_mark_all_read"), nullptr);
}

namespace {

// The overlay alone over a plain page; toasts come through show().
class Toasts : public NotificationWidgets {
protected:
    void SetUp() override {
        NotificationWidgets::SetUp();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        overlay = new DesktopToastOverlay(new QWidget, host.get());
        overlay->setGeometry(host->rect());
        host->show();
    }
    void TearDown() override {
        host.reset();
        NotificationWidgets::TearDown();
    }
    DesktopNotification notification(const QString &id, const QString &body = QStringLiteral("EURUSD BUY")) {
        DesktopNotification n;
        n.id = id;
        n.eventType = QStringLiteral("SIGNAL_NEW");
        n.title = QStringLiteral("Brastow – New signal 📈");
        n.body = body;
        n.createdAt = Clock::now();
        return n;
    }
    static void expire(QTimer *timer) {
        ASSERT_NE(timer, nullptr);
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
        pump(10);
    }

    std::unique_ptr<QWidget> host;
    DesktopToastOverlay *overlay = nullptr;
};

} // namespace

TEST_F(Toasts, AFourthPushesOutTheOldestAndEachLeavesOnItsOwnTimer) {
    for (const char *id : {"1", "2", "3"})
        overlay->show(notification(id));
    for (const char *id : {"1", "2", "3"}) {
        ASSERT_NE(overlay->timerOf(id), nullptr);
        EXPECT_TRUE(overlay->timerOf(id)->isActive());
        EXPECT_EQ(overlay->timerOf(id)->interval(), 5000);
    }
    QWidget *kept = overlay->toast("2");
    overlay->show(notification("4"));
    EXPECT_EQ(overlay->toastIds(), (QStringList{"4", "3", "2"}));
    EXPECT_EQ(overlay->toast("2"), kept) << "a staying toast keeps its card";

    // Past the slide-in: the newest stands at the top right corner (a loaded machine may take longer).
    EXPECT_TRUE(waitUntil(
        [&] {
            QWidget *newest = overlay->toast("4");
            return newest->geometry().right() + 1 == host->width() - 16 && newest->y() == 16;
        },
        3000));
    EXPECT_LT(overlay->toast("4")->y(), overlay->toast("3")->y());
    EXPECT_EQ(overlay->toast("4")->width(), 340);

    expire(overlay->timerOf("3"));
    EXPECT_EQ(overlay->toastIds(), (QStringList{"4", "2"}));
    EXPECT_TRUE(overlay->timerOf("2")->isActive()) << "the others run on";
    EXPECT_TRUE(overlay->timerOf("4")->isActive());
}

TEST_F(Toasts, AClickOpensAndMarksReadTheCloseMarkOnlyRemoves) {
    deliver(11);
    deliver(12);
    overlay->show(desktop().notifications().at(1)); // id 11
    overlay->show(desktop().notifications().at(0)); // id 12

    click(overlay->toast("12")->findChild<QToolButton *>("toast_close"));
    EXPECT_EQ(overlay->toastIds(), QStringList{"11"});
    EXPECT_FALSE(desktop().notifications().at(0).isRead);
    EXPECT_TRUE(opened.isEmpty());

    click(overlay->toast("11"));
    EXPECT_TRUE(overlay->toastIds().isEmpty());
    EXPECT_TRUE(desktop().notifications().at(1).isRead);
    EXPECT_EQ(opened, QStringList{"desktop_11"});
}

TEST_F(Toasts, AnEmptyBodyShowsTheTitleAlone) {
    overlay->show(notification("1", QString()));
    overlay->show(notification("2"));
    EXPECT_NE(overlay->toast("1")->findChild<QLabel *>("toast_title"), nullptr);
    EXPECT_EQ(overlay->toast("1")->findChild<QLabel *>("toast_body"), nullptr);
    EXPECT_NE(overlay->toast("2")->findChild<QLabel *>("toast_body"), nullptr);
}

TEST_F(NotificationWidgets, TheShellShowsToastsWhileActiveAndNothingOnceGone) {
    markOnboardingDone();
    MainNavigationScreen *screen = openMain();
    auto *shell = screen->findChild<DesktopShell *>();
    ASSERT_NE(shell, nullptr);
    DesktopToastOverlay *overlay = shell->toastOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isAncestorOf(shell->sidebar()));
    EXPECT_NE(shell->sidebar()->notificationBell(), nullptr);

    deliver(1, "SIGNAL_NEW");
    deliver(2, "CHAT_MESSAGE", 5,
            {{"author_display_name", "Ann"}, {"channel_id", "analizy"}, {"message_preview", "Hej"}});
    deliver(3, "NEWS_HIGH_IMPACT", 5, {{"title", "Decyzja Fed"}});
    EXPECT_EQ(overlay->toastIds(), (QStringList{"3", "2", "1"}));
    pump(400);
    saveScreenshot(root.get(), "toasts_over_the_shell");

    // Not active: the operating system shows it instead.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(desktop().lifecycleState, "inactive");
    deliver(4);
    EXPECT_EQ(overlay->toastIds().size(), 3);
    EXPECT_FALSE(overlay->toastIds().contains("4"));
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);

    root.reset();
    pump(10);
    deliver(5);
    EXPECT_EQ(desktop().notifications().first().id, "5") << "kept in the list all the same";
}

TEST(ShellLifecycle, EveryApplicationStateMapsToItsName) {
    const struct {
        Qt::ApplicationState state;
        const char *name;
    } cases[] = {{Qt::ApplicationActive, "resumed"},
                 {Qt::ApplicationInactive, "inactive"},
                 {Qt::ApplicationHidden, "hidden"},
                 {Qt::ApplicationSuspended, "paused"}};
    for (const auto &c : cases)
        EXPECT_EQ(DesktopNotificationService::lifecycleStateName(c.state), c.name);
}
