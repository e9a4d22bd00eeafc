/*
 * Ties a fixed list of ids to one category record: the ids go to the content loader, and the
 * modules it can read become the category's list. Asking for the category or its modules sets off
 * the loading once, while the ids alone can be read without loading anything.
 */
#include "features/masterclass/data/masterclass_podstawy_data.h"

#include "features/masterclass/data/masterclass_content_loader.h"

const QStringList &podstawyModuleIds() {
    // A module joins the list when its folder under content/ lands.
    static const QStringList ids{
        QStringLiteral("podstawy_m1"),
        QStringLiteral("podstawy_m2"),
        QStringLiteral("podstawy_m3"),
        QStringLiteral("podstawy_m4"),
        QStringLiteral("podstawy_m5"),
        QStringLiteral("podstawy_m6"),
        QStringLiteral("podstawy_m7"),
        QStringLiteral("podstawy_m8"),
        QStringLiteral("podstawy_m9"),
        QStringLiteral("podstawy_m10"),
    };
    return ids;
}

const MasterclassCategory &podstawyCategory() {
    // A function-local static, so loading waits for the first call, and C++ runs the initialiser
    // once even if several threads arrive together.
    static const MasterclassCategory category{
        .id = QStringLiteral("podstawy"),
        .order = 1,
        .title = QStringLiteral("Podstawy"),
        .titleEn = QStringLiteral("Fundamentals"),
        .subtitle = QStringLiteral("Czym w ogóle jest rynek finansowy"),
        .subtitleEn = QStringLiteral("What is the financial market anyway"),
        .colorHex = QStringLiteral("00E676"),
        .iconName = QStringLiteral("school_rounded"),
        .modules = MasterclassContentLoader::modules(podstawyModuleIds()),
    };
    return category;
}

// Refers into the static category, so iterators from separate calls belong to one list.
const QList<const MasterclassModule *> &getAllPodstawyModules() {
    return podstawyCategory().modules;
}
