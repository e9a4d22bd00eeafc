#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QStringList>

// The "praktyka" category of the masterclass, built with its modules on the first read.
const MasterclassCategory &praktykaCategory();
// The category's modules in display order; the same list on every call.
const QList<const MasterclassModule *> &getAllPraktykaModules();
// The ids of the modules whose content has landed, in display order.
const QStringList &praktykaModuleIds();
