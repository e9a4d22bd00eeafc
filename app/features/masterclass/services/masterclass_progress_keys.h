#pragma once

#include <QString>

#include <stdexcept>

// The preference keys of the masterclass progress store, shared by its two source files.
namespace masterclass_keys {

inline const QString kPrefix = QStringLiteral("masterclass:");
inline const QString kProgressPrefix = QStringLiteral("masterclass:progress:");
inline const QString kNotesPrefix = QStringLiteral("masterclass:notes:");
inline const QString kHomeworkPrefix = QStringLiteral("masterclass:homework:");
inline const QString kLastViewed = QStringLiteral("masterclass:last_viewed");
inline const QString kPendingSync = QStringLiteral("masterclass:pending_sync");
inline const QString kLastSync = QStringLiteral("masterclass:last_sync");
// The member whose progress the store holds.
inline const QString kOwner = QStringLiteral("masterclass:owner");

// The store answers whether a write landed; a change it refused must not pass for done.
inline void requireWritten(bool written, const QString &key) {
    if (!written)
        throw std::runtime_error(
            QString(QStringLiteral("the preferences store refused to write ") + key).toStdString());
}

} // namespace masterclass_keys
