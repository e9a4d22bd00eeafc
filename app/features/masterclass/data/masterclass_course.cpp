/*
 * Joins the modules of the separate content sources into one list in course order; each built-in
 * list is put together anew on every call, while the records behind the pointers stay shared. Both
 * public walks look for a replacement function first and fall back to the built-in content. The
 * replacements and their counter are state of the whole process, so one call to the setter changes
 * what every caller sees next.
 */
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
    // An unreadable module comes back as nullptr; leaving it out here lets callers dereference the
    // pointers they walk.
    if (const MasterclassModule *meta = modulMetaMyslenie())
        modules.append(meta);
    modules += getAllAnalizaModules();
    return modules;
}

// The category sections' modules, as the landing lists them.
QList<const MasterclassModule *> builtInOffered() {
    QList<const MasterclassModule *> modules;
    modules += getAllPodstawyModules();
    modules += getAllSrodowiskoModules();
    modules += getAllPraktykaModules();
    modules += getAllAnalizaModules();
    return modules;
}

using CourseFunction = std::function<QList<const MasterclassModule *>()>;

// An empty function means that nothing is replaced, which is the state before the first set.
CourseFunction &replacement() {
    static CourseFunction course;
    return course;
}

CourseFunction &offeredReplacement() {
    static CourseFunction offered;
    return offered;
}

int generation = 0;

} // namespace

QList<const MasterclassModule *> masterclassCourse() {
    if (replacement())
        return replacement()();
    return builtInCourse();
}

QList<const MasterclassModule *> offeredMasterclassCourse() {
    if (offeredReplacement())
        return offeredReplacement()();
    // With only the walk replaced, the offered part must follow it; falling through to the
    // built-in sections would mix records of two courses.
    if (replacement())
        return replacement()();
    return builtInOffered();
}

void setMasterclassCourseForTesting(CourseFunction course, CourseFunction offered) {
    replacement() = std::move(course);
    offeredReplacement() = std::move(offered);
    // Counted for a restore to the built-in course too, since derived data is stale then as well.
    ++generation;
}

int masterclassCourseGeneration() {
    return generation;
}
