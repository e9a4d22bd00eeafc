// The calendar's rules: the actual-value colours of the card and of the event page, the no-data
// values, the flags, the page's figure form and AI area, the range labels, the live window shared
// with the load, grouping by the Warsaw date, the saved state and realtime rows on loaded events.

#include "features/market/macro_calendar_period.h"
#include "features/market/macro_event_card.h"
#include "features/market/macro_event_detail_screen.h"

#include "ui/orvanta_theme.h"

#include "timezone_test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using timezone_testing::DeviceZone;
using timezone_testing::reading;

namespace {

// Checks the calendar's rules as plain function calls, with no back end and no window. Small
// helpers build the input: an event for the card, a raw JSON row as the live channel would bring
// it, or a local moment. Most rules are tables of cases run through one loop, with the input
// printed on failure. Where the clock or the zone matters, a DeviceZone fixes the zone and the
// moment is passed in, so the results do not depend on the day or the machine of the run.
const QColor kGreen = OrvantaTheme::secondary;
const QColor kRed = OrvantaTheme::error;
const QColor kBlue = OrvantaTheme::primary;
// In the card's table grey goes with an absent forecast or previous value, and blue with a tie or
// an actual value that is no number.
const QColor kGrey{0x6B, 0x72, 0x80};

// A null pointer becomes nullopt while "" becomes a present but empty string, so a table can tell
// a missing value from a blank one.
std::optional<QString> opt(const char *text) {
    return text ? std::optional(QString::fromUtf8(text)) : std::nullopt;
}

// Fills only the id and the three figures; the other fields keep their defaults.
MacroEvent event(const char *actual, const char *forecast, const char *previous) {
    MacroEvent e;
    e.id = QStringLiteral("e1");
    e.actual = opt(actual);
    e.forecast = opt(forecast);
    e.previous = opt(previous);
    return e;
}

QJsonObject row(const QString &time, const char *currency = "USD", const char *impact = "High") {
    return QJsonObject{{"id", "r1"}, {"event_time", time}, {"currency", currency}, {"impact", impact}};
}

// The moment is resolved in the zone in force at the call, so a DeviceZone has to exist before it.
QDateTime localAt(int y, int m, int d, int h, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace

// The forecast outranks the previous value: 2.1% beats 2.0% but misses 2.3%, so it is red. A
// forecast that is no number is passed over like a tie, so 250K against "-" is judged by 240K and
// comes out green. An absent forecast or previous value ends in grey, even when the other one
// could be compared.
TEST(MacroCardRules, ActualColourAgainstForecastThenPrevious) {
    struct Case {
        const char *actual;
        const char *forecast;
        const char *previous;
        QColor expected;
    } cases[] = {
        {"2.5%", "2.3%", "2.0%", kGreen},
        {"2.1%", "2.3%", "2.0%", kRed},
        // A tie with the forecast falls through to the previous value.
        {"2.3%", "2.3%", "2.5%", kRed},
        {"2.3%", "2.3%", "2.1%", kGreen},
        {"2.3%", "abc", "2.3%", kBlue},
        {"250K", "-", "240K", kGreen},
        {"abc", "2.3%", "2.0%", kBlue},
        // The comma is dropped, not read as a decimal separator: 1,5% is 15.
        {"1,5%", "2.0%", "1.0%", kGreen},
        {"2.0%", nullptr, "2.0%", kGrey},
        {"2.0%", "1.0%", nullptr, kGrey},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacroEventCard::actualColor(event(c.actual, c.forecast, c.previous), QString::fromUtf8(c.actual)),
                  c.expected)
            << c.actual << " / " << (c.forecast ? c.forecast : "none") << " / " << (c.previous ? c.previous : "none");
    EXPECT_EQ(MacroEventCard::numberOf("1,5%"), 15.0);
    EXPECT_EQ(MacroEventCard::numberOf("-0.3%"), -0.3);
    // Text without a number gives no value rather than 0, which would otherwise be compared as a
    // real figure.
    EXPECT_FALSE(MacroEventCard::numberOf("-").has_value());
    EXPECT_FALSE(MacroEventCard::numberOf("n/a").has_value());
}

// Surrounding spaces are ignored and "no data" matches in any case, but "Brak" matches only with
// its capital. "--" counts as data here, although the event page's _fmt treats it as empty.
TEST(MacroCardRules, NoDataValuesShowAnEmDash) {
    for (const char *text : {"", "   ", "-", "—", "Brak", "no data", "NO DATA", " No Data "})
        EXPECT_TRUE(MacroEventCard::isNoData(QString::fromUtf8(text))) << text;
    for (const char *text : {"0", "brak", "2.1%", "--"})
        EXPECT_FALSE(MacroEventCard::isNoData(QString::fromUtf8(text))) << text;
    // The first argument is the stored value and the second the text to show. A missing or no-data
    // value replaces that text with the dash; otherwise the text passes unchanged.
    EXPECT_EQ(MacroEventCard::badgeValue(std::nullopt, "-"), "—");
    EXPECT_EQ(MacroEventCard::badgeValue(QString("  "), "-"), "—");
    EXPECT_EQ(MacroEventCard::badgeValue(QString("Brak"), "Brak"), "—");
    EXPECT_EQ(MacroEventCard::badgeValue(QString("2.1%"), "2.1%"), "2.1%");
}

// The lookup does not change case, so "usd" gets the same white flag as an unknown or empty code.
TEST(MacroCardRules, FlagsByExactCode) {
    struct Case {
        const char *code;
        const char *flag;
    } cases[] = {
        {"PLN", "🇵🇱"}, {"UGX", "🇺🇬"}, {"EUR", "🇪🇺"}, {"ANG", "🇦🇼"}, {"XCD", "🇦🇬"},
        {"XOF", "🇨🇮"}, {"XAF", "🇨🇲"}, {"XPF", "🇵🇫"}, {"ABC", "🏳️"}, {"usd", "🏳️"},
        {"UNKNOWN", "🏳️"}, {"", "🏳️"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacroEventCard::flagFor(QString::fromLatin1(c.code)), QString::fromUtf8(c.flag)) << c.code;
}

// Unlike the flags, the impact is matched in any case: three marks for high, two for medium, one
// for low and none for other text such as "n/a".
TEST(MacroCardRules, ImpactMarks) {
    EXPECT_EQ(MacroEventCard::marksFor("HIGH"), 3);
    EXPECT_EQ(MacroEventCard::marksFor("Medium"), 2);
    EXPECT_EQ(MacroEventCard::marksFor("LOW"), 1);
    EXPECT_EQ(MacroEventCard::marksFor("n/a"), 0);
}

TEST(MacroDetailRules, FiguresAndTheActualColour) {
    using Screen = MacroEventDetailScreen;
    // The text is trimmed first, and "EMPTY" is matched in any case.
    for (const char *none : {"", "  ", "-", "--", "EMPTY", "empty", "Empty"})
        EXPECT_EQ(Screen::_fmt(QString::fromUtf8(none)), "—") << none;
    EXPECT_EQ(Screen::_fmt(std::nullopt), "—");
    EXPECT_EQ(Screen::_fmt(QString(" 3.5% ")), "3.5%");

    // For a name that passes the test only the size of the numbers counts: 3.9 is below 4.00, so a
    // falling unemployment rate is red. Figures are compared as numbers, so 0.3% ties with 0.30%
    // and gets the tertiary colour. "Stopa zatrudnienia" stays neutral although 5 exceeds 4,
    // because its inflected ending does not match "Zatrudnienie".
    struct Case {
        const char *name;
        const char *actual;
        const char *forecast;
        QColor expected;
    } cases[] = {
        {"Non-Farm Employment Change", "3.5%", "3.40%", OrvantaTheme::signalGreen},
        {"CPI y/y", "3.5%", "3.40%", Screen::neutralColor()},
        // "Unemployment" passes the name test: it contains "employment".
        {"Unemployment Rate", "3.9%", "4.00%", OrvantaTheme::signalRed},
        {"GDP q/q", "0.3%", "0.30%", OrvantaTheme::tertiary},
        {"Stopa zatrudnienia", "5", "4", Screen::neutralColor()},
        {"Zatrudnienie", "5", "4", OrvantaTheme::signalGreen},
        {"Retail Sales m/m", "—", "0.40%", Screen::neutralColor()},
        {"Manufacturing PMI", "51", "—", Screen::neutralColor()},
        {"Manufacturing PMI", "51", nullptr, Screen::neutralColor()},
        {"Manufacturing PMI", "n/a", "50", Screen::neutralColor()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Screen::actualColor(QString::fromUtf8(c.name), QString::fromUtf8(c.actual), opt(c.forecast)),
                  c.expected)
            << c.name;
    // One real figure is enough; an em dash counts as none.
    EXPECT_TRUE(Screen::_hasAnyNumbers(NumbersData{"—", "—", "2.1%"}));
    EXPECT_FALSE(Screen::_hasAnyNumbers(NumbersData{"—", "—", "—"}));
}

TEST(MacroDetailRules, AiAreaAndWatchlistIcons) {
    using Area = MacroEventDetailScreen::AiArea;
    EXPECT_EQ(MacroEventDetailScreen::chooseAiArea(true, false, false), Area::skeleton);
    // The second flag outranks the third: with both set the panel is shown and not the error.
    EXPECT_EQ(MacroEventDetailScreen::chooseAiArea(false, true, true), Area::panel);
    EXPECT_EQ(MacroEventDetailScreen::chooseAiArea(false, false, true), Area::error);
    EXPECT_EQ(MacroEventDetailScreen::chooseAiArea(false, false, false), Area::none);

    // Keywords are found inside a longer phrase, in Polish as well as in English, so the order in
    // which they are tried decides an item that holds two.
    struct Case {
        const char *item;
        const char *icon;
    } cases[] = {
        {"DXY powyżej 104", "trending_up"}, {"Rentowność US10Y (UST)", "attach_money"},
        {"Ropa i złoto", "local_gas_station"}, {"Volatility index", "speed"}, {"EUR/USD", "check_circle"},
        // The first match decides: "dolar" comes before "obligacje".
        {"Dolar i obligacje", "trending_up"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacroEventDetailScreen::_getWatchlistIcon(QString::fromUtf8(c.item)).icon, c.icon) << c.item;
}

TEST(MacroCalendarRules, RangeLabels) {
    const QString fallback = QStringLiteral("Zakres");
    // Within one month the month is written once, after the second day; the next case crosses a
    // month and writes both.
    EXPECT_EQ(customRangeLabel(QDate(2025, 1, 3), QDate(2025, 1, 10), fallback), "03-10.01");
    EXPECT_EQ(customRangeLabel(QDate(2025, 2, 28), QDate(2025, 3, 5), fallback), "28.02-05.03");
    // Years are not compared.
    EXPECT_EQ(customRangeLabel(QDate(2024, 1, 15), QDate(2025, 1, 10), fallback), "15-10.01");
    // With either end missing there is no range to print, so the caller's fallback is returned as
    // it is.
    EXPECT_EQ(customRangeLabel(QDate(2025, 1, 3), std::nullopt, fallback), "Zakres");
    EXPECT_EQ(customRangeLabel(std::nullopt, QDate(2025, 1, 3), fallback), "Zakres");
}

// Pins the zone and the moment: today is 12 March, tomorrow the 13th, and the week runs from
// Monday the 10th up to, but not including, Monday the 17th.
class LiveWindow : public ::testing::Test {
protected:
    // A device in Poland: the window used to be shifted by the Warsaw offset from the list.
    DeviceZone device{"Europe/Warsaw"};
    // Declared after device on purpose: members are initialized in order, and localAt needs the
    // zone already set.
    const QDateTime now = localAt(2025, 3, 12, 10, 0); // a Wednesday
};

TEST_F(LiveWindow, TheLiveWindowIsTheLoadsPeriodByTheStoredDigits) {
    MacroCalendarPeriod today;
    const auto window = today.bounds(now);
    // The live window has to equal the load's bounds, or a row could arrive live and vanish at the
    // next reload.
    EXPECT_EQ(window, MacroCalendarService::dayBounds(QDate(2025, 3, 12)));
    // The digits are compared and the offset is ignored. As an instant, 23:30+00 on the 11th is
    // 00:30 on the 12th in Warsaw, yet its digits say the 11th and it is refused. A space or a T,
    // a fraction and a missing offset are all accepted, while text that is no time is refused.
    struct Case {
        const char *stored;
        bool admitted;
    } cases[] = {
        {"2025-03-12 00:00:00+00", true}, // the start is included
        {"2025-03-12T23:59:59.999+00:00", true},
        {"2025-03-13 00:00:00+00", false}, // the end is excluded
        // 23:30 of the day before as digits: the old instant window let it in, the list never did.
        {"2025-03-11 23:30:00+00", false},
        {"2025-03-12T13:30:00", true},
        {"not a time", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacroCalendarPeriod::admits(row(QString::fromLatin1(c.stored)), {}, window), c.admitted)
            << c.stored;
    // A row with no event_time at all is refused as well.
    EXPECT_FALSE(MacroCalendarPeriod::admits(QJsonObject{{"id", "r1"}}, {}, window));
}

TEST_F(LiveWindow, EveryTabUsesTheBoundsItsLoadUses) {
    MacroCalendarPeriod period;
    period.tab = DateTab::tomorrow;
    EXPECT_EQ(period.read(), MacroCalendarPeriod::Read::day);
    EXPECT_EQ(period.bounds(now), MacroCalendarService::dayBounds(QDate(2025, 3, 13)));
    period.tab = DateTab::thisWeek;
    EXPECT_EQ(period.read(), MacroCalendarPeriod::Read::week);
    EXPECT_EQ(period.bounds(now).start, "2025-03-10T00:00:00.000");
    EXPECT_EQ(period.bounds(now).end, "2025-03-17T00:00:00.000");
    // Sunday at 23:30 is the last half hour of the week; the midnight after it already belongs to
    // the next one.
    EXPECT_TRUE(MacroCalendarPeriod::admits(row("2025-03-16 23:30:00+00"), {}, period.bounds(now)));
    EXPECT_FALSE(MacroCalendarPeriod::admits(row("2025-03-17 00:00:00+00"), {}, period.bounds(now)));
    period.tab = DateTab::customRange;
    period.customStart = QDate(2025, 2, 28);
    period.customEnd = QDate(2025, 3, 5);
    EXPECT_EQ(period.read(), MacroCalendarPeriod::Read::range);
    // The end day counts in full: 22:00 on 5 March is inside, and the window closes at midnight on
    // the 6th.
    EXPECT_EQ(period.bounds(now), MacroCalendarService::rangeBounds(QDate(2025, 2, 28), QDate(2025, 3, 5)));
    EXPECT_TRUE(MacroCalendarPeriod::admits(row("2025-03-05 22:00:00+00"), {}, period.bounds(now)));
    EXPECT_FALSE(MacroCalendarPeriod::admits(row("2025-03-06 00:00:00+00"), {}, period.bounds(now)));
    EXPECT_TRUE(period.groupsByDay());
}

TEST_F(LiveWindow, FiltersAdmitByUpperCurrencyAndLowerImpact) {
    const auto window = MacroCalendarPeriod{}.bounds(now);
    const QString at = QStringLiteral("2025-03-12 14:30:00+00");
    // The filter sets hold currencies in upper case and impacts in lower case. The row's values
    // are converted before the lookup, so "usd" and "HIGH" match.
    const MacroFilters usdHigh{{"USD"}, {"high"}};
    EXPECT_TRUE(MacroCalendarPeriod::admits(row(at, "usd", "HIGH"), usdHigh, window));
    EXPECT_FALSE(MacroCalendarPeriod::admits(row(at, "EUR", "High"), usdHigh, window));
    EXPECT_FALSE(MacroCalendarPeriod::admits(row(at, "USD", "Low"), usdHigh, window));
    // A missing currency fails a filter that names currencies, but passes when that set is empty,
    // since an empty set does not look at the field.
    QJsonObject noCurrency = row(at);
    noCurrency.remove("currency");
    EXPECT_FALSE(MacroCalendarPeriod::admits(noCurrency, usdHigh, window));
    EXPECT_TRUE(MacroCalendarPeriod::admits(noCurrency, MacroFilters{{}, {"high"}}, window));
}

TEST(MacroCalendarRules, DaysFollowTheWarsawDigitsNotTheUsersZone) {
    DeviceZone device{"America/New_York"};
    const auto at = [](const char *time, const char *name) {
        MacroEvent e = MacroEvent::fromMap(QJsonObject{{"id", name}, {"event_time", time}, {"event", name}});
        return e;
    };
    // Given out of order on purpose. The 23:30 event stays on 14 March by its digits; read as a
    // UTC instant it would be 00:30 on the 15th in Warsaw.
    const QList<MacroEvent> events{at("2024-03-15 08:00:00+00", "friday"), at("2024-03-14 23:30:00+00", "late"),
                                   at("2024-03-14 09:00:00+00", "early"), at("2024-03-15 07:00:00+00", "first")};
    const auto days = groupEventsByDay(events);
    ASSERT_EQ(days.keys(), QList<QDate>({QDate(2024, 3, 14), QDate(2024, 3, 15)}));
    QStringList names;
    // The days come in date order and each is sorted by time, so the flattened names check both
    // orders at once.
    for (const auto &day : days)
        for (const MacroEvent &e : day)
            names.append(*e.eventName);
    EXPECT_EQ(names, QStringList({"early", "late", "first", "friday"}));
}

// A failure is reported in the error field beside whatever had been read by then. The dates are
// read one after the other and the filters are applied last, so an error in a date leaves the
// filters at their default.
TEST(MacroCalendarRules, SavedStateKeepsWhatWasReadBeforeAFailure) {
    const auto good = restoreCalendarState(
        R"({"currencies":["USD"],"impacts":["high"],"customStartDate":"2025-01-03","customEndDate":"2025-01-10"})");
    EXPECT_FALSE(good.error.has_value());
    EXPECT_EQ(good.filters, (MacroFilters{{"USD"}, {"high"}}));
    EXPECT_EQ(good.customStart, QDate(2025, 1, 3));
    EXPECT_EQ(good.customEnd, QDate(2025, 1, 10));

    // A bad end date: the start read before it stays; the filter sets are never applied.
    const auto badEnd = restoreCalendarState(
        R"({"currencies":["USD"],"impacts":["high"],"customStartDate":"2025-01-03","customEndDate":"10.01.2025"})");
    EXPECT_TRUE(badEnd.error.has_value());
    EXPECT_EQ(badEnd.customStart, QDate(2025, 1, 3));
    EXPECT_FALSE(badEnd.customEnd.has_value());
    EXPECT_TRUE(badEnd.filters.isDefault());

    // Four kinds of damage: text that is not JSON, a top level that is not an object, a field that
    // is not a list, and a list whose item is not a string.
    for (const char *broken : {"{", "[]", R"({"currencies":"USD"})", R"({"impacts":[1]})"}) {
        const auto state = restoreCalendarState(QString::fromUtf8(broken));
        EXPECT_TRUE(state.error.has_value()) << broken;
        EXPECT_TRUE(state.filters.isDefault()) << broken;
        EXPECT_FALSE(state.customStart.has_value()) << broken;
    }
    // Missing keys are no error; only a wrong form is.
    EXPECT_FALSE(restoreCalendarState("{}").error.has_value());

    // Saving and restoring must agree, also when only one of the two dates is set: the absent end
    // comes back absent.
    const QString saved = saveCalendarState(MacroFilters{{"USD", "EUR"}, {"low"}}, QDate(2025, 2, 28), std::nullopt);
    const auto back = restoreCalendarState(saved);
    EXPECT_EQ(back.filters, (MacroFilters{{"USD", "EUR"}, {"low"}}));
    EXPECT_EQ(back.customStart, QDate(2025, 2, 28));
    EXPECT_FALSE(back.customEnd.has_value());
}

TEST(MacroCalendarRules, RealtimeRowsUpdateInPlaceOrGoFirst) {
    QList<MacroEvent> events{
        MacroEvent::fromMap(QJsonObject{{"id", "a"}, {"event", "CPI"}, {"actual", QJsonValue::Null},
                                        {"forecast", "2.0%"}, {"event_time", "2025-03-12 14:30:00+00"}}),
        MacroEvent::fromMap(QJsonObject{{"id", "b"}, {"event", "GDP"}, {"event_time", "2025-03-12 16:00:00+00"}})};

    // The row is matched by id. A known id needs no event_time, and its new name is left out.
    EXPECT_TRUE(applyRealtimeRow(events, QJsonObject{{"id", "a"}, {"actual", "2.4%"}, {"event", "renamed"}}));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].actual, "2.4%");
    // Only the actual value and the post-publication text change in place.
    EXPECT_EQ(events[0].eventName, "CPI");
    EXPECT_EQ(events[0].forecast, "2.0%");
    EXPECT_EQ(reading(events[0].eventTime), "2025-03-12 14:30:00");

    EXPECT_TRUE(applyRealtimeRow(events, QJsonObject{{"id", "a"}, {"ai_post_publication", "Above forecast."}}));
    // The second row has no "actual" key, and the 2.4% stays: an absent key does not clear a
    // value.
    EXPECT_EQ(events[0].actual, "2.4%");
    EXPECT_EQ(events[0].aiPostPublicationSimple, "Above forecast.");

    EXPECT_TRUE(applyRealtimeRow(
        events, QJsonObject{{"id", "c"}, {"event", "New"}, {"event_time", "2025-03-12 09:00:00+00"}}));
    ASSERT_EQ(events.size(), 3);
    // An unknown id is added as a new event at the front, though in this case its 09:00 is also
    // the earliest time.
    EXPECT_EQ(events[0].id, "c");

    // A field of the wrong type refuses the whole row and leaves the list as it was. This covers
    // currency and impact too, although an update in place does not copy them.
    for (const QJsonObject &bad :
         {QJsonObject{{"id", 7}, {"actual", "1"}}, QJsonObject{{"id", "a"}, {"actual", 2.5}},
          QJsonObject{{"id", "a"}, {"currency", QJsonArray{"USD"}}}, QJsonObject{{"id", "a"}, {"impact", true}}}) {
        EXPECT_FALSE(applyRealtimeRow(events, bad));
    }
    EXPECT_EQ(events.size(), 3);
    // Event "a" now sits at index 1, because "c" went in front of it.
    EXPECT_EQ(events[1].actual, "2.4%");
}

// The AI document is jsonb: an object or a list arrives as such, and the row's other fields stay.
TEST(MacroCalendarRules, RealtimeRowsKeepAnAiDocumentThatIsAnObjectOrAList) {
    // A null simple means that no literal text is expected; such a case is checked only against a
    // freshly parsed event.
    const struct {
        const char *name;
        QJsonValue document;
        const char *simple;
    } cases[] = {
        {"object", QJsonObject{{"text", "Above forecast."}, {"score", 3}}, "Above forecast."},
        {"list", QJsonArray{QJsonObject{{"summary", "First take."}}, "second"}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<MacroEvent> events{
            MacroEvent::fromMap(QJsonObject{{"id", "a"}, {"event", "CPI"}, {"event_time", "2025-03-12 14:30:00+00"}})};
        const QJsonObject row{{"id", "a"}, {"actual", "2.4%"}, {"ai_post_publication", c.document}};
        ASSERT_TRUE(applyRealtimeRow(events, row));
        // The same document parsed as a newly loaded row is the reference, so a live update and a
        // reload must give the same text and the same structure.
        const MacroEvent fresh = MacroEvent::fromMap(QJsonObject{{"id", "a"},
                                                                 {"event", "CPI"},
                                                                 {"event_time", "2025-03-12 14:30:00+00"},
                                                                 {"ai_post_publication", c.document}});
        // The figure came in the same row as the document, so both have to be taken over together.
        EXPECT_EQ(events[0].actual, "2.4%");
        EXPECT_EQ(events[0].aiPostPublicationSimple, fresh.aiPostPublicationSimple);
        EXPECT_EQ(events[0].aiPostPublication, fresh.aiPostPublication);
        if (c.simple)
            EXPECT_EQ(events[0].aiPostPublicationSimple, c.simple);
        EXPECT_EQ(events[0].eventName, "CPI");
    }
}
