// The rules of the daily entries editor and the meeting calendar: line lists, local wall-clock
// times against stored UTC instants (winter, summer and across the change), the audience labels
// and chips, status and order of the list, the new-meeting form and its checks.
#include "features/admin/codzienne_wpisy_screen.h"
#include "features/admin/event_management_screen.h"
#include "features/chat/event_chat_card.h"

#include "core/clock.h"

#include "test_support.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ctime>

using Screen = EventManagementScreen;

namespace {

// The device's own zone (TZ) for the lifetime of the object.
class DeviceZone final {
public:
    explicit DeviceZone(const char *zone) : _had(qEnvironmentVariableIsSet("TZ")), _previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~DeviceZone() {
        if (_had)
            qputenv("TZ", _previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool _had;
    QByteArray _previous;
};

QDateTime utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toUTC();
}

QDateTime local(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), QStringLiteral("yyyy-MM-dd HH:mm"));
}

ScheduledEvent meeting(const QString &id, const QDateTime &start, bool live = false) {
    ScheduledEvent event;
    event.id = id;
    event.scheduledAt = start;
    event.isLiveNow = live;
    return event;
}

QStringList ids(const QList<ScheduledEvent> &events) {
    QStringList out;
    for (const ScheduledEvent &e : events)
        out << e.id;
    return out;
}

} // namespace

// --- Daily entries --------------------------------------------------------------------------------

TEST(DailyEntriesLines, OnlyBlankLinesAreDroppedAndKeptLinesStayAsTyped) {
    const struct {
        const char *typed;
        QStringList stored;
    } cases[] = {
        {"A\n\n   \n B", {"A", " B"}},  {"", {}}, {"\n\n", {}}, {"  lead\ttrail  \nx", {"  lead\ttrail  ", "x"}},
        {"\t\nCPI 0,3%", {"CPI 0,3%"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CodzienneWpisyScreen::linesOf(QString::fromUtf8(c.typed)), c.stored) << c.typed;
}

TEST(DailyEntriesLines, StoredColumnsBecomeFieldTexts) {
    const struct {
        const char *stored;
        const char *field;
    } cases[] = {
        {R"(["A", " B"])", "A\n B"},
        {R"(["A", null, "", "C"])", "A\nC"},
        {R"([])", ""},
        {R"("a single text")", ""},
        {R"({"x": "y"})", ""},
        {R"(null)", ""},
    };
    for (const auto &c : cases) {
        const QJsonValue column = QJsonDocument::fromJson(QByteArray("[") + c.stored + "]").array().first();
        EXPECT_EQ(CodzienneWpisyScreen::fieldText(column), QString::fromUtf8(c.field)) << c.stored;
    }
    // What a save stores reads back as the same lines.
    const QString typed = QStringLiteral("A\n\n   \n B");
    const QJsonObject row = CodzienneWpisyScreen::overviewRow(QStringLiteral("2026-03-10"), {typed});
    EXPECT_EQ(CodzienneWpisyScreen::fieldText(row.value("macro_data")), QStringLiteral("A\n B"));
}

TEST(DailyEntriesLines, EverySaveWritesAllSevenColumns) {
    const QJsonObject row = CodzienneWpisyScreen::overviewRow(
        QStringLiteral("2026-03-10"), {QStringLiteral("m"), {}, {}, {}, {}, QStringLiteral("ctx\n")});
    EXPECT_EQ(row.keys().size(), 7);
    EXPECT_EQ(row.value("date").toString(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(row.value("macro_data").toArray(), QJsonArray({"m"}));
    for (const char *empty : {"market_analysis", "general_context", "macro_data_en", "market_analysis_en"}) {
        EXPECT_TRUE(row.value(QLatin1String(empty)).isArray()) << empty;
        EXPECT_TRUE(row.value(QLatin1String(empty)).toArray().isEmpty()) << empty;
    }
    EXPECT_EQ(row.value("general_context_en").toArray(), QJsonArray({"ctx"}));
}

// --- Times ------------------------------------------------------------------------------------------

TEST(MeetingTimes, LocalWallClockAndStoredInstant) {
    const DeviceZone zone("Europe/Warsaw");
    const struct {
        const char *date;
        int hour;
        const char *stored;
    } cases[] = {
        {"2026-01-15", 18, "2026-01-15T17:00:00.000Z"},
        {"2026-07-15", 18, "2026-07-15T16:00:00.000Z"},
        // Summer time begins at 02:00 on 29 March 2026.
        {"2026-03-28", 18, "2026-03-28T17:00:00.000Z"},
        {"2026-03-29", 18, "2026-03-29T16:00:00.000Z"},
        {"2026-10-25", 1, "2026-10-24T23:00:00.000Z"},
        {"2026-10-25", 18, "2026-10-25T17:00:00.000Z"},
    };
    for (const auto &c : cases) {
        Screen::MeetingForm form;
        form.date = QDate::fromString(QString::fromLatin1(c.date), Qt::ISODate);
        form.time = QTime(c.hour, 0);
        const QString stored = Screen::utcText(Screen::startOf(form));
        EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << c.date;
        // Opening the stored meeting shows the same date and time.
        const Screen::MeetingForm back = Screen::formOf(meeting("m", utc(c.stored)));
        EXPECT_EQ(back.date, form.date) << c.date;
        EXPECT_EQ(back.time, form.time) << c.date;
        EXPECT_EQ(Screen::updateValues(back).value("scheduled_at").toString(), stored) << "saved unchanged";
    }
    EXPECT_EQ(Screen::startText(utc("2026-01-15T17:00:00Z")), QStringLiteral("15.01.2026 18:00"));
    EXPECT_EQ(Screen::startText(utc("2026-07-15T16:00:00Z")), QStringLiteral("15.07.2026 18:00"));
}

TEST(MeetingTimes, NewMeetingDefaults) {
    const DeviceZone zone("Europe/Warsaw");
    const Screen::MeetingForm form = Screen::newMeetingForm(local("2026-03-10 14:30"));
    EXPECT_EQ(form.date, QDate(2026, 3, 11));
    EXPECT_EQ(form.time, QTime(18, 0));
    EXPECT_EQ(form.eventType, QStringLiteral("zoom"));
    EXPECT_EQ(form.durationMinutes, 60);
    EXPECT_EQ(form.unlockMinutesBefore, 15);
    EXPECT_EQ(form.audience, QStringList({"ANON", "FREE", "PREMIUM"}));
    EXPECT_TRUE(form.title.isEmpty() && form.description.isEmpty() && form.meetingLink.isEmpty());
    // 24 hours on, across the change to summer time: 18:00 of the next date at its own offset.
    const Screen::MeetingForm spring = Screen::newMeetingForm(local("2026-03-28 12:00"));
    EXPECT_EQ(spring.date, QDate(2026, 3, 29));
    EXPECT_EQ(Screen::utcText(Screen::startOf(spring)), QStringLiteral("2026-03-29T16:00:00.000Z"));
}

// --- Audience ---------------------------------------------------------------------------------------

TEST(MeetingAudience, BadgeLabels) {
    const struct {
        QStringList audience;
        const char *label;
        QColor colour;
    } cases[] = {
        {{"ANON", "FREE", "PREMIUM"}, "WSZYSCY", QColor(0x00, 0xE6, 0x76)},
        {{"PREMIUM", "ANON", "FREE"}, "WSZYSCY", QColor(0x00, 0xE6, 0x76)},
        {{"PREMIUM"}, "PREMIUM", QColor(0xFF, 0xD7, 0x00)},
        {{"FREE"}, "FREE+", QColor(0x00, 0xCF, 0xFF)},
        {{"FREE", "PREMIUM"}, "FREE+", QColor(0x00, 0xCF, 0xFF)},
        {{"ANON", "PREMIUM"}, "ANON+PREMIUM", QColor(0x88, 0x88, 0x88)},
        {{"ANON"}, "ANON", QColor(0x88, 0x88, 0x88)},
        {{"ANON", "FREE"}, "ANON+FREE", QColor(0x88, 0x88, 0x88)},
        {{}, "", QColor(0x88, 0x88, 0x88)},
    };
    for (const auto &c : cases) {
        const Screen::AudienceBadge badge = Screen::audienceBadge(c.audience);
        EXPECT_EQ(badge.label, QString::fromLatin1(c.label)) << c.audience.join(',').toStdString();
        EXPECT_EQ(badge.colour, c.colour) << c.label;
    }
}

TEST(MeetingAudience, SwitchAndChips) {
    const QStringList all{"ANON", "FREE", "PREMIUM"};
    EXPECT_EQ(Screen::toggledEveryone(all), QStringList({"PREMIUM"}));
    EXPECT_EQ(Screen::toggledEveryone({"PREMIUM", "FREE", "ANON"}), QStringList({"PREMIUM"}));
    EXPECT_EQ(Screen::toggledEveryone({"PREMIUM"}), all);
    EXPECT_EQ(Screen::toggledEveryone({}), all);

    const struct {
        QStringList before;
        const char *chip;
        QStringList after;
    } taps[] = {
        {{"PREMIUM"}, "PREMIUM", {"PREMIUM"}}, // PREMIUM never empties the list
        {{"FREE"}, "FREE", {}},                // the others may: the save then refuses
        {{"ANON"}, "ANON", {}},
        {all, "ANON", {"FREE", "PREMIUM"}},
        {{"FREE", "PREMIUM"}, "ANON", {"FREE", "PREMIUM", "ANON"}}, // appended: the order of choosing
        {{"FREE", "PREMIUM"}, "PREMIUM", {"FREE"}},
        {{}, "PREMIUM", {"PREMIUM"}},
    };
    for (const auto &t : taps)
        EXPECT_EQ(Screen::toggledChip(t.before, QString::fromLatin1(t.chip)), t.after)
            << t.before.join(',').toStdString() << " tap " << t.chip;
}

// --- Status and order --------------------------------------------------------------------------------

TEST(MeetingStatus, LiveFinishedUpcomingAndTheListOrder) {
    const QDateTime now = utc("2026-03-10T12:00:00Z");
    const struct {
        const char *start;
        bool live;
        Screen::Status status;
    } cases[] = {
        {"2026-03-10T11:59:00Z", false, Screen::Status::Live}, // inside its hour: live, as members see it
        {"2026-03-10T11:59:00Z", true, Screen::Status::Live},
        {"2026-03-10T11:00:00Z", false, Screen::Status::Live},     // its end exactly now
        {"2026-03-10T10:59:00Z", false, Screen::Status::Finished}, // its hour over
        {"2026-03-10T10:59:00Z", true, Screen::Status::Live},      // over, but still flagged live
        {"2026-03-10T12:00:00Z", false, Screen::Status::Upcoming}, // starting exactly now
        {"2026-03-11T17:00:00Z", true, Screen::Status::Live},      // live before its start
        {"2026-03-11T17:00:00Z", false, Screen::Status::Upcoming},
        {"2026-03-01T10:00:00Z", false, Screen::Status::Finished},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Screen::statusOf(meeting("m", utc(c.start), c.live), now), c.status) << c.start << c.live;

    const QList<ScheduledEvent> stored{
        meeting("finished-early", utc("2026-03-01T10:00:00Z")),
        meeting("live-late", utc("2026-03-12T10:00:00Z"), true),
        meeting("upcoming", utc("2026-03-11T17:00:00Z")),
        meeting("just-started", utc("2026-03-10T11:59:00Z")),
        meeting("live-early", utc("2026-03-10T11:00:00Z"), true),
        meeting("finished-today", utc("2026-03-10T09:00:00Z")),
    };
    EXPECT_EQ(ids(Screen::sortedForList(stored, now)),
              QStringList({"live-early", "just-started", "live-late", "finished-early", "finished-today", "upcoming"}));
}

// The calendar, the members' pop-up and the chat's meeting card read one state from one rule: a
// Q&A that began at 19:45 for an hour is live on all three at 20:25.
TEST(MeetingStatus, TheCalendarThePopUpAndTheChatCardAgree) {
    const QDateTime start = utc("2026-03-10T19:45:00Z");
    const struct {
        const char *now;
        bool flag;
        MeetingState state;
    } cases[] = {
        {"2026-03-10T19:30:00Z", false, MeetingState::Upcoming},
        {"2026-03-10T19:45:00Z", false, MeetingState::Upcoming},
        {"2026-03-10T20:25:00Z", false, MeetingState::Live},
        {"2026-03-10T20:45:00Z", false, MeetingState::Live},
        {"2026-03-10T20:46:00Z", false, MeetingState::Finished},
        {"2026-03-10T20:46:00Z", true, MeetingState::Live},
        {"2026-03-10T19:00:00Z", true, MeetingState::Live},
    };
    for (const auto &c : cases) {
        const QDateTime now = utc(c.now);
        ScheduledEvent event = meeting("qa", start, c.flag);
        EXPECT_EQ(event.stateAt(now), c.state) << c.now << c.flag;
        const Screen::Status calendar = Screen::statusOf(event, now);
        EXPECT_EQ(calendar == Screen::Status::Live, c.state == MeetingState::Live) << c.now;
        EXPECT_EQ(calendar == Screen::Status::Finished, c.state == MeetingState::Finished) << c.now;
        if (c.flag)
            continue; // a chat message carries no live flag
        EventCardInfo info;
        info.scheduledAt = start;
        const EventCardPhase phase = EventCardPhase::at(info, now);
        EXPECT_EQ(phase.isLive, c.state == MeetingState::Live) << c.now;
        EXPECT_EQ(phase.isEnded, c.state == MeetingState::Finished) << c.now;
    }
}

// --- The form's checks ---------------------------------------------------------------------------------

TEST(MeetingForm, LinksMembersMayOpen) {
    const struct {
        const char *link;
        bool accepted;
    } cases[] = {
        {"", true},
        {"   ", true},
        {"https://zoom.us/j/1234567890", true},
        {"  https://meet.google.com/abc-defg-hij  ", true},
        {"https://example.com:8443/room?pwd=x#top", true},
        {"https://a", true},
        {"http://zoom.us/j/1", false},
        {"https://", false},
        {"https:///path", false},
        {"https://user@zoom.us/j/1", false},
        {"https://zoom.us/j/1 2", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"zoom.us/j/1", false},
        {"HTTPS://ZOOM.US", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Screen::isAcceptedLink(QString::fromLatin1(c.link)), c.accepted) << c.link;
}

// A start that has passed is refused under the date and time; an edit may keep its own stored start.
TEST(MeetingForm, AStartInThePastIsRefusedUnlessItIsTheStoredOne) {
    const DeviceZone zone("Europe/Warsaw");
    const QDateTime now = utc("2026-03-10T12:00:00Z"); // 13:00 in Warsaw
    Screen::MeetingForm form = Screen::newMeetingForm(now);
    form.title = QStringLiteral("Q&A");
    form.date = QDate(2026, 3, 10);
    const struct {
        QTime time;
        bool refused;
    } cases[] = {{{12, 59}, true}, {{13, 0}, true}, {{13, 1}, false}, {{18, 0}, false}};
    for (const auto &c : cases) {
        form.time = c.time;
        EXPECT_EQ(Screen::validate(form, true, now).start.has_value(), c.refused) << c.time.toString().toStdString();
    }
    form.time = QTime(9, 0);
    EXPECT_EQ(Screen::validate(form, true, now).start,
              QStringLiteral("Ten termin już minął - wybierz późniejszą godzinę"));
    EXPECT_EQ(Screen::validate(form, false, now).start, QStringLiteral("This time has already passed - pick a later one"));
    // Editing a finished meeting without touching its start still saves; moving it to another past time does not.
    EXPECT_FALSE(Screen::validate(form, true, now, utc("2026-03-10T08:00:00Z")).any());
    EXPECT_TRUE(Screen::validate(form, true, now, utc("2026-03-10T07:00:00Z")).start.has_value());
}

TEST(MeetingForm, ChecksInBothLanguages) {
    const QDateTime now = utc("2026-03-10T12:00:00Z");
    Screen::MeetingForm form = Screen::newMeetingForm(now);
    form.title = QStringLiteral("   ");
    form.meetingLink = QStringLiteral("http://zoom.us/j/1");
    form.audience.clear();
    const auto pl = Screen::validate(form, true, now);
    EXPECT_EQ(pl.title, QStringLiteral("Wymagane"));
    EXPECT_EQ(pl.link, QStringLiteral("Podaj prawidłowy URL"));
    EXPECT_EQ(pl.audience, QStringLiteral("Wybierz odbiorców"));
    const auto en = Screen::validate(form, false, now);
    EXPECT_EQ(en.title, QStringLiteral("Required"));
    EXPECT_EQ(en.link, QStringLiteral("Enter a valid URL"));
    EXPECT_EQ(en.audience, QStringLiteral("Select recipients"));

    form.title = QStringLiteral(" Webinar ");
    form.meetingLink.clear();
    form.audience = {QStringLiteral("FREE")};
    EXPECT_FALSE(Screen::validate(form, true, now).any());
    // Blank description and link are stored as empty text, the title trimmed.
    form.description = QStringLiteral("  \t ");
    form.meetingLink = QStringLiteral("   ");
    const QJsonObject values = Screen::updateValues(form);
    EXPECT_EQ(values.value("title").toString(), QStringLiteral("Webinar"));
    EXPECT_EQ(values.value("description").toString(), QString());
    EXPECT_EQ(values.value("meeting_link").toString(), QString());
    EXPECT_EQ(values.keys(), QStringList({"description", "duration_minutes", "event_type", "meeting_link",
                                          "scheduled_at", "target_audience", "title", "unlock_minutes_before"}));
}
