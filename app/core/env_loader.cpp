#include "core/env_loader.h"

#include "core/app_paths.h"
#include "core/dot_env.h"
#include "core/log.h"
#include "orvanta/build_info.h"

#include <QUrl>

namespace {

struct State {
    bool loaded = false;
    DotEnv reader;
    QString domain = QStringLiteral(ORVANTA_BACKEND_DOMAIN);
    bool allowLoopback = ORVANTA_ALLOW_LOOPBACK_BACKEND;
};

State &state() {
    static State s;
    return s;
}

QString missingFileMessage(const QString &readerError) {
    QStringList lines = {
        QStringLiteral("🚨 CRITICAL SECURITY ERROR 🚨"),
        QString(),
        QStringLiteral("The .env file is missing or corrupted in RELEASE mode!"),
        QStringLiteral("This is a security requirement for production deployment."),
        QString(),
        QStringLiteral("IMMEDIATE ACTION REQUIRED:"),
        QStringLiteral("1. Create a proper .env file with all required environment variables"),
        QStringLiteral("2. Ensure .env is properly configured for production"),
        QStringLiteral("3. Never deploy without environment variables"),
        QString(),
        QStringLiteral("Required environment variables:"),
    };
    // What the app reads to reach its back end; every outside service's key is the server's.
    for (const char *key : {"SUPABASE_URL", "SUPABASE_ANON_KEY", "SUPABASE_FUNCTIONS_BASE"})
        lines.append(QStringLiteral("- ") + QLatin1String(key));
    lines.append(QString());
    lines.append(QStringLiteral("Error: ") + readerError);
    return lines.join(u'\n') + u'\n';
}

// Values of keys that name a credential never reach a log line.
void registerSecrets(const QHash<QString, QString> &env) {
    for (auto it = env.cbegin(); it != env.cend(); ++it) {
        const QString key = it.key().toUpper();
        if (key.contains(u"KEY") || key.contains(u"TOKEN") || key.contains(u"SECRET") || key.contains(u"PASSWORD"))
            Log::addSecret(it.value());
    }
}

} // namespace

QCoro::Task<> EnvLoader::initialize() {
    State &s = state();
    if (s.loaded)
        co_return;
    try {
        s.reader.load(AppPaths::assetsFolder() + QStringLiteral("/.env"));
    } catch (const std::exception &e) {
        throw EnvError(missingFileMessage(QString::fromUtf8(e.what())).toStdString());
    }
    s.loaded = true;
    registerSecrets(s.reader.env());
    Log::print(QStringLiteral("✅ [EnvLoader] RELEASE MODE - Loaded .env file"));
    validateEnvironmentVariables();
}

void EnvLoader::validateEnvironmentVariables() {
    const QHash<QString, QString> &env = state().reader.env();
    for (const char *key : {"SUPABASE_URL", "SUPABASE_ANON_KEY"}) {
        if (env.value(QLatin1String(key)).isEmpty())
            throw EnvError(std::string("Missing required ENV variable: ") + key);
    }
    const QString url = env.value(QStringLiteral("SUPABASE_URL"));
    if (!isAcceptedBackendUrl(url))
        throw EnvError("Invalid SUPABASE_URL format: " + url.toStdString());
    if (!env.value(QStringLiteral("SUPABASE_ANON_KEY")).startsWith(QStringLiteral("eyJ")))
        throw EnvError("Invalid SUPABASE_ANON_KEY format");
    Log::print(QStringLiteral("✅ [ENV] Environment validation passed"));
    Log::print(QStringLiteral("  - SUPABASE_URL: ") + url.left(30) + QStringLiteral("..."));
}

bool EnvLoader::isAcceptedBackendUrl(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty())
        return false;
    const QString host = parsed.host().toLower();
    const State &s = state();
    if (s.allowLoopback && (host == u"127.0.0.1" || host == u"localhost" || host == u"::1"))
        return parsed.scheme() == u"http" || parsed.scheme() == u"https";
    if (!url.startsWith(QStringLiteral("https://")))
        return false;
    // The host itself must be under the domain; the domain appearing elsewhere in the text is not enough.
    const QString domain = s.domain.toLower();
    return !domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain));
}

QString EnvLoader::getRequired(const QString &key) {
    const State &s = state();
    if (!s.loaded)
        throw EnvError("EnvLoader not initialized. Call EnvLoader.initialize() first.");
    try {
        const QString value = s.reader.env().value(key);
        if (value.isEmpty())
            throw EnvError("Required environment variable " + key.toStdString() + " not found");
        return value;
    } catch (const DotEnv::NotInitializedError &e) {
        throw EnvError(e.what());
    }
}

QString EnvLoader::getOptional(const QString &key, const QString &fallback) {
    const State &s = state();
    if (!s.loaded || !s.reader.isInitialized())
        return fallback;
    const QString value = s.reader.env().value(key).trimmed();
    return value.isEmpty() ? fallback : value;
}

bool EnvLoader::getBool(const QString &key) {
    const State &s = state();
    if (!s.loaded || !s.reader.isInitialized())
        return false;
    const QString value = s.reader.env().value(key).trimmed().toLower();
    return value == u"true" || value == u"1" || value == u"yes" || value == u"on";
}

bool EnvLoader::isLoaded() {
    return state().loaded;
}

QString EnvLoader::backendDomain() {
    return state().domain;
}

void EnvLoader::setBackendDomain(const QString &domain) {
    state().domain = domain;
}

bool EnvLoader::allowsLoopbackBackend() {
    return state().allowLoopback;
}

void EnvLoader::setAllowLoopbackBackend(bool allow) {
    state().allowLoopback = allow;
}

void EnvLoader::resetForTesting() {
    state() = State();
}
