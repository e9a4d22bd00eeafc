#pragma once

#include <QString>

#include <optional>

enum class TakeProfitStatus { hit, missed, pending };

// "TakeProfitStatus.hit" and so on.
QString toString(TakeProfitStatus status);

// One take-profit target as a signal card shows it.
struct TakeProfitLevel {
    int number = 1;
    double price = 0;
    TakeProfitStatus status = TakeProfitStatus::pending;
    std::optional<int> pips; // only when the level was reported hit

    QString label() const { return QStringLiteral("TP") + QString::number(number); }

    bool operator==(const TakeProfitLevel &) const = default;
};
