#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace supabase {

class SupabaseClient;

// One storage bucket under /storage/v1/object/BUCKET/PATH, reached as
// SupabaseClient::storage().from(bucket). Paths are relative to the bucket ("avatars/42.png");
// each segment is percent-encoded, a leading "/" is dropped. Requests carry the public key and
// the session's bearer, so the bucket's policies see the signed-in user. Failures throw
// BackendError (source Storage) with the service's error code, message and status.
class StorageBucket final {
public:
    StorageBucket(QPointer<SupabaseClient> client, QString bucket);

    // Stores `bytes` at `path`; with `upsert` an existing object is replaced, else that is a
    // conflict. Answers the object's key as the service names it ("bucket/path").
    QCoro::Task<QString> upload(const QString &path, const QByteArray &bytes,
                                const QString &contentType = QStringLiteral("application/octet-stream"),
                                bool upsert = false) const;
    QCoro::Task<QByteArray> download(const QString &path) const;
    QCoro::Task<> remove(const QString &path) const;

    // The object's address in a public bucket; no request is made.
    QUrl publicUrl(const QString &path) const;
    // The authenticated address that upload, download and remove use.
    QUrl objectUrl(const QString &path) const;

    const QString &bucket() const { return _bucket; }

private:
    QUrl address(const QString &prefix, const QString &path) const;

    QPointer<SupabaseClient> _client;
    QString _bucket;
};

} // namespace supabase
