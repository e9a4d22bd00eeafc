#pragma once

// The back-end client: one object per process that speaks the hosted back-end service's public
// protocols, so the same code runs against the hosted service and against the local back end.
//
//     co_await SupabaseClient::initialize(url, anonKey);       // once, at start-up
//     auto &client = SupabaseClient::instance();
//
//     co_await client.auth().signInWithPassword(email, password);      // /auth/v1
//     auto sub = client.auth().onAuthStateChange().listen(onAuthEvent);
//
//     QueryResult chats = co_await client.from("chats").select("*")     // /rest/v1/TABLE
//                             .eq("is_archived", false).order("type", Order::Desc)
//                             .limit(100).execute();
//     QueryResult streak = co_await client.rpc("update_user_streak",     // /rest/v1/rpc/NAME
//                              {{"p_user_id", id}}).execute();
//     FunctionResponse r = co_await client.functions().invoke("upload_avatar", body);   // /functions/v1
//     co_await client.storage().from("avatars").upload(path, bytes, "image/png", true); // /storage/v1
//     QUrl address = client.storage().from("avatars").publicUrl(path);
//
// Every request carries the public key as "apikey" and, as "Authorization: Bearer", the
// session's access token when signed in (renewed first when it is about to expire), else the
// public key. Everything runs on the UI thread's event loop and never blocks it; time-outs are
// the caller's (withTimeout), and a time-out leaves the request running to its end. Failures are
// BackendError; see auth_client.h, query_builder.h, functions_client.h and storage_bucket.h.
// Realtime channels attach to this client too (AuthClient::sessionChanged passes tokens on):
//
//     auto *channel = client.channel("room");                          // /realtime/v1/websocket
//     channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "chat_messages",
//                                "chat_id=eq." + id, onInsert).subscribe();
//     Stream<QList<QJsonObject>> rows = client.from("users_auth").stream({"member_id"})
//                                           .eq("member_id", memberId);     // table_stream.h

#include "supabase/auth_client.h"
#include "supabase/backend_error.h"
#include "supabase/client_options.h"
#include "supabase/functions_client.h"
#include "supabase/query_builder.h"
#include "supabase/realtime_client.h"
#include "supabase/storage_client.h"
#include "supabase/table_stream.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace supabase {

class SupabaseClient final : public QObject {
    Q_OBJECT
public:
    // Creates the process-wide client and reads its stored session (a session about to expire
    // is renewed in the background; the InitialSession event follows either way). Start-up may call it again after a
    // failure or a time-out: a call while one runs waits for it, a call once the client exists does nothing. Throws
    // std::invalid_argument for a URL that is not http(s) or an empty key.
    static QCoro::Task<> initialize(QString url, QString anonKey, ClientOptions options = {});
    static bool isInitialized();
    // Runs `callback` once the process-wide client exists: at once when it does, else when a
    // later initialize() succeeds. Nothing runs when `context` is gone by then.
    static void whenInitialized(QObject *context, std::function<void()> callback);
    // Throws std::logic_error before initialize() has succeeded.
    static SupabaseClient &instance();
    // Ends the process-wide client: requests in flight fail with a network BackendError and
    // auth-state streams end. initialize() may then run again.
    static void dispose();

    // A client of its own, apart from the process-wide one (two users at once in tests, say).
    // Give each its own ClientOptions::sessionStorage so that their sessions stay apart.
    static QCoro::Task<std::unique_ptr<SupabaseClient>> create(QString url, QString anonKey,
                                                               ClientOptions options = {});

    ~SupabaseClient() override;

    AuthClient &auth() { return *_auth; }
    QueryBuilder from(const QString &table);
    // A procedure in the public schema, called with named arguments; filters and modifiers apply
    // to procedures that return rows.
    QueryBuilder rpc(const QString &function, const QJsonObject &params = {});
    FunctionsClient functions() { return FunctionsClient(this); }
    StorageClient storage() { return StorageClient(this); }

    // Realtime channels on the client's one connection (realtime_channel.h).
    RealtimeClient &realtime() { return *_realtime; }
    RealtimeChannel *channel(const QString &name, RealtimeChannelConfig config = {}) {
        return _realtime->channel(name, std::move(config));
    }
    QCoro::Task<> removeChannel(RealtimeChannel *channel) { return _realtime->removeChannel(channel); }
    QCoro::Task<> removeAllChannels() { return _realtime->removeAllChannels(); }

    const QUrl &url() const { return _url; }
    const QString &anonKey() const { return _anonKey; }
    QNetworkAccessManager *network() const { return _network.get(); }

    // Ends every request in flight; their awaiters get a network BackendError.
    void abortRequests();
    // False once the client has begun to end: an awaiter that the end resumes may try another request, which must
    // fail rather than reach the parts already gone (a QPointer still points here until ~QObject).
    static bool isUsable(const QPointer<SupabaseClient> &client) { return client && !client->_closing; }

private:
    SupabaseClient(QUrl url, QString anonKey, ClientOptions options);

    QUrl _url;
    QString _anonKey;
    std::unique_ptr<QNetworkAccessManager> _network;
    std::unique_ptr<AuthClient> _auth;
    std::unique_ptr<RealtimeClient> _realtime;
    bool _closing = false;
};

} // namespace supabase
