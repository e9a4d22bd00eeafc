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
// When the member last changed a lesson's note (UTC), emptying included: the later edit wins
// between devices, so an emptied note stays empty.
inline const QString kNoteEditedPrefix = QStringLiteral("masterclass:note_edited:");
// The records the server refused at the last push (a JSON array), kept until a push takes them.
inline const QString kRefused = QStringLiteral("masterclass:refused");
// A member's store that was not yet all on the server when they left this device waits here,
// under "masterclass-kept:" + user id + ":" + the key without "masterclass:", for their next
// sign-in. The prefix is not "masterclass:", so the active store's operations never touch it.
inline const QString kKeptPrefix = QStringLiteral("masterclass-kept:");
inline QString keptPrefix(const QString &userId) {
    return kKeptPrefix + userId + u':';
}

// The store answers whether a write landed; a change it refused must not pass for done.
inline void requireWritten(bool written, const QString &key) {
    if (!written)
        throw std::runtime_error(
            QString(QStringLiteral("the preferences store refused to write ") + key).toStdString());
}

} // namespace masterclass_keys
