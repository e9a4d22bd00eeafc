#pragma once

#include <QCoroTask>

// No trader administrators are defined: nobody adds signals in the generic hub, administrators included.
QCoro::Task<bool> isCurrentUserAdminOf(QString traderId);
QCoro::Task<bool> canAddSignalsFor(QString traderId);
