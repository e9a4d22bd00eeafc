#include "core/outside_request.h"

#include "core/log.h"
#include "core/outside_network.h"

#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace {

// What the reply's handlers saw; shared with them, since the reply may outlive the request's frame.
struct Progress {
    QByteArray body;
    bool timedOut = false;
    bool oversized = false;
    bool truncated = false;
    bool cancelled = false;
};

// Resumes once the reply has finished or has been destroyed (with its manager, say), whichever
// comes first, so that a request never waits on a reply that is gone.
struct ReplyEnd {
    QNetworkReply *reply;

    bool await_ready() const noexcept { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) const {
        auto resumed = std::make_shared<bool>(false);
        auto resume = [waiting, resumed] {
            if (std::exchange(*resumed, true))
                return;
            waiting.resume();
        };
        QObject::connect(reply, &QNetworkReply::finished, reply, resume);
        QObject::connect(reply, &QObject::destroyed, resume);
    }
    void await_resume() const noexcept {}
};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        if (reply)
            reply->deleteLater();
    }
};

// The network stack's words may quote the address, which can carry a token in its query.
QString withoutAddress(QString text, const QUrl &url) {
    for (const QString &form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toString(QUrl::RemoveQuery)})
        if (!form.isEmpty())
            text.replace(form, QStringLiteral("<address>"));
    return Log::redact(text);
}

// Takes what has arrived, up to one byte past the cap; past it the body is cut or the request fails.
void take(QNetworkReply *reply, Progress &progress, qint64 cap, bool keepsFirstBytes) {
    if (progress.oversized || progress.truncated || !reply->isOpen())
        return;
    progress.body += reply->read(cap + 1 - progress.body.size());
    if (progress.body.size() <= cap)
        return;
    if (keepsFirstBytes) {
        progress.body.truncate(cap);
        progress.truncated = true;
    } else {
        progress.body.clear();
        progress.oversized = true;
    }
}

} // namespace

QString outsideSizeText(qint64 bytes) {
    constexpr qint64 mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return QString::number(bytes / mebibyte) + QStringLiteral(" MB");
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

QByteArray OutsideAnswer::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

void OutsideAnswer::requireStatus(int expected) const {
    if (status != expected)
        throw OutsideError(service, OutsideError::Kind::status, QStringLiteral("HTTP ") + QString::number(status),
                           status, QString::fromUtf8(body));
}

QJsonDocument OutsideAnswer::json() const {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(body);
    Q_UNUSED(decoded);
    if (utf8.hasError())
        throw OutsideError(service, OutsideError::Kind::unreadable, QStringLiteral("the answer is not valid UTF-8"),
                           status, QStringLiteral("not valid UTF-8"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw OutsideError(service, OutsideError::Kind::unreadable,
                           QStringLiteral("the answer is not JSON: ") + error.errorString(), status,
                           error.errorString());
    return document;
}

QCoro::Task<OutsideAnswer> fetchOutside(OutsideRequest r) {
    using Kind = OutsideError::Kind;
    const QUrl url = r.request.url();
    const auto fail = [&r](Kind kind, const QString &message, const QString &detail = {}) {
        return OutsideError(r.service, kind, message, 0, detail);
    };
    QNetworkAccessManager *network = r.network ? r.network : &outsideNetwork();
    QNetworkRequest request = r.request;
    if (r.wait == OutsideRequest::Wait::silence)
        request.setTransferTimeout(int(r.timeout.count()));
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(r.method == "HEAD" ? network->head(request)
                                                                          : network->get(request));
    QNetworkReply *raw = reply.get();
    QPointer<QNetworkReply> guard(raw);
    auto progress = std::make_shared<Progress>();
    const qint64 cap = r.maxBytes;
    const bool keepsFirstBytes = r.keepsFirstBytes;

    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, progress, cap, keepsFirstBytes] {
        take(raw, *progress, cap, keepsFirstBytes);
        if (progress->oversized || progress->truncated)
            raw->abort();
    });
    if (!keepsFirstBytes) {
        // An announced length past the cap stops the transfer before its body comes.
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, progress, cap](qint64, qint64 total) {
            if (total > cap && !progress->oversized) {
                progress->oversized = true;
                progress->body.clear();
                raw->abort();
            }
        });
    }
    if (r.wait != OutsideRequest::Wait::silence) {
        const bool untilBegun = r.wait == OutsideRequest::Wait::answerBegins;
        auto *timer = new QTimer(raw);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, raw, [raw, progress, untilBegun] {
            if (raw->isFinished() || (untilBegun && raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()))
                return;
            progress->timedOut = true;
            raw->abort();
        });
        timer->start(r.timeout);
    }
    if (r.owner) {
        QObject::connect(r.owner, &QObject::destroyed, raw, [raw, progress] {
            progress->cancelled = true;
            raw->abort();
        });
    }

    if (!raw->isFinished())
        co_await ReplyEnd{raw};
    if (!guard) {
        reply.release(); // destroyed with its manager
        throw fail(Kind::cancelled, QStringLiteral("the request was abandoned"));
    }
    take(raw, *progress, cap, keepsFirstBytes);
    if (progress->cancelled)
        throw fail(Kind::cancelled, QStringLiteral("the request was abandoned"));
    if (progress->oversized)
        throw fail(Kind::tooLarge, QStringLiteral("the answer is larger than ") + outsideSizeText(cap));
    const QNetworkReply::NetworkError error = raw->error();
    const bool silent = r.wait == OutsideRequest::Wait::silence && !progress->truncated &&
                        (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError);
    if (progress->timedOut || silent)
        throw fail(Kind::timeOut, QStringLiteral("no answer within %1 ms").arg(r.timeout.count()));
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QString said = withoutAddress(raw->errorString(), url);
    if (!status.isValid() || status.toInt() == 0)
        throw fail(Kind::network, said, said);
    // An answer cut off before its end is no answer; one cut at the cap on purpose is.
    const bool cutOff = !progress->truncated && (error == QNetworkReply::RemoteHostClosedError ||
                                                 error == QNetworkReply::OperationCanceledError ||
                                                 error == QNetworkReply::NetworkSessionFailedError);
    if (cutOff)
        throw fail(Kind::network, QStringLiteral("the answer was cut off: ") + said, said);

    OutsideAnswer answer;
    answer.service = r.service;
    answer.status = status.toInt();
    answer.body = std::move(progress->body);
    answer.truncated = progress->truncated;
    for (const auto &pair : raw->rawHeaderPairs())
        answer.headers.append(pair);
    co_return answer;
}
