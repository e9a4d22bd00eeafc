#pragma once

// The course-content service as the course tests see it, through the back end's server function
// course-content: a scripted server on 127.0.0.1 under /functions/v1/course-content with an item
// list per collection, a forced status, a delay, a malformed body and the function's checks of the
// public key and the bearer (a member's session gets the items, the public key alone as a guest's
// bearer the items' ids only), plus the environment file that points the application at it.

#include "fake_http_server.h"

#include "core/app_paths.h"
#include "core/env_loader.h"
#include "services/backend_forwarding.h"
#include "services/course_content_client.h"

#include "test_support.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <optional>

namespace course_testing {

// The member's session token that the client sends as its bearer.
inline const QString kToken = QStringLiteral("course-member-session-of-the-tests");
inline const QString kAnonKey = QStringLiteral("eyJ.test.key");
inline const QString kFunction = QStringLiteral("/functions/v1/course-content");
inline const QString kBasic = QStringLiteral("674fa6b6ccef521be5d4358c");
inline const QString kBootcamp = QStringLiteral("674fa760b7c9afedbcf6cf74");

// One item as the service sends it; a number of -1 leaves "numer-odcinka" out.
inline QJsonObject item(const QString &id, int number, const QString &video = QStringLiteral("vid_ok"),
                        const QString &description = {}) {
    QJsonObject fields{{"name", QStringLiteral("Odcinek %1").arg(number)},
                       {"naglowek-podgladu", QStringLiteral("Lekcja %1: podstawy").arg(number)},
                       {"kod-video-2", video}};
    if (number >= 0)
        fields.insert("numer-odcinka", number);
    if (!description.isEmpty())
        fields.insert("opis-odcinka", description);
    return QJsonObject{{"id", id}, {"fieldData", fields}};
}

// Items numbered 1..count with ids "ep1".., in the order given by `order` when set.
inline QJsonArray numbered(int count) {
    QJsonArray items;
    for (int n = 1; n <= count; ++n)
        items.append(item(QStringLiteral("ep%1").arg(n), n, QStringLiteral("vid_%1").arg(n),
                          QStringLiteral("<p>Opis <b>odcinka</b> %1.</p>").arg(n)));
    return items;
}

class FakeCourseService final {
public:
    FakeCourseService() {
        server.setHandler([this](const testing_support::FakeHttpServer::Request &request) { return answer(request); });
    }

    QHash<QString, QJsonArray> collections;
    std::optional<int> status;     // answer every request with this status and body "denied"
    std::optional<QByteArray> raw; // answer 200 with this body
    int delayMs = 0;
    QString memberToken = kToken; // the session the function accepts as a member's
    QList<qint64> arrivals; // wall-clock ms of each request

    QString base() const { return server.url().toString(QUrl::StripTrailingSlash); }
    int requestsFor(const QString &collection) const {
        return server.countRequests(kFunction + QStringLiteral("/v2/collections/") + collection +
                                    QStringLiteral("/items"));
    }
    int requestCount() const { return int(server.requests().size()); }

    testing_support::FakeHttpServer server;

private:
    testing_support::FakeHttpServer::Reply answer(const testing_support::FakeHttpServer::Request &request) {
        arrivals.append(QDateTime::currentMSecsSinceEpoch());
        testing_support::FakeHttpServer::Reply reply;
        reply.delayMs = delayMs;
        const bool member = request.header("Authorization") == "Bearer " + memberToken.toUtf8();
        const bool guest = request.header("Authorization") == "Bearer " + kAnonKey.toUtf8();
        if (request.header("apikey") != kAnonKey.toUtf8() || (!member && !guest)) {
            reply.status = 401;
            reply.body = R"({"code":"UNAUTHORIZED_INVALID_JWT_FORMAT","message":"Invalid JWT"})";
            return reply;
        }
        if (status) {
            reply.status = *status;
            reply.body = "denied";
            return reply;
        }
        if (raw) {
            reply.body = *raw;
            return reply;
        }
        static const QRegularExpression path(
            QStringLiteral("^/functions/v1/course-content/v2/collections/([^/]+)/items$"));
        const QRegularExpressionMatch m = path.match(request.path());
        if (!m.hasMatch() || request.query(QStringLiteral("fields")) != CourseContentClient::fields) {
            reply.status = 404;
            reply.body = "not found";
            return reply;
        }
        QJsonArray items = collections.value(m.captured(1));
        if (!member) {
            QJsonArray ids;
            for (const QJsonValue &i : std::as_const(items))
                ids.append(QJsonObject{{"id", i.toObject().value("id")}});
            items = ids;
        }
        reply.body = QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact);
        return reply;
    }
};

// An environment file with the given lines, loaded for the lifetime of the object.
class CourseEnvironment final {
public:
    explicit CourseEnvironment(const QStringList &lines) {
        QFile env(_assets.filePath(".env"));
        env.open(QIODevice::WriteOnly);
        env.write((QStringList{"SUPABASE_URL=http://127.0.0.1:9", "SUPABASE_ANON_KEY=" + kAnonKey} + lines)
                      .join('\n')
                      .toUtf8());
        env.close();
        AppPaths::setAssetsFolder(_assets.path());
        EnvLoader::resetForTesting();
        EnvLoader::setAllowLoopbackBackend(true);
        testing_support::runTask(EnvLoader::initialize());
        backend_forwarding::setBearerForTesting(kToken);
    }
    // Pointed at a running fake: the back end's functions and the video host.
    static QStringList forService(const FakeCourseService &service) {
        return {QStringLiteral("SUPABASE_FUNCTIONS_BASE=") + service.base() + QStringLiteral("/functions/v1"),
                QStringLiteral("VIDEO_PLAYER_BASE_URL=") + service.base()};
    }
    ~CourseEnvironment() {
        backend_forwarding::setBearerForTesting(std::nullopt);
        AppPaths::setAssetsFolder(QString());
        EnvLoader::resetForTesting();
    }

private:
    QTemporaryDir _assets;
};

// Short waits so that three failing attempts take a fraction of a second.
class ShortTiming final {
public:
    ShortTiming(int attemptMs = 400, int gapMs = 60, int countMs = 400) : _saved(CourseContentClient::timing()) {
        CourseContentClient::timing() = {std::chrono::milliseconds(attemptMs), std::chrono::milliseconds(gapMs),
                                         std::chrono::milliseconds(countMs)};
    }
    ~ShortTiming() { CourseContentClient::timing() = _saved; }

private:
    CourseContentClient::Timing _saved;
};

} // namespace course_testing
