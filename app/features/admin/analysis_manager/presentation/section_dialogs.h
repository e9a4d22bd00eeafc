#pragma once

#include "features/analyses/trader_analysis_section.h"

#include <QCoroTask>
#include <QString>

class QWidget;

// The section dialogs of the analysis manager, shown over `page`, which reports their outcome.
namespace analysis_manager {

QCoro::Task<> showAddSectionDialog(QWidget *page, QString analysisId);
QCoro::Task<> showEditSectionDialog(QWidget *page, TraderAnalysisSection section);
// Asks first; deletes only on the confirm button.
QCoro::Task<> confirmSectionDelete(QWidget *page, QString sectionId);

} // namespace analysis_manager
