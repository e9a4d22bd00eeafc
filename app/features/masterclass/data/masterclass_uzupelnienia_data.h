#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The supplementary modules, in no category ("mod_cfd", "mod_broker", "mod_awaryjne",
// "mod_losowosc", "mod_proces_nauki"); the same list on every call. Empty until their lessons land.
const QList<const MasterclassModule *> &noweModuly();
