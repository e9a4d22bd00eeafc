/*
 * Builds one category from an ordered list of module ids, loading the content when the category or
 * its modules are first asked for. The id order is the display order, because the loader keeps it
 * and nothing here sorts by the modules' own order values. The category keeps the one lasting
 * list, and the module accessor hands out copies of it.
 */
#include "features/masterclass/data/masterclass_premium_analiza_data.h"

#include "features/masterclass/data/masterclass_content_loader.h"

const QStringList &analizaModuleIds() {
    // The category's 24 places in display order; a module takes its place when its folder under
    // content/ lands complete, so the list may skip places that are still to come.
    static const QStringList ids{
        QStringLiteral("mod_normalny_rynek"),
        QStringLiteral("mod_jak_patrzec"),
        QStringLiteral("mod_struktura_rynku"),
        QStringLiteral("mod_wsparcie_opor"),
        QStringLiteral("mod_analiza_techniczna"),
        QStringLiteral("mod_hierarchia_sygnalow"),
        QStringLiteral("mod_analiza_setup_trade"),
        QStringLiteral("mod_wolumen_momentum"),
        QStringLiteral("mod_rsi"),
        QStringLiteral("mod_makro_kalendarz"),
        QStringLiteral("mod_laczenie_analizy"),
        QStringLiteral("mod_myslenie_liczbowe"),
        QStringLiteral("mod_od_analityka_do_wykonawcy"),
        QStringLiteral("mod_system_decyzyjny"),
        QStringLiteral("mod_zarzadzanie_pozycja"),
        QStringLiteral("mod_zly_trading"),
        QStringLiteral("mod_gdy_rynek_milczy"),
        QStringLiteral("mod_pierwsze_scenariusze"),
        QStringLiteral("mod_bledy_praktyki"),
        QStringLiteral("mod_jezyk_wewnetrzny"),
        QStringLiteral("mod_higiena_aplikacji"),
        QStringLiteral("mod_mapa_czasu"),
        QStringLiteral("mod_czy_juz_umiem"),
        QStringLiteral("mod_co_dalej"),
    };
    return ids;
}

// The returned reference lasts as long as the static behind it, so callers can keep it. The
// modules are pointers to the loader's records: the category lists them but does not own them.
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
        .modules = MasterclassContentLoader::modules(analizaModuleIds()),
    };
    return category;
}

// Returned by value, so a caller can add, remove or sort entries without changing the category;
// only the pointers are copied, not the lessons behind them.
QList<const MasterclassModule *> getAllAnalizaModules() {
    // Both iterators must come from the same list. They do, because each call returns the one
    // static category.
    return QList<const MasterclassModule *>(analizaIStrategieCategory().modules.begin(),
                                            analizaIStrategieCategory().modules.end());
}
