#pragma once

#include "features/quiz/data/models/quiz_leaderboard_entry.h"
#include "services/course_progress_service.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of the education hub that need no widget: the courses and quiz categories it counts,
// its progress and standings figures, which mark, note and leaderboard view it shows when, and
// what a load keeps of what was shown when the server did not answer.
namespace edukacja_rules {

// A course of the global progress: its collection and its fixed episode total.
struct CourseMeta {
    QString collectionId;
    int episodes;
};
const QList<CourseMeta> &courseTable();
const QStringList &quizCategories();

inline constexpr int gridBreakpoint = 600;
// Two columns only when the grid is wider than the breakpoint.
int gridColumns(int gridWidth);

// The quiz card's bar: answered / total clamped to 0..1 (answers to deleted questions can
// outnumber the questions), 0 without questions.
double quizFill(int answered, int total);
// A course card's bar: watched / total, 0 while the total is unknown (0).
double episodeFill(int watched, int total);
// watched / in all × 100 rounded, 0 while in all is 0.
int percentOf(int watched, int inAll);
// The counting-up figures at animation value `v` (0..1): the percentage shown and the bar's value.
int animatedPercent(double v, int percent);
double animatedBar(double v, int watched, int inAll);

// The episodes watched over every course of `courses`, each counted up to its fixed total, and
// those totals summed. `watched` holds the courses' counts in the table's order; a missing one is 0.
struct GlobalProgress {
    int watched = 0;
    int inAll = 0;
    bool operator==(const GlobalProgress &) const = default;
};
GlobalProgress globalProgress(const QList<CourseMeta> &courses, const QList<int> &watched);
int completedCourses(const QHash<QString, CourseProgress> &progress);

// "🥇", "🥈", "🥉" for the first three ranks, else the rank's digits.
QString rankMark(int rank);
// Whether the rank wears a medal (1 to 3).
bool isMedalRank(int rank);
// The nickname, else the first 8 characters of the member id (a shorter id whole).
QString displayName(const QuizLeaderboardEntry &entry);
// The signed-in member's own row; an empty member id owns none.
bool isOwnRow(const QuizLeaderboardEntry &entry, const QString &memberId);

// The mark at the end of a step card's title row.
enum class Mark { Lock, Completed, Chevron };
Mark trailingMark(bool signedIn, bool completed);
// The note under a course card for a signed-out member.
enum class LockNote { None, BasicCourse, Courses };
LockNote courseLockNote(bool signedIn, const QString &courseKey);
// A question total the server did not give shows as unknown, not as "0".
bool questionsUnknown(int total, bool unreachable);
// The courses are Polish videos: in English they show as coming soon.
bool showsComingSoon(const QString &languageCode);

// What the leaderboard column shows.
enum class LeaderboardView { Loading, Unreachable, Empty, Rows };
LeaderboardView leaderboardView(bool loading, bool empty, bool unreachable);

// The answered counts a load read replace those shown when the server answered, or when none are
// shown yet (the repository reads a failure as nothing answered).
bool replacesAnswered(bool reached, bool nothingShown);
// A leaderboard read (the stored copy or nothing on a failure) replaces the one shown when the
// server answered or when it brought entries.
bool replacesLeaderboard(bool reached, bool gotEntries);
// The question totals after a read: each count read replaces the one shown; a count that could not
// be read (none) keeps it.
QHash<QString, int> mergedTotals(QHash<QString, int> shown, const QHash<QString, std::optional<int>> &read);
// The member's points: the statistics' total, 0 when the server answered without statistics, and
// unknown (none) without an answer.
std::optional<int> knownPoints(const std::optional<int> &statisticsPoints, bool reachable);

} // namespace edukacja_rules
