// The education hub's rules apart from its widgets: the global progress and the bars' figures,
// the standings' marks and names, which mark, note and leaderboard view show when, and what a
// load keeps of what was shown when the server did not answer.
#include "screens/edukacja_rules.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace edukacja_rules;

TEST(EdukacjaRules, GlobalProgressCountsEachCourseUpToItsFixedTotal) {
    const QList<CourseMeta> courses = {{"a", 13}, {"b", 9}, {"c", 16}};
    const struct {
        const char *name;
        QList<int> watched;
        GlobalProgress sum;
    } cases[] = {
        {"nothing watched", {0, 0, 0}, {0, 38}},
        {"part of each", {5, 1, 2}, {8, 38}},
        {"more than a course holds counts as its total", {20, 9, 0}, {22, 38}},
        {"a negative count counts as none", {-3, 4, 0}, {4, 38}},
        {"a missing count is none", {13}, {13, 38}},
        {"counts past the table are ignored", {1, 1, 1, 50}, {3, 38}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GlobalProgress sum = globalProgress(courses, c.watched);
        EXPECT_EQ(sum.watched, c.sum.watched);
        EXPECT_EQ(sum.inAll, c.sum.inAll);
    }
    EXPECT_EQ(globalProgress({}, {4}), (GlobalProgress{0, 0}));

    // The hub's own table: six courses, 75 episodes in all.
    QList<int> all;
    for (const CourseMeta &course : courseTable())
        all.append(course.episodes + 1);
    EXPECT_EQ(globalProgress(courseTable(), all), (GlobalProgress{75, 75}));
}

TEST(EdukacjaRules, CompletedCoursesAreThoseWatchedToTheirLastEpisode) {
    const QHash<QString, CourseProgress> progress = {
        {"done", {12, 13}},     // the last of 13 opened
        {"past", {20, 16}},     // beyond the count still counts as done
        {"open", {3, 13}},      // four of 13
        {"unknown", {5, 0}},    // no count: never done
        {"untouched", {-1, 9}}, // nothing opened
    };
    EXPECT_EQ(completedCourses(progress), 2);
    EXPECT_EQ(completedCourses({}), 0);
}

// Only the quiz bar is clamped: a course's watched count comes clamped from the course progress.
TEST(EdukacjaRules, TheQuizBarIsClampedAndPercentagesRoundHalfUp) {
    const struct {
        int done, total;
        double quiz, episodes;
        int percent;
    } cases[] = {
        {0, 0, 0, 0, 0}, // nothing known yet
        {3, 0, 0, 0, 0}, // answers without questions
        {1, 4, 0.25, 0.25, 25},
        {1, 8, 0.125, 0.125, 13}, // 12.5 % rounds up
        {1, 3, 1.0 / 3, 1.0 / 3, 33},
        {2, 3, 2.0 / 3, 2.0 / 3, 67},
        {4, 4, 1, 1, 100},
        {6, 4, 1, 1.5, 150}, // answers to deleted questions: the quiz bar stays full
        {-1, 4, 0, -0.25, -25},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + "/" + std::to_string(c.total));
        EXPECT_DOUBLE_EQ(quizFill(c.done, c.total), c.quiz);
        EXPECT_DOUBLE_EQ(episodeFill(c.done, c.total), c.episodes);
        EXPECT_EQ(percentOf(c.done, c.total), c.percent);
    }
    // The counting-up figures end on the card's own and start from nothing.
    const struct {
        double v;
        int watched, inAll, percent;
        double bar;
    } steps[] = {
        {0, 16, 75, 0, 0}, {0.5, 16, 75, 11, 8.0 / 75}, {1, 16, 75, 21, 16.0 / 75}, {1, 0, 0, 0, 0}, {0.7, 5, 0, 0, 0},
    };
    for (const auto &c : steps) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(animatedPercent(c.v, percentOf(c.watched, c.inAll)), c.percent);
        EXPECT_DOUBLE_EQ(animatedBar(c.v, c.watched, c.inAll), c.bar);
    }
}

TEST(EdukacjaRules, GridsTakeTwoColumnsOnlyAboveTheBreakpoint) {
    for (const auto &[width, columns] :
         std::initializer_list<std::pair<int, int>>{{0, 1}, {599, 1}, {600, 1}, {601, 2}, {1280, 2}})
        EXPECT_EQ(gridColumns(width), columns) << width;
}

TEST(EdukacjaRules, StandingsShowMedalsNicknamesOrShortIdsAndTheOwnRow) {
    const struct {
        int rank;
        const char *mark;
        bool medal;
    } ranks[] = {{1, "🥇", true}, {2, "🥈", true}, {3, "🥉", true},
                 {4, "4", false},   {0, "0", false},   {-1, "-1", false}};
    for (const auto &c : ranks) {
        EXPECT_EQ(rankMark(c.rank), QString::fromUtf8(c.mark)) << c.rank;
        EXPECT_EQ(isMedalRank(c.rank), c.medal) << c.rank;
    }

    const auto entry = [](const char *member, std::optional<QString> nickname) {
        QuizLeaderboardEntry e;
        e.memberId = QString::fromUtf8(member);
        e.nickname = std::move(nickname);
        return e;
    };
    const struct {
        QuizLeaderboardEntry entry;
        const char *name;
    } names[] = {
        {entry("member_0001", QStringLiteral("ania")), "ania"},
        {entry("member_0001", QStringLiteral("<b>x</b>")), "<b>x</b>"}, // shown as plain text
        {entry("member_0001", std::nullopt), "member_0"},
        {entry("member_0001", QString()), "member_0"}, // an empty nickname is none
        {entry("m7", std::nullopt), "m7"},             // a short id whole
        {entry("łódź_członek", std::nullopt), "łódź_czł"},
    };
    for (const auto &c : names)
        EXPECT_EQ(displayName(c.entry), QString::fromUtf8(c.name)) << c.name;

    EXPECT_TRUE(isOwnRow(entry("member_0001", {}), "member_0001"));
    EXPECT_FALSE(isOwnRow(entry("member_0002", {}), "member_0001"));
    EXPECT_FALSE(isOwnRow(entry("", {}), "")) << "an empty member id owns no row, not even an empty one";
    EXPECT_FALSE(isOwnRow(entry("member_0001", {}), ""));
}

TEST(EdukacjaRules, WhatTheCardsAndTheLeaderboardShowWhen) {
    EXPECT_EQ(trailingMark(false, false), Mark::Lock);
    EXPECT_EQ(trailingMark(false, true), Mark::Lock) << "signed out, a completed course is locked too";
    EXPECT_EQ(trailingMark(true, true), Mark::Completed);
    EXPECT_EQ(trailingMark(true, false), Mark::Chevron);

    const struct {
        bool signedIn;
        const char *key;
        LockNote note;
    } notes[] = {
        {false, "basic", LockNote::BasicCourse}, {false, "ta", LockNote::Courses},
        {false, "mindset", LockNote::Courses},   {false, "Basic", LockNote::Courses},
        {true, "basic", LockNote::None},         {true, "ta", LockNote::None},
    };
    for (const auto &c : notes)
        EXPECT_EQ(courseLockNote(c.signedIn, QString::fromLatin1(c.key)), c.note) << c.key << c.signedIn;

    const struct {
        bool loading, empty, unreachable;
        LeaderboardView view;
    } views[] = {
        {true, true, true, LeaderboardView::Loading},      {true, false, false, LeaderboardView::Loading},
        {false, true, true, LeaderboardView::Unreachable}, {false, true, false, LeaderboardView::Empty},
        {false, false, true, LeaderboardView::Rows},       {false, false, false, LeaderboardView::Rows},
    };
    for (const auto &c : views)
        EXPECT_EQ(leaderboardView(c.loading, c.empty, c.unreachable), c.view) << c.loading << c.empty << c.unreachable;

    EXPECT_TRUE(questionsUnknown(0, true));
    EXPECT_FALSE(questionsUnknown(0, false)) << "an answered 0 is a real 0";
    EXPECT_FALSE(questionsUnknown(4, true)) << "a total read before stays shown";
    EXPECT_TRUE(showsComingSoon("en"));
    EXPECT_FALSE(showsComingSoon("pl"));
}

TEST(EdukacjaRules, AReadWithoutAnAnswerKeepsWhatWasShown) {
    EXPECT_TRUE(replacesAnswered(true, false));
    EXPECT_TRUE(replacesAnswered(false, true)) << "the first zeros are better than nothing";
    EXPECT_FALSE(replacesAnswered(false, false));
    EXPECT_TRUE(replacesLeaderboard(true, false)) << "an answered empty ranking is empty";
    EXPECT_TRUE(replacesLeaderboard(false, true)) << "the stored copy";
    EXPECT_FALSE(replacesLeaderboard(false, false));

    EXPECT_EQ(knownPoints(12, false), 12);
    EXPECT_EQ(knownPoints(0, true), 0);
    EXPECT_EQ(knownPoints(std::nullopt, true), 0) << "answered without statistics: no points yet";
    EXPECT_EQ(knownPoints(std::nullopt, false), std::nullopt) << "no answer is no zero";

    const QHash<QString, int> shown = {{"podstawy", 12}, {"techniczna", 4}};
    const struct {
        const char *name;
        QHash<QString, std::optional<int>> read;
        QHash<QString, int> totals;
    } cases[] = {
        {"every count read", {{"podstawy", 13}, {"techniczna", 0}}, {{"podstawy", 13}, {"techniczna", 0}}},
        {"one refused keeps its total",
         {{"podstawy", std::nullopt}, {"techniczna", 5}},
         {{"podstawy", 12}, {"techniczna", 5}}},
        {"a new category joins", {{"ogolny", 3}}, {{"podstawy", 12}, {"techniczna", 4}, {"ogolny", 3}}},
        {"nothing read", {}, shown},
        {"none answered", {{"podstawy", std::nullopt}, {"ogolny", std::nullopt}}, shown},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mergedTotals(shown, c.read), c.totals) << c.name;
}
