#pragma once

#include "supabase/file_session_storage.h"
#include "supabase/supabase_client.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// Skips the calling test when the gateway does not route the endpoint yet.
#define REQUIRE_ROUTE(method, path)                                                                                    \
    do {                                                                                                               \
        requireRoute(method, path);                                                                                    \
        if (IsSkipped())                                                                                               \
            return;                                                                                                    \
    } while (0)

namespace testing_support {

// The local back end that the CTest fixture started, as the client's tests use it.
struct LiveBackendEnv {
    QString url;
    QString anonKey;
    QString serviceKey;

    // None when no fixture has written its file (the test then skips).
    static std::optional<LiveBackendEnv> load();
};

class LiveBackend : public ::testing::Test {
protected:
    void SetUp() override;

    // A client of its own, with its session in a file of this test.
    std::unique_ptr<supabase::SupabaseClient> makeClient(const QString &sessionFile = {});
    // A client whose "public key" is the service key: it acts as the service role, past the
    // row policies, to set up and inspect rows.
    std::unique_ptr<supabase::SupabaseClient> makeServiceClient();

    // A confirmed account made by the service (sign-ups from one address are rate-limited for the
    // whole suite, sign-ins far less); answers its e-mail address.
    QString createConfirmedUser(const QString &password);

    // Skips the test when the gateway does not route `path` yet (use REQUIRE_ROUTE).
    void requireRoute(const QByteArray &method, const QString &path);

    // A fresh e-mail address for a user of this test only.
    static QString freshEmail();
    static QString unique(const QString &prefix);

    LiveBackendEnv env;
    QTemporaryDir dir;
};

} // namespace testing_support
