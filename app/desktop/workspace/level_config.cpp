#include "desktop/workspace/level_config.h"

#include "ui/orvanta_theme.h"

#include <algorithm>
#include <array>

namespace {

// Every table colours a level alike.
QColor levelColour(int level) {
    return OrvantaTheme::role(QStringLiteral("level") + QString::number(level));
}

LevelConfig::Table build(const std::array<int, 7> &minimums, const std::array<const char *, 7> &titles) {
    LevelConfig::Table table;
    for (int i = 0; i < 7; ++i)
        table.append({i + 1, minimums[i], QString::fromUtf8(titles[i]), levelColour(i + 1)});
    return table;
}

} // namespace

const LevelConfig::Table &LevelConfig::streakLevels() {
    static const Table table = build({3, 7, 30, 90, 180, 360, 720},
                                     {"Początek", "Tydzień", "Miesiąc", "Kwartał", "Półrocze", "Rok", "Legenda"});
    return table;
}

const LevelConfig::Table &LevelConfig::journalLevels() {
    static const Table table = build({5, 15, 30, 60, 100, 200, 500}, {"Początek", "Aktywny", "Regularny",
                                                                      "Zaawansowany", "Expert", "Master", "Legenda"});
    return table;
}

const LevelConfig::Table &LevelConfig::quizLevels() {
    static const Table table = build({50, 150, 300, 600, 1000, 2000, 5000},
                                     {"Początek", "Uczeń", "Student", "Zaawansowany", "Expert", "Master", "Legenda"});
    return table;
}

const LevelConfig::Table &LevelConfig::lessonLevels() {
    static const Table table = build({5, 15, 30, 50, 80, 120, 200},
                                     {"Początek", "Uczeń", "Student", "Zaawansowany", "Expert", "Master", "Legenda"});
    return table;
}

const LevelConfig::Table &LevelConfig::communityLevels() {
    static const Table table =
        build({10, 50, 150, 300, 500, 1000, 2500},
              {"Początek", "Aktywny", "Rozmowny", "Społecznik", "Influencer", "Lider", "Legenda"});
    return table;
}

int LevelConfig::calculateLevel(int value, const Table &table) {
    const auto reached = getCurrentLevelDef(value, table);
    return reached ? reached->level : 0;
}

double LevelConfig::getProgressToNext(int value, const Table &table) {
    int previous = 0;
    for (const LevelDefinition &step : table) {
        if (step.minValue > value)
            return std::clamp(double(value - previous) / double(step.minValue - previous), 0.0, 1.0);
        previous = step.minValue;
    }
    return 1.0;
}

std::optional<LevelDefinition> LevelConfig::getCurrentLevelDef(int value, const Table &table) {
    std::optional<LevelDefinition> reached;
    for (const LevelDefinition &step : table) {
        if (step.minValue > value)
            break;
        reached = step;
    }
    return reached;
}
