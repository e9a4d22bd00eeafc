#include "features/masterclass/data/masterclass_premium_analiza_data.h"

const MasterclassCategory &analizaIStrategieCategory() {
    static const MasterclassCategory category{
        .id = QStringLiteral("analiza_strategie"),
        .order = 4,
        .title = QStringLiteral("Analiza i Strategie"),
        .titleEn = QStringLiteral("Analysis and Strategies"),
        .subtitle = QStringLiteral("Od świadomości do praktyki"),
        .subtitleEn = QStringLiteral("From awareness to practice"),
        .colorHex = QStringLiteral("FF9800"),
        .iconName = QStringLiteral("insights_rounded"),
        .modules = {},
    };
    return category;
}

QList<const MasterclassModule *> getAllAnalizaModules() {
    return QList<const MasterclassModule *>(analizaIStrategieCategory().modules.begin(),
                                            analizaIStrategieCategory().modules.end());
}
