#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The "podstawy" category of the masterclass. masterclass_podstawy_data2
const MasterclassCategory &podstawyCategory();
// The category's modules in display order; the same list on every call.
const QList<const MasterclassModule *> &getAllPodstawyModules();
