/*
 * Asks the content loader for one fixed module id and passes on its nullptr when the data is
 * unreadable.
 */
#include "features/masterclass/data/masterclass_meta_myslenie_data.h"

#include "features/masterclass/data/masterclass_content_loader.h"

const MasterclassModule *modulMetaMyslenie() {
    return MasterclassContentLoader::module(QStringLiteral("mod_meta_myslenie"));
}
