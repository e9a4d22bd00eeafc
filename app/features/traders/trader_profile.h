#pragma once

#include <QString>

#include <optional>

// One of the traders the application presents; the built-in ones come from MockTraderRepository.
struct TraderProfile {
    QString id;
    QString displayName;
    QString handle;
    // The trader's page on the photo-sharing service (a deployment setting).
    QString profileLink;
    // Polish only: there is no English biography.
    QString bio;
    std::optional<QString> howToMarkdown;
    std::optional<QString> howToMarkdownEn;
    bool isActive = true;

    // "Velko Dorvik" → "VD", "Brastow" → "B", "" → "?".
    QString initials() const;
};

enum class TraderSignalStatus { active, closed };

// "TraderSignalStatus.active" / "TraderSignalStatus.closed".
QString traderSignalStatusName(TraderSignalStatus status);

// A signal as the generic trader hub lists it. No built-in signal exists, so it carries only what the
// hub filters by.
struct TraderSignal {
    QString traderId;
    TraderSignalStatus status = TraderSignalStatus::active;
};
