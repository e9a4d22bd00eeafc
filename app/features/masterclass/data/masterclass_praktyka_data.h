#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The "praktyka" category of the masterclass. masterclass_praktyka_data2
const MasterclassCategory &praktykaCategory();
// The category's modules in display order; the same list on every call.
const QList<const MasterclassModule *> &getAllPraktykaModules();
