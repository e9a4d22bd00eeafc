#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QList>

#include <functional>

// The whole course as the landing screen, the dashboard and the progress synchronisation walk it:
// the fundamentals, the trader's environment and the practice modules, the supplementary modules,
// the meta-thinking module, then the analysis modules. The records are the content's own.
QList<const MasterclassModule *> masterclassCourse();

// The part of the course that the landing's category sections offer, in course order: what the
// landing's lesson total and overall progress and the dashboard's completed-lesson count run over,
// so that they can reach the whole. The supplementary and meta-thinking modules stand in no section;
// their progress is still kept and synchronised with the whole course.
QList<const MasterclassModule *> offeredMasterclassCourse();

// Replaces the walk (an empty function restores the built-in course), and what of it is offered
// (an empty function: the whole replacement). For tests and benchmarks; the records the
// replacement hands out must outlive its use.
void setMasterclassCourseForTesting(std::function<QList<const MasterclassModule *>()> course,
                                    std::function<QList<const MasterclassModule *>()> offered = {});
// Grows by one on every replacement, so that what is derived from the course can be rebuilt.
int masterclassCourseGeneration();
