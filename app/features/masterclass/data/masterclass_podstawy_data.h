#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QStringList>

// The "podstawy" category of the masterclass, built with its modules on the first read.
const MasterclassCategory &podstawyCategory();
// The category's modules in display order; the same list on every call.
const QList<const MasterclassModule *> &getAllPodstawyModules();
// The ids of the modules whose content has landed, in display order.
const QStringList &podstawyModuleIds();
