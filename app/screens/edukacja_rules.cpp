#include "screens/edukacja_rules.h"

#include <QLatin1String>

#include <algorithm>
#include <cmath>

namespace edukacja_rules {

const QList<CourseMeta> &courseTable() {
    static const QList<CourseMeta> table = {
        {QStringLiteral("674fa6b6ccef521be5d4358c"), 13}, {QStringLiteral("674fa742d37305da4f6fc4e8"), 13},
        {QStringLiteral("674fa6a7b7c9afedbcf62e63"), 9},  {QStringLiteral("674fa6cdcaf79fd32f07bf81"), 11},
        {QStringLiteral("674fa760b7c9afedbcf6cf74"), 16}, {QStringLiteral("674f8c588d7586e9b648321c"), 13},
    };
    return table;
}

const QStringList &quizCategories() {
    static const QStringList categories = {QStringLiteral("podstawy"), QStringLiteral("techniczna"),
                                           QStringLiteral("fundamentalna"), QStringLiteral("ogolny")};
    return categories;
}

int gridColumns(int gridWidth) {
    return gridWidth > gridBreakpoint ? 2 : 1;
}

double quizFill(int answered, int total) {
    if (total <= 0)
        return 0;
    return std::clamp(double(answered) / total, 0.0, 1.0);
}

double episodeFill(int watched, int total) {
    return total > 0 ? double(watched) / total : 0.0;
}

int percentOf(int watched, int inAll) {
    return inAll > 0 ? int(std::lround(double(watched) / inAll * 100)) : 0;
}

int animatedPercent(double v, int percent) {
    return int(std::lround(v * percent));
}

double animatedBar(double v, int watched, int inAll) {
    return inAll > 0 ? v * watched / inAll : 0.0;
}

GlobalProgress globalProgress(const QList<CourseMeta> &courses, const QList<int> &watched) {
    GlobalProgress sum;
    for (qsizetype i = 0; i < courses.size(); ++i) {
        sum.watched += std::clamp(watched.value(i), 0, courses[i].episodes);
        sum.inAll += courses[i].episodes;
    }
    return sum;
}

int completedCourses(const QHash<QString, CourseProgress> &progress) {
    return int(
        std::count_if(progress.cbegin(), progress.cend(), [](const CourseProgress &p) { return p.isCompleted(); }));
}

QString rankMark(int rank) {
    switch (rank) {
    case 1:
        return QStringLiteral("🥇");
    case 2:
        return QStringLiteral("🥈");
    case 3:
        return QStringLiteral("🥉");
    default:
        return QString::number(rank);
    }
}

bool isMedalRank(int rank) {
    return rank >= 1 && rank <= 3;
}

QString displayName(const QuizLeaderboardEntry &entry) {
    if (entry.nickname && !entry.nickname->isEmpty())
        return *entry.nickname;
    return entry.memberId.left(8);
}

bool isOwnRow(const QuizLeaderboardEntry &entry, const QString &memberId) {
    return !memberId.isEmpty() && entry.memberId == memberId;
}

Mark trailingMark(bool signedIn, bool completed) {
    if (!signedIn)
        return Mark::Lock;
    return completed ? Mark::Completed : Mark::Chevron;
}

LockNote courseLockNote(bool signedIn, const QString &courseKey) {
    if (signedIn)
        return LockNote::None;
    return courseKey == QLatin1String("basic") ? LockNote::BasicCourse : LockNote::Courses;
}

bool questionsUnknown(int total, bool unreachable) {
    return total == 0 && unreachable;
}

bool showsComingSoon(const QString &languageCode) {
    return languageCode == QLatin1String("en");
}

LeaderboardView leaderboardView(bool loading, bool empty, bool unreachable) {
    if (loading)
        return LeaderboardView::Loading;
    if (empty)
        return unreachable ? LeaderboardView::Unreachable : LeaderboardView::Empty;
    return LeaderboardView::Rows;
}

bool replacesAnswered(bool reached, bool nothingShown) {
    return reached || nothingShown;
}

bool replacesLeaderboard(bool reached, bool gotEntries) {
    return reached || gotEntries;
}

QHash<QString, int> mergedTotals(QHash<QString, int> shown, const QHash<QString, std::optional<int>> &read) {
    for (auto it = read.cbegin(); it != read.cend(); ++it)
        if (it.value())
            shown.insert(it.key(), *it.value());
    return shown;
}

std::optional<int> knownPoints(const std::optional<int> &statisticsPoints, bool reachable) {
    if (statisticsPoints)
        return statisticsPoints;
    if (reachable)
        return 0;
    return std::nullopt;
}

} // namespace edukacja_rules
