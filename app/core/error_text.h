#pragma once

#include <QString>

#include <exception>

// What an error says, for log lines and the error log.
inline QString errorText(const std::exception &e) {
    return QString::fromUtf8(e.what());
}
