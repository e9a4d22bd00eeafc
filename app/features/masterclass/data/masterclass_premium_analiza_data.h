#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QStringList>

// The "analiza_strategie" category of the masterclass, built with its modules on the first read.
const MasterclassCategory &analizaIStrategieCategory();
// The category's modules in display order, as a new list on every call (the records are shared).
QList<const MasterclassModule *> getAllAnalizaModules();
// The ids of the modules whose content has landed, in display order.
const QStringList &analizaModuleIds();
