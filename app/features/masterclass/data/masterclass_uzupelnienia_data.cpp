#include "features/masterclass/data/masterclass_uzupelnienia_data.h"

const QList<const MasterclassModule *> &noweModuly() {
    static const QList<const MasterclassModule *> modules;
    return modules;
}
