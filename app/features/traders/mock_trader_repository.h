#pragma once

#include "features/traders/trader_profile.h"

#include <QCoroTask>
#include <QList>

#include <stdexcept>

// getTrader's failure for an id no built-in trader has.
class TraderNotFound final : public std::runtime_error {
public:
    explicit TraderNotFound(const QString &id);
};

// The built-in trader directory, served from memory. Every user makes its own instance; all hold the
// same three records, in the order the cards show them.
class MockTraderRepository final {
public:
    MockTraderRepository();

    // The active traders in stored order; never fails.
    QCoro::Task<QList<TraderProfile>> listTraders() const;
    // Throws TraderNotFound when no record has the id.
    QCoro::Task<TraderProfile> getTrader(QString id) const;
    // The trader's signals of that status (the built-in list is empty).
    QCoro::Task<QList<TraderSignal>> listSignals(TraderSignalStatus status, QString traderId) const;

    const QList<TraderProfile> &traders() const { return traders_; }

private:
    QList<TraderProfile> traders_;
    QList<TraderSignal> signals_;
};
