#include "features/masterclass/data/masterclass_srodowisko_data.h"

const MasterclassCategory &srodowiskoCategory() {
    static const MasterclassCategory category{
        .id = QStringLiteral("srodowisko"),
        .order = 2,
        .title = QStringLiteral("Środowisko Tradera"),
        .titleEn = QStringLiteral("Trader's Environment"),
        .subtitle = QStringLiteral("Narzędzia pracy i pierwsze kroki na platformie"),
        .subtitleEn = QStringLiteral("Work tools and first steps on the platform"),
        .colorHex = QStringLiteral("00B8D4"),
        .iconName = QStringLiteral("computer_rounded"),
        .modules = {},
    };
    return category;
}

const QList<const MasterclassModule *> &getAllSrodowiskoModules() {
    return srodowiskoCategory().modules;
}
