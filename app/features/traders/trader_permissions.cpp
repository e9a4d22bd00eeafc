#include "features/traders/trader_permissions.h"

QCoro::Task<bool> isCurrentUserAdminOf(QString traderId) {
    Q_UNUSED(traderId);
    co_return false;
}

QCoro::Task<bool> canAddSignalsFor(QString traderId) {
    co_return co_await isCurrentUserAdminOf(std::move(traderId));
}
