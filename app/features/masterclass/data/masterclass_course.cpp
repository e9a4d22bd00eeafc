#include "features/masterclass/data/masterclass_course.h"

#include "features/masterclass/data/masterclass_meta_myslenie_data.h"
#include "features/masterclass/data/masterclass_podstawy_data.h"
#include "features/masterclass/data/masterclass_praktyka_data.h"
#include "features/masterclass/data/masterclass_premium_analiza_data.h"
#include "features/masterclass/data/masterclass_srodowisko_data.h"
#include "features/masterclass/data/masterclass_uzupelnienia_data.h"

namespace {

QList<const MasterclassModule *> builtInCourse() {
    QList<const MasterclassModule *> modules;
    modules += getAllPodstawyModules();
    modules += getAllSrodowiskoModules();
    modules += getAllPraktykaModules();
    modules += noweModuly();
    if (const MasterclassModule *meta = modulMetaMyslenie())
        modules.append(meta);
    modules += getAllAnalizaModules();
    return modules;
}

std::function<QList<const MasterclassModule *>()> &replacement() {
    static std::function<QList<const MasterclassModule *>()> course;
    return course;
}

int generation = 0;

} // namespace

QList<const MasterclassModule *> masterclassCourse() {
    if (replacement())
        return replacement()();
    return builtInCourse();
}

void setMasterclassCourseForTesting(std::function<QList<const MasterclassModule *>()> course) {
    replacement() = std::move(course);
    ++generation;
}

int masterclassCourseGeneration() {
    return generation;
}
