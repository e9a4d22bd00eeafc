#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The meta-thinking module "mod_meta_myslenie", in no category: built on the first read and the
// same object on every later one.
const MasterclassModule *modulMetaMyslenie();
