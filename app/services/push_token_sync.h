#pragma once

#include "supabase/supabase_client.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

// The signed-in member's side of push registration: asks the back end to check and repair the
// member's push records, and to move this installation's records to the member after a sign-in.
class PushTokenSync final {
public:
    static inline const QString deviceIdKey = QStringLiteral("ov_device_id");

    static PushTokenSync &instance();

    // Only logs what the back end answered; never throws. Without a signed-in member nothing is sent.
    QCoro::Task<> verifyAndFixTokens();
    // Moves this installation's records to the signed-in member. The back end's errors are
    // ignored; a failing preferences store reaches the caller.
    QCoro::Task<> migratePushTokensForUser();
    // Needs the messaging token, which the desktop never has: ends with an error once the
    // installation id exists.
    QCoro::Task<> upsertCurrentToken();

    // This installation's random id ("ov_device_id"), made and stored on first use.
    QString deviceId() { return _getDeviceId(); }

    // Tests act through a client of their own (nullptr: the process-wide one).
    void useClient(supabase::SupabaseClient *client) { _client = client; }

private:
    PushTokenSync() = default;

    supabase::SupabaseClient &_supabase() const;
    QString _getDeviceId();

    QPointer<supabase::SupabaseClient> _client;
};
