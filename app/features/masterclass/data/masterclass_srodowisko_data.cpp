/*
 * Supplies one category whose modules are loaded by id on first use and then kept. The ids decide
 * which modules appear and in what order; the category record adds the titles, colour and icon
 * around them.
 */
#include "features/masterclass/data/masterclass_srodowisko_data.h"

#include "features/masterclass/data/masterclass_content_loader.h"

// Does not touch the loader, so reading the ids neither builds a module nor tells whether its data
// is readable.
const QStringList &srodowiskoModuleIds() {
    // A module joins the list when its folder under content/ lands.
    static const QStringList ids{
        QStringLiteral("srodowisko_m11"),
        QStringLiteral("srodowisko_m12"),
        QStringLiteral("srodowisko_m13"),
        QStringLiteral("srodowisko_m14"),
        QStringLiteral("srodowisko_m15"),
        QStringLiteral("srodowisko_m16"),
        QStringLiteral("srodowisko_m17"),
        QStringLiteral("srodowisko_m18"),
        QStringLiteral("srodowisko_m19"),
    };
    return ids;
}

const MasterclassCategory &srodowiskoCategory() {
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // new field goes in at its declared place.
    static const MasterclassCategory category{
        .id = QStringLiteral("srodowisko"),
        .order = 2,
        .title = QStringLiteral("Środowisko Tradera"),
        .titleEn = QStringLiteral("Trader's Environment"),
        .subtitle = QStringLiteral("Narzędzia pracy i pierwsze kroki na platformie"),
        .subtitleEn = QStringLiteral("Work tools and first steps on the platform"),
        .colorHex = QStringLiteral("00B8D4"),
        .iconName = QStringLiteral("computer_rounded"),
        .modules = MasterclassContentLoader::modules(srodowiskoModuleIds()),
    };
    return category;
}

// No copy is made: the first call may load the whole category, later ones only return the
// reference.
const QList<const MasterclassModule *> &getAllSrodowiskoModules() {
    return srodowiskoCategory().modules;
}
