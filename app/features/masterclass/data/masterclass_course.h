#pragma once

#include "features/masterclass/models/masterclass_models.h"

#include <QList>

#include <functional>

// The whole course as the landing screen, the dashboard and the progress synchronisation walk it:
// the fundamentals, the trader's environment and the practice modules, the supplementary modules,
// the meta-thinking module, then the analysis modules. The records are the content's own.
QList<const MasterclassModule *> masterclassCourse();

// Replaces the walk (an empty function restores the built-in course). For tests and benchmarks;
// the records the replacement hands out must outlive its use.
void setMasterclassCourseForTesting(std::function<QList<const MasterclassModule *>()> course);
// Grows by one on every replacement, so that what is derived from the course can be rebuilt.
int masterclassCourseGeneration();
