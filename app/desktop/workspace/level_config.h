#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// One step of a level table: the level it gives, the least value that reaches it, its title (kept
// as data; the dashboard shows numbers and colours) and its colour.
struct LevelDefinition {
    int level;
    int minValue;
    QString title;
    QColor colour;
};

// The member's levels: five tables of seven steps (streak days, journal entries, quiz points,
// completed lessons, community messages), each scanned in ascending order.
class LevelConfig final {
public:
    using Table = QList<LevelDefinition>;

    LevelConfig() = delete;

    static const Table &streakLevels();
    static const Table &journalLevels();
    static const Table &quizLevels();
    static const Table &lessonLevels();
    static const Table &communityLevels();

    // 0 below the first minimum, else the level of the last step reached (0 to 7).
    static int calculateLevel(int value, const Table &table);
    // The way from the reached minimum (0 before the first) to the next, 0 to 1; 1 past the last.
    static double getProgressToNext(int value, const Table &table);
    // The last step reached; none below the first minimum.
    static std::optional<LevelDefinition> getCurrentLevelDef(int value, const Table &table);
};
