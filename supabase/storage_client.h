#pragma once

#include "supabase/storage_bucket.h"

namespace supabase {

// Storage under /storage/v1, reached as SupabaseClient::storage().
class StorageClient final {
public:
    explicit StorageClient(QPointer<SupabaseClient> client) : _client(std::move(client)) {}

    StorageBucket from(const QString &bucket) const { return StorageBucket(_client, bucket); }

private:
    QPointer<SupabaseClient> _client;
};

} // namespace supabase
