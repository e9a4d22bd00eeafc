#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The "analiza_strategie" category of the masterclass. Its lessons are written module by module;
// until they land its list is empty.
const MasterclassCategory &analizaIStrategieCategory();
// The category's modules in display order, as a new list on every call (the records are shared).
QList<const MasterclassModule *> getAllAnalizaModules();
