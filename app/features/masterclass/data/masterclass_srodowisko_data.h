#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The "srodowisko" category of the masterclass. masterclass_srodowisko_data2
const MasterclassCategory &srodowiskoCategory();
// The category's modules in display order; the same list on every call.
const QList<const MasterclassModule *> &getAllSrodowiskoModules();
