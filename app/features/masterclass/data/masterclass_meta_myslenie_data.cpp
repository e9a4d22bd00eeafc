#include "features/masterclass/data/masterclass_meta_myslenie_data.h"

const MasterclassModule *modulMetaMyslenie() {
    return nullptr;
}
