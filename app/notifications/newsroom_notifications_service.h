#pragma once

#include <QCoroTask>

namespace supabase {
class SupabaseClient;
}

// The member's one switch of newsroom notifications: a row of chat_channel_mute under the channel
// id "newsroom", read when the newsroom opens and written when the member toggles it.
class NewsroomNotificationsService final {
public:
    static inline const QString channelId = QStringLiteral("newsroom");

    NewsroomNotificationsService() = delete;

    // False without a row, for a null value and on any failure (nobody signed in included).
    static QCoro::Task<bool> getMuteSetting();
    // Raises every failure (nobody signed in included) after logging it, so that the caller can
    // undo its optimistic change.
    static QCoro::Task<> updateMuteSetting(bool isMuted);

    // Tests act through a client of their own (nullptr: the process-wide one).
    static void useClient(supabase::SupabaseClient *client);

private:
    static supabase::SupabaseClient &_supabase();
};
