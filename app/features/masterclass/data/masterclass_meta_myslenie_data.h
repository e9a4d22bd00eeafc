#pragma once

#include "features/masterclass/models/masterclass_models.h"

// The meta-thinking module "mod_meta_myslenie", in no category; none until its lessons land.
const MasterclassModule *modulMetaMyslenie();
