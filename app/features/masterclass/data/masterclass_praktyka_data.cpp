/*
 * Holds one category and the ids that fill it, each in a static that is set up on first use. The
 * module list is a member of the category, so asking for either one first gives the same records.
 */
#include "features/masterclass/data/masterclass_praktyka_data.h"

#include "features/masterclass/data/masterclass_content_loader.h"

const QStringList &praktykaModuleIds() {
    // A module joins the list when its folder under content/ lands complete.
    static const QStringList ids{
        QStringLiteral("praktyka_m21"), QStringLiteral("praktyka_m22"), QStringLiteral("praktyka_m23"),
        QStringLiteral("praktyka_m24"), QStringLiteral("praktyka_m25"), QStringLiteral("praktyka_m26"),
        QStringLiteral("praktyka_m27"), QStringLiteral("praktyka_m28"), QStringLiteral("praktyka_m29"),
    };
    return ids;
}

// The modules can be fewer than the ids, because the loader leaves out unreadable ones; match a
// module to its id by the record's own id, not by its position. A failed module is not tried
// again, since the list is built once.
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
        .modules = MasterclassContentLoader::modules(praktykaModuleIds()),
    };
    return category;
}

const QList<const MasterclassModule *> &getAllPraktykaModules() {
    return praktykaCategory().modules;
}
