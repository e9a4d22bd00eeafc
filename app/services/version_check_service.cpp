#include "services/version_check_service.h"

#include "core/device_info.h"
#include "core/log.h"
#include "navigation/push_navigation.h"
#include "orvanta/build_info.h"
#include "supabase/supabase_client.h"
#include "widgets/update_dialog.h"

#include <QCoroTimer>
#include <QTimer>

using supabase::SupabaseClient;

namespace {

QList<int> versionParts(const QString &version) {
    QList<int> parts;
    for (const QString &part : version.split(u'.')) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok)
            throw std::invalid_argument("Invalid version part \"" + part.toStdString() + "\" in " + version.toStdString());
        parts.append(n);
    }
    return parts;
}

} // namespace

AppVersion AppVersion::fromJson(const QJsonObject &json) {
    AppVersion v;
    const QJsonValue version = json.value(QStringLiteral("latest_version"));
    const QJsonValue build = json.value(QStringLiteral("build_number"));
    const QJsonValue force = json.value(QStringLiteral("force_update"));
    const QJsonValue url = json.value(QStringLiteral("download_url"));
    const auto empty = [](const QJsonValue &x) { return x.isNull() || x.isUndefined(); };
    if (!empty(version) && !version.isString())
        throw std::invalid_argument("latest_version is not text");
    if (!empty(build) && !build.isDouble())
        throw std::invalid_argument("build_number is not a number");
    if (!empty(force) && !force.isBool())
        throw std::invalid_argument("force_update is not a flag");
    if (!empty(url) && !url.isString())
        throw std::invalid_argument("download_url is not text");
    if (version.isString())
        v.latestVersion = version.toString();
    if (build.isDouble())
        v.buildNumber = build.toInt();
    v.forceUpdate = force.toBool(false);
    if (url.isString())
        v.downloadUrl = url.toString();
    return v;
}

LocalVersion LocalVersion::fromProductVersion(const QString &productVersion) {
    const qsizetype plus = productVersion.indexOf(u'+');
    if (plus < 0)
        return {productVersion, QString()};
    return {productVersion.left(plus), productVersion.mid(plus + 1)};
}

QString VersionCheckService::platform() {
    return DeviceInfo::platform();
}

LocalVersion VersionCheckService::getLocalVersion() {
    return LocalVersion::fromProductVersion(QStringLiteral(ORVANTA_PRODUCT_VERSION));
}

bool VersionCheckService::isUpdateNeeded(const LocalVersion &local, const AppVersion &latest) {
    const QList<int> mine = versionParts(local.version);
    const QList<int> theirs = versionParts(latest.latestVersion);
    for (int i = 0; i < 3; ++i) {
        const int a = i < mine.size() ? mine[i] : 0;
        const int b = i < theirs.size() ? theirs[i] : 0;
        if (a < b)
            return true;
        if (a > b)
            return false;
    }
    bool ok = false;
    int build = local.buildNumber.toInt(&ok);
    if (!ok)
        build = 0;
    return build < latest.buildNumber;
}

QCoro::Task<std::optional<AppVersion>> VersionCheckService::getLatestVersion() {
    const QString name = platform();
    try {
        const auto result = co_await SupabaseClient::instance()
                                .from(QStringLiteral("app_versions"))
                                .select(QStringLiteral("latest_version, build_number, force_update, download_url"))
                                .eq(QStringLiteral("platform"), name)
                                .maybeSingle()
                                .execute();
        const auto row = result.row();
        if (!row) {
            Log::print(QStringLiteral("⚠️ [VERSION_CHECK] No version found for platform: ") + name);
            co_return std::nullopt;
        }
        co_return AppVersion::fromJson(*row);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [VERSION_CHECK] Error fetching latest version: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AppVersion>> VersionCheckService::checkForUpdate() {
    try {
        const LocalVersion local = getLocalVersion();
        const auto latest = co_await getLatestVersion();
        if (!latest) {
            Log::print(QStringLiteral("⚠️ [VERSION_CHECK] Could not fetch latest version"));
            co_return std::nullopt;
        }
        Log::print(QStringLiteral("🔍 [VERSION_CHECK] Local: ") + local.version + u'+' + local.buildNumber);
        Log::print(QStringLiteral("🔍 [VERSION_CHECK] Latest: ") + latest->latestVersion + u'+' +
                   QString::number(latest->buildNumber));
        if (isUpdateNeeded(local, *latest)) {
            Log::print(QStringLiteral("✅ [VERSION_CHECK] Update needed!"));
            co_return latest;
        }
        Log::print(QStringLiteral("✅ [VERSION_CHECK] App is up to date"));
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [VERSION_CHECK] Error checking for update: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<> VersionCheckService::checkAndShowUpdateDialog() {
    try {
        if (!SupabaseClient::isInitialized())
            throw std::logic_error("Supabase client is not initialized");
        VersionCheckService service;
        const auto update = co_await service.checkForUpdate();
        if (!update)
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
        Navigator *navigator = PushNavigation::navigatorKey().currentState();
        if (!navigator) {
            Log::print(QStringLiteral("⚠️ [VERSION_CHECK] Navigator context not available yet, retrying..."));
            co_await QCoro::sleepFor(std::chrono::milliseconds(1000));
            navigator = PushNavigation::navigatorKey().currentState();
            if (!navigator) {
                Log::print(QStringLiteral("⚠️ [VERSION_CHECK] Could not show update dialog - navigator not ready"));
                co_return;
            }
        }
        co_await UpdateDialog::show(navigator, update->forceUpdate, *update);
    } catch (const std::exception &e) {
        Log::print(QStringLiteral("❌ [VERSION_CHECK] Error in checkAndShowUpdateDialog: ") + QString::fromUtf8(e.what()));
    }
}
