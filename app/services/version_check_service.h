#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

// The newest published version of this program, from the app_versions row of its platform.
struct AppVersion {
    QString latestVersion = QStringLiteral("1.0.0");
    int buildNumber = 0;
    bool forceUpdate = false;
    std::optional<QString> downloadUrl;

    // Throws std::invalid_argument when a column has the wrong type.
    static AppVersion fromJson(const QJsonObject &json);
};

struct LocalVersion {
    QString version;
    QString buildNumber;

    // "1.4.2+17" -> 1.4.2 and 17; without "+" the build is empty.
    static LocalVersion fromProductVersion(const QString &productVersion);
};

// Compares this program's version with the newest published one and offers the download.
class VersionCheckService final {
public:
    // The whole flow; never fails.
    static QCoro::Task<> checkAndShowUpdateDialog();

    QCoro::Task<std::optional<AppVersion>> checkForUpdate();
    QCoro::Task<std::optional<AppVersion>> getLatestVersion();
    static LocalVersion getLocalVersion();
    // Throws std::invalid_argument when a version part is not a whole number.
    static bool isUpdateNeeded(const LocalVersion &local, const AppVersion &latest);

    static QString platform();
};
