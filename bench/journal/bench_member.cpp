#include "bench_member.h"

#include "backend_test_env.h"

#include "supabase/http_transport.h"
#include "supabase/supabase_client.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QUuid>

#include <QCoroTask>

#include <cstdlib>
#include <iostream>

using orvanta::backend_test::BackendTestEnv;
using supabase::SupabaseClient;

BenchMember signedInBenchMember(const char *benchName) {
    auto env = BackendTestEnv::fromEnvironment();
    if (!env)
        env = BackendTestEnv::fromFile(ORVANTA_BACKEND_TEST_ENV_FILE);
    if (!env) {
        std::cerr << benchName << ": no back end; start one with scripts/backend-up --test-env FILE and set "
                  << BackendTestEnv::kVariable << "=FILE" << std::endl;
        std::exit(2);
    }
    BenchMember member;
    member.email = "bench-" + QUuid::createUuid().toString(QUuid::Id128).left(12) + "@example.com";
    member.password = QStringLiteral("Bench-pass-42");
    QNetworkAccessManager network;
    supabase::HttpRequest request;
    request.method = "POST";
    request.url = QUrl(QString::fromStdString(env->url) + "/auth/v1/admin/users");
    request.setHeader("apikey", QByteArray::fromStdString(env->serviceKey));
    request.setHeader("Authorization", "Bearer " + QByteArray::fromStdString(env->serviceKey));
    request.setHeader("Content-Type", "application/json");
    request.body =
        QJsonDocument(QJsonObject{{"email", member.email}, {"password", member.password}, {"email_confirm", true}})
            .toJson(QJsonDocument::Compact);
    QCoro::waitFor(supabase::sendHttp(&network, request, supabase::BackendError::Source::Auth));

    supabase::ClientOptions options;
    options.persistSession = false;
    QCoro::waitFor(
        SupabaseClient::initialize(QString::fromStdString(env->url), QString::fromStdString(env->anonKey), options));
    const auto signedIn =
        QCoro::waitFor(SupabaseClient::instance().auth().signInWithPassword(member.email, member.password));
    member.userId = signedIn.user->id;
    return member;
}
