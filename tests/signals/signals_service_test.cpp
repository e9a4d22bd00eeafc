// The signals service's rules that need no back end: the result texts it writes and reads, and
// its live lists over scripted feeds.
#include "services/signals_service.h"

#include "test_support.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing_support::waitUntil;

// The sign and the emoji follow the unrounded value, while the number drops its fraction toward
// zero: 12.9 gives "+12" and 0.4 still gives "+0" with the win mark. Only zero itself, negative
// zero included, and non-finite input give the bare "0 pips". The 1e12 row holds the text to
// values beyond a 32-bit integer.
TEST(SignalsResultTexts, CloseWritesWholePipsWithTheSignOfTheOutcome) {
    struct Case {
        double pips;
        const char *text;
    };
    const Case cases[] = {
        {25, "+25 pips ✅"},
        {12.9, "+12 pips ✅"},
        {0.4, "+0 pips ✅"},
        {0, "0 pips"},
        {-0.0, "0 pips"},
        {-15, "-15 pips ❌"},
        {-15.7, "-15 pips ❌"},
        // A loss under one pip stays a loss in colours and statistics.
        {-0.4, "-0 pips ❌"},
        {std::nan(""), "0 pips"},
        {std::numeric_limits<double>::infinity(), "0 pips"},
        {1e12, "+1000000000000 pips ✅"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignalsService::closeResultText(c.pips), QString::fromUtf8(c.text)) << c.pips;
}

// Reading ignores the case of "pips", accepts a space after the sign, and takes U+2212 and the en
// dash U+2013 as minus signs. Halves round away from zero, so "+12,5 pips" becomes 12.5 and then
// 13, and "-12.5 pips" becomes -13. "-0 pips ❌" reads as plain 0, so the integer alone can't tell
// a loss under one pip from break-even.
TEST(SignalsResultTexts, PipsAreReadFromResultTexts) {
    struct Case {
        QString result;
        int pips;
    };
    const QList<Case> cases = {
        {QStringLiteral("+25 pips ✅"), 25},
        {QStringLiteral("-15 PIPS"), -15},
        {QString(QChar(0x2212)) + QStringLiteral("15 pips"), -15},
        {QString(QChar(0x2013)) + QStringLiteral("15 pips"), -15},
        {QStringLiteral("+ 25 pips"), 25},
        {QStringLiteral("+1,234 pips"), 1234},
        {QStringLiteral("+12,5 pips"), 13},
        {QStringLiteral("-12.5 pips"), -13},
        {QStringLiteral("0 pips"), 0},
        {QStringLiteral("-0 pips ❌"), 0},
        {QStringLiteral("30pips"), 30},
        {QStringLiteral("+1,234.5 pips"), 1},
        {QStringLiteral("WIN"), 0},
        {QStringLiteral("+40 ✅"), 40},
        {QStringLiteral("TP1 hit, +25 pipsy"), 1},
        {QString(), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignalsService::parsePipsFromResult(c.result), c.pips) << c.result.toStdString();
}

// A comma counts as a thousands separator when exactly three digits follow each one, so "1,234"
// becomes "1234". Otherwise it is a decimal point: "12,5" has one digit after it and "1,2345" has
// four.
TEST(SignalsResultTexts, ThousandsSeparatorsAndDecimalCommasAreTold) {
    EXPECT_EQ(SignalsService::_normalizePipsNumberToken(QStringLiteral("1,234")), QStringLiteral("1234"));
    EXPECT_EQ(SignalsService::_normalizePipsNumberToken(QStringLiteral("-1,234,567")), QStringLiteral("-1234567"));
    EXPECT_EQ(SignalsService::_normalizePipsNumberToken(QStringLiteral("12,5")), QStringLiteral("12.5"));
    EXPECT_EQ(SignalsService::_normalizePipsNumberToken(QStringLiteral("1,2345")), QStringLiteral("1.2345"));
    EXPECT_EQ(SignalsService::_normalizePipsNumberToken(QStringLiteral("25")), QStringLiteral("25"));
}

// A text in pips yields its pips number here too, in either case of the word. A bare "R" or a
// doubled sign such as "+-1 R" yields 0 instead of a partial match.
TEST(SignalsResultTexts, RMultiplesAreReadAndPipsResultsAsPips) {
    struct Case {
        QString result;
        int r;
    };
    const QList<Case> cases = {
        {QStringLiteral("+2 R"), 2},  {QStringLiteral("-1 R"), -1},     {QStringLiteral("+25 pips ✅"), 25},
        {QStringLiteral("R"), 0},     {QStringLiteral("+-1 R"), 0},     {QString(), 0},
        {QStringLiteral("+3R ✅"), 3}, {QStringLiteral("+25 PIPS"), 25},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SignalsService::parseRFromResult(c.result), c.r) << c.result.toStdString();
}

namespace {

QJsonObject signalRow(const QString &id, bool active, const QString &closedAt = {}) {
    QJsonObject row{{"id", id}, {"symbol", "EURUSD"}, {"is_active", active}, {"created_at", "2026-01-05T09:00:00Z"}};
    // Without a closing time the key is left out altogether, so the row has a missing field and
    // not an empty string.
    if (!closedAt.isEmpty())
        row.insert("closed_at", closedAt);
    return row;
}

// Keeps the list's order, so comparing the result checks order and count as well as membership.
QStringList ids(const QList<Signal> &list) {
    QStringList out;
    for (const Signal &s : list)
        out.append(s.id);
    return out;
}

// Puts scripted controllers behind the service's static sources, so a test drives the live lists
// by adding rows or errors to `active` and `closed`.
class ScriptedLiveLists : public ::testing::Test {
protected:
    void SetUp() override {
        SignalsService::setSource([this] { return active.stream(); });
        SignalsService::setClosedSource([this] { return closed.stream(); });
    }
    // The sources capture `this`, so they must be dropped before the fixture is destroyed, or the
    // static service would keep lambdas pointing at a dead object.
    void TearDown() override { SignalsService::resetSource(); }

    StreamController<SignalsService::ActiveRows> active{true};
    StreamController<SignalsService::ActiveRows> closed{true};
};

} // namespace

TEST_F(ScriptedLiveLists, ABadRowOrAFeedErrorGivesNoEmissionAndTheStreamStaysOpen) {
    // Declared before the subscription, whose callback writes to it by reference, so it is
    // destroyed after it.
    QList<QStringList> seen;
    auto subscription = SignalsService::getActiveSignalsStream().listen(
        [&](const QList<Signal> &list) { seen.append(ids(list)); },
        [](std::exception_ptr) { ADD_FAILURE() << "the live list never carries an error"; });
    active.add({signalRow("a", true)});
    // Waiting here ensures the first list has arrived before the bad events are sent.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }, 2000));
    EXPECT_EQ(seen.first(), QStringList{"a"});

    QJsonObject bad = signalRow("b", true);
    bad.insert("description", 42); // a text field holding a number fails the row
    // Row "a" is valid, yet one bad row holds back the whole list, not just itself.
    active.add({signalRow("a", true), bad});
    active.addError(std::runtime_error("feed down"));
    // After the 2 s window a good list passes again; the bad one never did.
    active.add({signalRow("c", true)});
    // The limit must exceed the 2 s window. Had the bad list or the error emitted anything, the
    // second entry would not be "c".
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, 5000));
    EXPECT_EQ(seen.last(), QStringList{"c"});
    // The extra wait gives a late third emission time to show up before the count is checked
    // again.
    testing_support::pump(300);
    EXPECT_EQ(seen.size(), 2);
}

// Both rows are inactive, so `closed_at` alone decides: "x" has it and stays, "y" lacks it and is
// dropped.
TEST_F(ScriptedLiveLists, TheClosedListKeepsOnlySignalsWithAClosingTime) {
    std::optional<QStringList> seen;
    auto subscription =
        SignalsService::getClosedSignalsStream().listen([&](const QList<Signal> &list) { seen = ids(list); });
    closed.add({signalRow("x", false, "2026-01-05T10:00:00Z"), signalRow("y", false)});
    ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }, 2000));
    EXPECT_EQ(*seen, QStringList{"x"});
}

TEST_F(ScriptedLiveLists, TheSidebarsRowsStillTurnAFeedErrorIntoAnEmptyList) {
    // The optional tells an emitted empty list from no emission at all, which the final check
    // depends on.
    std::optional<SignalsService::ActiveRows> last;
    auto subscription = SignalsService::instance().getActiveRowsStream().listen(
        [&](const SignalsService::ActiveRows &rows) { last = rows; });
    active.addError(std::runtime_error("feed down"));
    ASSERT_TRUE(waitUntil([&] { return last.has_value(); }, 1000));
    EXPECT_TRUE(last->isEmpty());
}

// The counts come out as 1 only if the pair isn't open yet when the test starts and the counting
// sources are set before the first `initializeStreams` call. The two repeat calls must not ask the
// sources again.
TEST_F(ScriptedLiveLists, InitializeStreamsOpensOnePairForTheProcess) {
    int activeOpened = 0;
    int closedOpened = 0;
    SignalsService::setSource([&] {
        ++activeOpened;
        return active.stream();
    });
    SignalsService::setClosedSource([&] {
        ++closedOpened;
        return closed.stream();
    });
    SignalsService::initializeStreams();
    SignalsService::initializeStreams();
    SignalsService::initializeStreams();
    EXPECT_TRUE(SignalsService::streamsInitialized());
    EXPECT_EQ(activeOpened, 1);
    EXPECT_EQ(closedOpened, 1);
}
