#include "features/masterclass/data/masterclass_praktyka_data.h"

const MasterclassCategory &praktykaCategory() {
    static const MasterclassCategory category{
        .id = QStringLiteral("praktyka"),
        .order = 3,
        .title = QStringLiteral("Praktyka i Realia"),
        .titleEn = QStringLiteral("Practice and Reality"),
        .subtitle = QStringLiteral("Rzeczy oczywiste, których nikt nie tłumaczy"),
        .subtitleEn = QStringLiteral("Obvious things that nobody explains"),
        .colorHex = QStringLiteral("FF9800"),
        .iconName = QStringLiteral("lightbulb_rounded"),
        .modules = {},
    };
    return category;
}

const QList<const MasterclassModule *> &getAllPraktykaModules() {
    return praktykaCategory().modules;
}
