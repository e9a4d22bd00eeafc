#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// An opened notification or link as the router receives it: an id that is only logged, and the
// payload that says what to open (values as a rule text).
struct NotificationMessage {
    std::optional<QString> messageId;
    QVariantMap data;
};
