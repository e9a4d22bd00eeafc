// The trading-session clock over fixed instants in winter and summer time: which session runs,
// the forex weekend, each region's own weekdays, the opens and closes still to come, the labels,
// and what is left without a zone database.

#include "features/market/trading_session_service.h"

#include "core/clock.h"

#include "test_support.h"
#include "timezone_test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;
using timezone_testing::utc;

namespace {

class TradingSessionClock : public ::testing::Test {
protected:
    // Both hooks are static and outlive the test. Left in place, a frozen clock or an empty zone
    // source would reach whatever test runs next in the process.
    void TearDown() override {
        Clock::setForTesting(nullptr);
        TradingSessionService::setZoneSourceForTesting(nullptr);
    }
    // The instant is parsed once and the lambda returns that number, so time stands still until
    // the next call, however long the checks take.
    static void at(const char *iso) {
        const qint64 ms = utc(iso).toMSecsSinceEpoch();
        Clock::setForTesting([ms] { return ms; });
    }
    // Flattens the list into one string, such as "🇺🇸 open 330, 🇪🇺 close 450", so that a single
    // comparison covers count, order, labels and times. The division drops part minutes, and an
    // empty list gives an empty string.
    static QString describe(const QList<UpcomingSessionEvent> &events) {
        QStringList parts;
        for (const auto &e : events)
            parts.append(QStringLiteral("%1 %2 %3").arg(e.emoji, e.label).arg(e.remaining.count() / 60000));
        return parts.join(QStringLiteral(", "));
    }
};

} // namespace

TEST_F(TradingSessionClock, TheSessionOfAnInstant) {
    // Where hours overlap, the rows fix which region wins. At 13:00Z on Monday Berlin is in
    // session and New York is at 08:00, so Europe is reported; at 14:30Z New York opens and USA
    // takes over, though Berlin is only at 15:30. The weekend cuts Friday's post-market at 17:00
    // New York, while on a Tuesday it still runs at 17:59.
    struct Case {
        const char *instant;
        const char *note;
        const char *region;
        const char *phase; // "" for none
        const char *label;
    } cases[] = {
        // Winter: New York UTC-5, Berlin UTC+1, Tokyo UTC+9.
        {"2025-01-10T21:59:00Z", "Fri 16:59 New York", "USA", "post-market", "USA – post-market"},
        {"2025-01-10T22:00:00Z", "Fri 17:00 New York", "Weekend", "", "Rynek zamknięty"},
        {"2025-01-12T21:59:00Z", "Sun 16:59 New York", "Weekend", "", "Rynek zamknięty"},
        // The forex week has opened, but it is Sunday in New York and Berlin and before Tokyo's
        // pre-market: no exchange trades yet.
        {"2025-01-12T22:00:00Z", "Sun 17:00 New York", "Closed", "", "Rynki zamknięte"},
        {"2025-01-12T23:30:00Z", "Mon 08:30 Tokyo", "Asia", "pre-market", "Azja – pre-market"},
        {"2025-01-13T00:00:00Z", "Mon 09:00 Tokyo", "Asia", "session", "Azja"},
        {"2025-01-13T13:00:00Z", "Mon 14:00 Berlin, 08:00 New York", "Europe", "session", "Europa"},
        {"2025-01-13T14:30:00Z", "Mon 09:30 New York, 15:30 Berlin", "USA", "session", "USA"},
        {"2025-01-13T07:30:00Z", "Mon 08:30 Berlin, 16:30 Tokyo", "Europe", "pre-market", "Europa – pre-market"},
        {"2025-01-13T06:30:00Z", "Mon 15:30 Tokyo, 01:30 New York", "Asia", "post-market", "Azja – post-market"},
        {"2025-01-13T07:00:00Z", "Mon 16:00 Tokyo, 08:00 Berlin", "Europe", "pre-market", "Europa – pre-market"},
        // Summer: New York UTC-4, Berlin UTC+2.
        {"2025-07-08T22:30:00Z", "Tue 18:30 New York, Wed 07:30 Tokyo", "Closed", "", "Rynki zamknięte"},
        {"2025-07-08T23:00:00Z", "Wed 08:00 Tokyo", "Asia", "pre-market", "Azja – pre-market"},
        {"2025-07-08T21:59:00Z", "Tue 17:59 New York", "USA", "post-market", "USA – post-market"},
        {"2025-07-11T20:59:00Z", "Fri 16:59 New York", "USA", "post-market", "USA – post-market"},
        {"2025-07-11T21:00:00Z", "Fri 17:00 New York", "Weekend", "", "Rynek zamknięty"},
        {"2025-07-13T21:30:00Z", "Sun 17:30 New York, Mon 06:30 Tokyo", "Closed", "", "Rynki zamknięte"},
        {"2025-07-09T07:00:00Z", "Wed 09:00 Berlin, 03:00 New York", "Europe", "session", "Europa"},
    };
    for (const Case &c : cases) {
        at(c.instant);
        const TradingSession session = TradingSessionService::getCurrentTradingSession();
        EXPECT_EQ(session.region, QString::fromLatin1(c.region)) << c.note;
        // A session without a phase becomes a null QString, which Qt compares as equal to the
        // empty string of the table.
        EXPECT_EQ(session.phase.value_or(QString()), QString::fromLatin1(c.phase)) << c.note;
        // Labels hold Polish letters and a dash, so they are decoded as UTF-8; region and phase
        // are plain ASCII.
        EXPECT_EQ(session.label, QString::fromUtf8(c.label)) << c.note;
    }
}

// The weekend rows count real hours to Sunday 17:00 New York. From Saturday 12:00 that is 29
// hours, or 1740 minutes; on the night the clocks go forward it is 28 hours, or 1680. Adding a day
// on the wall clock would miss that hour.
TEST_F(TradingSessionClock, TheOpensAndClosesStillToComeOnEachRegionsWeekdays) {
    // The minutes follow from local times. At 09:00Z New York is at 04:00, 330 minutes before its
    // 09:30 open, and Berlin at 10:00, 450 minutes before its 17:30 close. At 22:30Z in July Tokyo
    // is at 07:30, 90 minutes before 09:00, and Berlin at 00:30, 510 minutes before 09:00.
    struct Case {
        const char *instant;
        const char *note;
        // Weekday times count from the start of the current minute: at 09:40:30 the 16:00 close is
        // 380 minutes away, where counting the seconds would leave 379 whole minutes.
        const char *events; // emoji, label and whole minutes, soonest first
    } cases[] = {
        {"2025-01-13T09:00:00Z", "Mon 10:00 Berlin, 04:00 New York, 18:00 Tokyo", "🇺🇸 open 330, 🇪🇺 close 450"},
        {"2025-01-13T07:30:00Z", "Mon 08:30 Berlin, 16:30 Tokyo", "🇪🇺 open 30, 🇺🇸 open 420"},
        {"2025-01-13T14:40:30Z", "Mon 09:40:30 New York: seconds ignored", "🇪🇺 close 110, 🇺🇸 close 380"},
        // Saturday in Tokyo lists no Asian open.
        {"2025-07-11T20:30:00Z", "Fri 16:30 New York, Sat 05:30 Tokyo", ""},
        // The closed hours list the next opens as an open session does.
        {"2025-07-08T22:30:00Z", "Tue 18:30 New York, Wed 00:30 Berlin, 07:30 Tokyo", "🌏 open 90, 🇪🇺 open 510"},
        {"2025-01-12T22:00:00Z", "Sun 17:00 New York, Sun 23:00 Berlin, Mon 07:00 Tokyo", "🌏 open 120"},
        // The weekend waits for Sunday 17:00 New York, whatever the offset that day.
        {"2025-01-11T17:00:00Z", "Sat 12:00 New York", "🔓 open 1740"},
        {"2025-03-08T17:00:00Z", "Sat 12:00 New York before the clocks go forward", "🔓 open 1680"},
        {"2025-01-10T22:00:00Z", "Fri 17:00 New York", "🔓 open 2880"},
    };
    for (const Case &c : cases) {
        at(c.instant);
        // The events are worked out from the session as well as the clock, so both calls must see
        // the same instant.
        const auto session = TradingSessionService::getCurrentTradingSession();
        EXPECT_EQ(describe(TradingSessionService::getUpcomingEvents(session)), QString::fromUtf8(c.events)) << c.note;
    }
    // From 12:00:00.250 on Saturday to 17:00 on Sunday is 29 hours less 250 ms. The duration is
    // compared directly because describe would cut it to 1739 minutes.
    at("2025-01-11T17:00:00.250Z");
    const auto weekend = TradingSessionService::getUpcomingEvents({"Weekend", std::nullopt, "Rynek zamknięty"});
    ASSERT_EQ(weekend.size(), 1);
    EXPECT_EQ(weekend.first().remaining, 29h - 250ms) << "the weekend open is exact";
}

// With zones, Monday 14:30Z is the USA session, as the first test shows. Here each zone is
// invalid, so no region's hours can be worked out and a weekday can only read as Closed.
TEST_F(TradingSessionClock, WithoutTheZoneDatabaseOnlyTheUtcWeekdayIsLeft) {
    TradingSessionService::setZoneSourceForTesting([](const QByteArray &) { return QTimeZone(); });
    // Created before the first call to the service, so that the warnings of both instants land in
    // one log.
    testing_support::LogCapture log;
    at("2025-01-13T14:30:00Z"); // a Monday
    const TradingSession weekday = TradingSessionService::getCurrentTradingSession();
    EXPECT_EQ(weekday.region, "Closed");
    EXPECT_TRUE(TradingSessionService::getUpcomingEvents(weekday).isEmpty());
    at("2025-01-11T14:30:00Z"); // a Saturday
    EXPECT_EQ(TradingSessionService::getCurrentTradingSession().region, "Weekend");
    EXPECT_TRUE(log.contains("⚠️ [TRADING_SESSION] Error checking weekend: "));
    EXPECT_TRUE(log.contains("⚠️ [TRADING_SESSION] Error getting USA session: "));
    // This warning comes from the Monday call to getUpcomingEvents; the Saturday part asks only
    // for the session.
    EXPECT_TRUE(log.contains("⚠️ [TRADING_SESSION] Error calculating events: "));
}

// The known regions carry an empty stored label, which proves that the text is built from region,
// phase and the widget's locale. An unknown region such as Mars falls back to its stored label.
// The colour follows the phase: yellow before the market, green in session, blue after it, grey
// when closed or at the weekend.
TEST_F(TradingSessionClock, LabelsEmojiAndColoursOfEachSession) {
    QWidget polish;
    polish.setLocale(QLocale(QLocale::Polish));
    QWidget english;
    english.setLocale(QLocale(QLocale::English));
    struct Case {
        TradingSession session;
        const char *pl;
        const char *en;
        const char *emoji;
        QColor colour;
    } cases[] = {
        {{"Closed", std::nullopt, "Rynki zamknięte"}, "Rynek zamknięty", "Market closed", "\u23F8\uFE0F", {0x9E, 0x9E, 0x9E}},
        {{"Weekend", std::nullopt, "Rynek zamknięty"}, "Rynek zamknięty", "Market closed", "🌙", {0x9E, 0x9E, 0x9E}},
        {{"USA", "pre-market", ""}, "USA – pre-market", "USA – pre-market", "🇺🇸", {0xFF, 0xD6, 0x0A}},
        {{"USA", "session", ""}, "USA", "USA", "🇺🇸", {0x00, 0xD4, 0x6E}},
        {{"Europe", "pre-market", ""}, "Europa – pre-market", "Europe – pre-market", "🇪🇺", {0xFF, 0xD6, 0x0A}},
        {{"Europe", "session", ""}, "Europa", "Europe", "🇪🇺", {0x00, 0xD4, 0x6E}},
        {{"Asia", "post-market", ""}, "Azja – post-market", "Asia – post-market", "🌏", {0x00, 0xCF, 0xFF}},
        {{"Mars", std::nullopt, "stored"}, "stored", "stored", "💹", {0x00, 0xCF, 0xFF}},
    };
    for (const Case &c : cases) {
        const std::string what = QString(c.session.region + u' ' + c.session.phase.value_or(QString())).toStdString();
        EXPECT_EQ(TradingSessionService::getLocalizedLabel(&polish, c.session), QString::fromUtf8(c.pl)) << what;
        EXPECT_EQ(TradingSessionService::getLocalizedLabel(&english, c.session), QString::fromUtf8(c.en)) << what;
        EXPECT_EQ(TradingSessionService::getRegionEmoji(c.session.region), QString::fromUtf8(c.emoji)) << what;
        EXPECT_EQ(TradingSessionService::getSessionColor(c.session), c.colour) << what;
    }
}
