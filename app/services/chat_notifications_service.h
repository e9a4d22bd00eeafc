#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// Which chat channels the signed-in member muted for notifications, kept by the back end
// (chat_channel_mute, written through upsert_chat_channel_mute). The notification pipeline reads
// the same rows.
namespace supabase {
class SupabaseClient;
}

class ChatNotificationsService final {
public:
    // The channel keys in the settings' order; the back end stores them lower-case.
    static const QStringList &channelKeys();
    // The seven channels the settings offer ("wyniki" is not among them).
    static QStringList getAvailableChannels();
    // English in both languages; an unknown key is its own name.
    static QString getChannelDisplayName(const QString &key);

    using Settings = QList<QPair<QString, bool>>;
    // Every one of the eight keys with its muted flag, in channelKeys() order; all false when
    // nobody is signed in or the read fails. Never throws.
    static QCoro::Task<Settings> getMuteSettings();
    // Throws the failure, a missing signed-in member included.
    static QCoro::Task<> updateMuteSetting(QString channelId, bool isMuted);
    // One member's row for one channel id, with its is_muted only; none when there is no row.
    // Throws the back end's failure.
    static QCoro::Task<std::optional<QJsonObject>> readMuteRow(supabase::SupabaseClient &client, QString userId,
                                                               QString channelId);
};
