// The growth dashboard over a scripted back end on 127.0.0.1: what each load asks for and shows,
// the range chips, the range read after the first three requests, overlapping loads, the refresh
// timer and the error view that a background failure leaves up. Screenshots of the 30-day, 1-day
// and 365-day ranges and of the error view in both languages.
#include "features/admin/admin_ceo_dashboard_screen.h"
#include "features/admin/ceo_dashboard_charts.h"

#include "core/detached.h"
#include "core/iso_date_time.h"
#include "supabase/supabase_client.h"
#include "toolkit/navigator.h"

#include "fake_http_server.h"
#include "test_support.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <gtest/gtest.h>

using supabase::ClientOptions;
using supabase::SupabaseClient;
using testing_support::FakeHttpServer;
using testing_support::pump;
using testing_support::runTask;
using testing_support::saveScreenshot;
using testing_support::waitUntil;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

QString isoAgo(qint64 seconds) {
    return formatIsoDateTime(QDateTime::currentDateTimeUtc().addSecs(-seconds));
}

class CeoDashboardScreen : public ::testing::Test {
public:
    void SetUp() override {
        server.setHandler([this](const Request &r) { return answer(r); });
        ClientOptions options;
        options.persistSession = false;
        runTask(SupabaseClient::initialize(server.url().toString(QUrl::StripTrailingSlash), "anon-key-of-the-test",
                                           options));
        // A year of sign-ups, a few a week and more lately, every third one premium.
        for (int i = 0; i < 80; ++i) {
            const qint64 age = qint64(std::pow(i / 80.0, 1.5) * 364 * 86400) + 3600 * (i % 5);
            signups.append(QJsonObject{{"id", QString::number(i)},
                                       {"created_at", isoAgo(age)},
                                       {"membership_status", i % 3 == 0 ? "PREMIUM" : "FREE"}});
        }
    }
    void TearDown() override {
        root.reset();
        pump(20);
        SupabaseClient::dispose();
    }

    Reply answer(const Request &r) {
        const QString path = r.path();
        Reply reply;
        if (failing) {
            reply = FakeHttpServer::jsonValue(500, QJsonObject{{"code", "XX000"}, {"message", "the database is down"}});
        } else if (path == "/rest/v1/rpc/get_total_users_count") {
            reply = FakeHttpServer::jsonValue(200, counts);
            reply.delayMs = countsDelayMs;
        } else if (path == "/rest/v1/push_tokens") {
            reply = FakeHttpServer::jsonValue(200, devices);
        } else if (path == "/rest/v1/users_auth" && !r.query("or").isEmpty()) {
            reply = FakeHttpServer::jsonValue(200, QJsonArray{QJsonObject{{"id", "d1"}}, QJsonObject{{"id", "d2"}}});
            reply.headers.append({"Content-Range", "0-1/" + QByteArray::number(deleted)});
        } else if (path == "/rest/v1/users_auth") {
            // Only the rows the window holds, as the back end filters them.
            const auto since = parseIsoDateTime(r.query("created_at").mid(4), ZonelessTime::Local);
            QJsonArray rows;
            for (const QJsonObject &row : std::as_const(signups))
                if (since && *parseIsoDateTime(row.value("created_at").toString(), ZonelessTime::Utc) >= *since)
                    rows.append(row);
            reply = FakeHttpServer::jsonValue(200, rows);
            reply.delayMs = std::exchange(nextSignupsDelayMs, 0);
        } else {
            reply = FakeHttpServer::jsonValue(404, QJsonObject{{"message", "no such path"}});
        }
        return reply;
    }

    AdminCeoDashboardScreen *open(const char *language = "pl", QSize size = {1000, 1000}) {
        root = std::make_unique<QWidget>();
        root->resize(size);
        root->setLocale(QLocale(QString::fromLatin1(language)));
        auto *navigator = new Navigator(root.get());
        navigator->resize(root->size());
        root->show();
        auto *screen = new AdminCeoDashboardScreen;
        runDetached(ignore(navigator->push(screen)));
        return screen;
    }
    static QCoro::Task<> ignore(QCoro::Task<QVariant> task) { co_await task; }

    bool loaded(AdminCeoDashboardScreen *screen) const {
        return !screen->state().loading && find("ceo_body") && !find("ceo_loading");
    }
    template <typename T = QWidget> T *find(const QString &name) const { return root->findChild<T *>(name); }
    QString text(const QString &name) const {
        auto *label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none: %1>").arg(name);
    }
    QList<Request> requestsTo(const QString &path, const QString &withParam = {}) const {
        QList<Request> found;
        for (const Request &r : server.requests())
            if (r.path() == path && (withParam.isEmpty() || !r.query(withParam).isEmpty()))
                found.append(r);
        return found;
    }
    qsizetype signupReads() const { return requestsTo("/rest/v1/users_auth", "created_at").size(); }
    static void tick(AdminCeoDashboardScreen *screen) {
        QMetaObject::invokeMethod(screen->refreshTimer(), "timeout", Qt::DirectConnection);
    }
    void click(const QString &name) {
        auto *button = find<QAbstractButton>(name);
        ASSERT_TRUE(button) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The figures have counted up to their values.
    bool settled(const QString &heroTotal) const { return text("ceo_hero_total") == heroTotal; }

    FakeHttpServer server;
    std::unique_ptr<QWidget> root;
    QJsonValue counts = QJsonArray{QJsonObject{{"anon_count", 4}, {"free_count", 3}, {"premium_count", 1}}};
    QJsonArray devices{QJsonObject{{"device_id", "phone-a"}}, QJsonObject{{"device_id", "phone-a"}},
                       QJsonObject{{"device_id", "tablet-b"}}, QJsonObject{{"device_id", QJsonValue::Null}}};
    int deleted = 2;
    QList<QJsonObject> signups;
    bool failing = false;
    int countsDelayMs = 0;
    int nextSignupsDelayMs = 0;
};

} // namespace

TEST_F(CeoDashboardScreen, LoadsEveryFigureOfTheDefaultRange) {
    AdminCeoDashboardScreen *screen = open("pl", {1000, 2000});
    EXPECT_TRUE(screen->state().loading);
    EXPECT_TRUE(find("ceo_loading")) << "the first frame shows the loading view";
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));

    // The requests: both time filters are UTC instants.
    const QString midnight = ceo_dashboard::utcFilterValue(
        ceo_dashboard::startOfDay(QDateTime::currentDateTime(), QTimeZone::systemTimeZone()));
    const QList<Request> deviceReads = requestsTo("/rest/v1/push_tokens");
    ASSERT_EQ(deviceReads.size(), 1);
    EXPECT_EQ(deviceReads.first().query("select"), "device_id");
    EXPECT_EQ(deviceReads.first().query("is_active"), "eq.true");
    EXPECT_EQ(deviceReads.first().query("last_seen_at"), "gte." + midnight);
    const QList<Request> deletedReads = requestsTo("/rest/v1/users_auth", "or");
    ASSERT_EQ(deletedReads.size(), 1);
    EXPECT_EQ(deletedReads.first().query("or"), "(status.eq.DELETED,deleted_at.not.is.null)");
    EXPECT_TRUE(deletedReads.first().header("Prefer").contains("count=exact"));
    const QList<Request> signupRequests = requestsTo("/rest/v1/users_auth", "created_at");
    ASSERT_EQ(signupRequests.size(), 1);
    const QString since = signupRequests.first().query("created_at");
    EXPECT_TRUE(since.startsWith("gte.") && since.endsWith("Z")) << since.toStdString();
    EXPECT_NEAR(parseIsoDateTime(since.mid(4), ZonelessTime::Local)->secsTo(QDateTime::currentDateTime()), 30 * 86400,
                60);
    EXPECT_EQ(signupRequests.first().query("order"), "created_at.asc");

    const auto &state = screen->state();
    EXPECT_EQ(state.total, 8);
    EXPECT_EQ(state.activeToday, 2) << "one device under two rows counts once";
    EXPECT_EQ(state.deleted, 2);
    ASSERT_EQ(state.daily.size(), 30);
    EXPECT_EQ(state.daily.last().date.date(), QDate::currentDate().addDays(-1));

    ASSERT_TRUE(waitUntil([&] { return settled("8"); })) << text("ceo_hero_total").toStdString();
    EXPECT_EQ(text("ceo_card_active_value"), "2");
    EXPECT_EQ(find("ceo_card_active")->property("trend"), "TrendDirection.up");
    EXPECT_EQ(find("ceo_card_anon")->property("trend"), "TrendDirection.neutral");
    EXPECT_EQ(text("ceo_card_free_percent"), "37.5%");
    EXPECT_EQ(text("ceo_card_premium_percent"), "12.5%");
    EXPECT_EQ(text("ceo_conversion_value"), "12.50%");
    EXPECT_EQ(text("ceo_retention_value"), "25.0%");
    EXPECT_EQ(text("ceo_retention_subtitle"), "2/8");
    EXPECT_EQ(text("ceo_deleted_value"), "2");
    QStringList legend;
    for (QLabel *label : root->findChildren<QLabel *>("ceo_pie_legend_value"))
        legend.append(label->text());
    EXPECT_EQ(legend, (QStringList{"3 (75.0%)", "1 (25.0%)"}));
    EXPECT_EQ(find<ceo_dashboard::DistributionRing>("ceo_distribution_ring")->sectionLabels(),
              (QStringList{"75%", "25%"}));
    EXPECT_TRUE(text("ceo_last_update").startsWith("Ostatnia aktualizacja: "));
    EXPECT_TRUE(text("ceo_hero_subtitle").endsWith(" nowych w ostatnie 30 dni"));
    // The cards' shares and the ring's count different wholes, and say so.
    EXPECT_EQ(text("ceo_card_shares_note"), "% kart: udział we wszystkich 8 użytkownikach, z niezalogowanymi");
    QLabel *ringNote = find("ceo_distribution")->findChild<QLabel *>("subtitle");
    ASSERT_TRUE(ringNote);
    EXPECT_EQ(ringNote->text(), "Udział wśród 4 kont FREE i PREMIUM, bez niezalogowanych");

    auto *bars = find<ceo_dashboard::DailySignupsChart>("ceo_daily_chart");
    ASSERT_TRUE(bars);
    EXPECT_EQ(bars->barWidthPx(), 8);
    const QStringList under = bars->bottomLabels();
    EXPECT_FALSE(under.at(0).isEmpty());
    EXPECT_TRUE(under.at(1).isEmpty());
    EXPECT_FALSE(under.at(2).isEmpty());
    // The pointer over the last bar touches it.
    bars->window()->activateWindow();
    QTest::mouseMove(bars, QPoint(bars->width() - 14, bars->height() / 2));
    EXPECT_TRUE(waitUntil([&] { return bars->hovered() == 29; })) << bars->hovered();
    EXPECT_EQ(bars->tooltipLines(29).size(), 3);
    EXPECT_TRUE(bars->tooltipLines(29).at(1).startsWith("FREE: "));
    auto *line = find<ceo_dashboard::GrowthChart>("ceo_growth_chart");
    line->setHovered(29);
    EXPECT_EQ(line->tooltipLines(29).at(1),
              QString::number(state.growth.last().runningTotal) + QStringLiteral(" użytkowników"));
    saveScreenshot(root.get(), "ceo_dashboard_30_days");
}

TEST_F(CeoDashboardScreen, RangeChipsReloadThroughTheLoadingView) {
    counts = QJsonArray{QJsonObject{{"anon_count", 12}, {"free_count", 1958}, {"premium_count", 327}}};
    AdminCeoDashboardScreen *screen = open("pl", {1000, 2000});
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    const qsizetype before = signupReads();

    click("ceo_range_1");
    EXPECT_TRUE(find("ceo_loading")) << "a chip reloads through the loading view";
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    EXPECT_EQ(signupReads(), before) << "the one-day range reads no sign-ups";
    ASSERT_EQ(screen->state().daily.size(), 1);
    EXPECT_EQ(screen->state().daily.first().freeSignups, 1958);
    EXPECT_EQ(screen->state().daily.first().premiumSignups, 327);
    EXPECT_EQ(screen->state().growth.first().runningTotal, 2285);
    EXPECT_EQ(text("ceo_hero_subtitle"), "12 ANON + 1958 FREE + 327 PREMIUM");
    EXPECT_EQ(text("ceo_average_value"), "2285.0");
    ASSERT_TRUE(waitUntil([&] { return settled("2 297"); }));
    saveScreenshot(root.get(), "ceo_dashboard_1_day");

    // The selected chip reloads too.
    click("ceo_range_1");
    EXPECT_TRUE(find("ceo_loading"));
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));

    click("ceo_range_365");
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    EXPECT_EQ(signupReads(), before + 1);
    ASSERT_EQ(screen->state().daily.size(), 365);
    EXPECT_EQ(find<ceo_dashboard::DailySignupsChart>("ceo_daily_chart")->barWidthPx(), 3);
    EXPECT_EQ(text("ceo_hero_subtitle"),
              QStringLiteral("+%1 nowych w ostatnim roku").arg(ceo_dashboard::signupsOf(screen->state().daily)));
    EXPECT_EQ(find("ceo_growth")->findChild<QLabel *>("subtitle")->text(), "Ostatni rok");
    EXPECT_GE(find<ceo_dashboard::GrowthChart>("ceo_growth_chart")->bottomValue(), 0) << "no axis below 0";
    ASSERT_TRUE(waitUntil([&] { return settled("2 297"); }));
    saveScreenshot(root.get(), "ceo_dashboard_365_days");
}

TEST_F(CeoDashboardScreen, TheRefreshTimerReplacesTheValuesWithoutTheLoadingView) {
    AdminCeoDashboardScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    QTimer *timer = screen->refreshTimer();
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 120000);
    EXPECT_FALSE(timer->isSingleShot());

    counts = QJsonArray{QJsonObject{{"anon_count", 10}, {"free_count", 20}, {"premium_count", 30}}};
    const qsizetype before = requestsTo("/rest/v1/rpc/get_total_users_count").size();
    tick(screen);
    EXPECT_FALSE(screen->state().loading);
    EXPECT_FALSE(find("ceo_loading"));
    bool spun = false;
    ASSERT_TRUE(waitUntil([&] {
        spun = spun || find("ceo_loading");
        return screen->state().total == 60;
    }));
    EXPECT_FALSE(spun) << "a background refresh never shows the loading view";
    EXPECT_EQ(requestsTo("/rest/v1/rpc/get_total_users_count").size(), before + 1);
    ASSERT_TRUE(waitUntil([&] { return settled("60"); }));
}

TEST_F(CeoDashboardScreen, TheRangeIsReadAfterTheFirstThreeRequests) {
    AdminCeoDashboardScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    const qsizetype before = signupReads();

    // A background refresh waits for its counts while a chip is tapped: both loads use 7 days.
    countsDelayMs = 600;
    tick(screen);
    click("ceo_range_7");
    ASSERT_TRUE(waitUntil([&] { return signupReads() == before + 2 && loaded(screen); }));
    for (const Request &r : requestsTo("/rest/v1/users_auth", "created_at").mid(before)) {
        const auto since = parseIsoDateTime(r.query("created_at").mid(4), ZonelessTime::Local);
        EXPECT_NEAR(since->secsTo(QDateTime::currentDateTime()), 7 * 86400, 60);
    }
    EXPECT_EQ(screen->state().daily.size(), 7);
}

TEST_F(CeoDashboardScreen, TheLastLoadToFinishWins) {
    AdminCeoDashboardScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    const qsizetype before = signupReads();

    // The background refresh of 30 days is slow on its sign-ups; the 7-day load overtakes it.
    nextSignupsDelayMs = 800;
    tick(screen);
    ASSERT_TRUE(waitUntil([&] { return signupReads() == before + 1; }));
    click("ceo_range_7");
    ASSERT_TRUE(waitUntil([&] { return loaded(screen) && screen->state().daily.size() == 7; }));
    ASSERT_TRUE(waitUntil([&] { return screen->state().daily.size() == 30; }))
        << "the slower load finished last and set the screen";
    EXPECT_EQ(screen->state().selectedDays, 7);
}

TEST_F(CeoDashboardScreen, ABackgroundFailureLeavesTheErrorViewUpUntilALoadWithTheSpinner) {
    AdminCeoDashboardScreen *screen = open("pl", {1000, 800});
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));

    failing = true;
    tick(screen);
    ASSERT_TRUE(waitUntil([&] { return find("ceo_error"); }));
    EXPECT_TRUE(text("ceo_error_text").startsWith("Błąd ładowania danych: ")) << text("ceo_error_text").toStdString();
    EXPECT_TRUE(text("ceo_error_text").contains("the database is down"));
    EXPECT_EQ(screen->state().free, 3) << "the values of the last success stay";
    EXPECT_TRUE(find("ceo_header")->isVisible());
    EXPECT_EQ(find<QPushButton>("ceo_retry")->text(), "Spróbuj ponownie");
    saveScreenshot(root.get(), "ceo_dashboard_error");

    // A later background success updates the values behind the error view.
    failing = false;
    counts = QJsonArray{QJsonObject{{"anon_count", 1}, {"free_count", 5}, {"premium_count", 2}}};
    tick(screen);
    ASSERT_TRUE(waitUntil([&] { return screen->state().free == 5; }));
    pump(50);
    EXPECT_TRUE(find("ceo_error"));
    EXPECT_TRUE(screen->state().error.has_value());

    click("ceo_retry");
    EXPECT_TRUE(find("ceo_loading"));
    ASSERT_TRUE(waitUntil([&] { return loaded(screen); }));
    EXPECT_FALSE(find("ceo_error"));
    EXPECT_FALSE(screen->state().error.has_value());
    ASSERT_TRUE(waitUntil([&] { return settled("8"); }));
}

TEST_F(CeoDashboardScreen, AnUnreadableCountIsAFailureAndTheRetryButtonFollowsTheLanguage) {
    counts = QJsonArray{QJsonObject{{"anon_count", 1}, {"free_count", "3"}, {"premium_count", 2}}};
    AdminCeoDashboardScreen *screen = open("en", {1000, 800});
    ASSERT_TRUE(waitUntil([&] { return find("ceo_error"); }));
    EXPECT_EQ(text("ceo_error_text"), "Błąd ładowania danych: Exception: free_count is not a number: 3");
    EXPECT_EQ(find<QPushButton>("ceo_retry")->text(), "Try again");
    EXPECT_EQ(signupReads(), 0) << "the load ended at the counts";
    saveScreenshot(root.get(), "ceo_dashboard_error_en");

    // An empty list is no failure: the counts are 0 and the load completes.
    counts = QJsonArray();
    click("ceo_retry");
    ASSERT_TRUE(waitUntil([&] { return loaded(screen) && !find("ceo_error"); }));
    EXPECT_EQ(screen->state().total, 0);
    EXPECT_FALSE(find("ceo_distribution")) << "no pie without accounts";
    ASSERT_TRUE(waitUntil([&] { return settled("0"); }));
    EXPECT_EQ(text("ceo_card_free_percent"), "0%");
    EXPECT_EQ(text("ceo_conversion_value"), "0.00%");
    EXPECT_EQ(text("ceo_retention_value"), "0%");
}
