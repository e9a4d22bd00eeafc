#include "features/masterclass/data/masterclass_uzupelnienia_data.h"

#include "features/masterclass/data/masterclass_content_loader.h"

const QStringList &noweModulyIds() {
    // A module joins the list when its folder under content/ lands complete. Their `order` values
    // (11, 12, 20, 24, 29) are kept as published, though four repeat category modules' orders.
    static const QStringList ids{
        QStringLiteral("mod_cfd"),
        QStringLiteral("mod_broker"),
        QStringLiteral("mod_awaryjne"),
        QStringLiteral("mod_losowosc"),
        QStringLiteral("mod_proces_nauki"),
    };
    return ids;
}

const QList<const MasterclassModule *> &noweModuly() {
    static const QList<const MasterclassModule *> modules = MasterclassContentLoader::modules(noweModulyIds());
    return modules;
}
