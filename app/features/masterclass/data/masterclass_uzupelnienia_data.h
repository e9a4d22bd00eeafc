#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QStringList>

// The supplementary modules, in no category ("mod_cfd", "mod_broker", "mod_awaryjne",
// "mod_losowosc", "mod_proces_nauki"), built on the first read; the same list on every call.
const QList<const MasterclassModule *> &noweModuly();
// The ids of the supplementary modules whose content has landed, in list order.
const QStringList &noweModulyIds();
