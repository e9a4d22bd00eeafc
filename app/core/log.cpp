#include "core/log.h"

#include <QRegularExpression>
#include <QSet>

#include <cstdio>

namespace {

QSet<QString> &secrets() {
    static QSet<QString> set;
    return set;
}

Log::Sink &sink() {
    static Log::Sink current;
    return current;
}

void writeToConsole(const QString &line) {
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
}

} // namespace

void Log::print(const QString &line) {
    const QString safe = redact(line);
    if (sink())
        sink()(safe);
    else
        writeToConsole(safe);
}

void Log::line(QStringView emoji, QStringView tag, const QString &message) {
    print(emoji.toString() + u' ' + tag.toString() + u' ' + message);
}

void Log::addSecret(const QString &secret) {
    if (secret.size() >= 8)
        secrets().insert(secret);
}

void Log::removeSecret(const QString &secret) {
    secrets().remove(secret);
}

QString Log::redact(const QString &line) {
    QString out = line;
    for (const QString &secret : std::as_const(secrets()))
        out.replace(secret, QStringLiteral("[redacted]"));
    // The values of "token", "access_token" and "refresh_token": in query strings and fragments
    // (token=...), and in maps logged as JSON ("token":"..." or a bare value).
    static const QRegularExpression query(
        QStringLiteral(R"re((?<![A-Za-z0-9_])(token|access_token|refresh_token)=[^&#\s"',;}\]]*)re"));
    out.replace(query, QStringLiteral("\\1=[redacted]"));
    static const QRegularExpression quoted(
        QStringLiteral(R"re("(token|access_token|refresh_token)"(\s*):(\s*)"(?:[^"\\]|\\.)*")re"));
    out.replace(quoted, QStringLiteral("\"\\1\"\\2:\\3\"[redacted]\""));
    static const QRegularExpression bare(
        QStringLiteral(R"re("(token|access_token|refresh_token)"(\s*):(\s*)(?!["\s])[^,}\]\s]+)re"));
    out.replace(bare, QStringLiteral("\"\\1\"\\2:\\3\"[redacted]\""));
    // Header and payload of a JWT both start with a base64url "{" ("eyJ").
    static const QRegularExpression jwt(QStringLiteral(R"(eyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}(\.[A-Za-z0-9_-]*)?)"));
    out.replace(jwt, QStringLiteral("[redacted-token]"));
    return out;
}

Log::Sink Log::setSink(Sink newSink) {
    Sink previous = std::move(sink());
    sink() = std::move(newSink);
    return previous;
}
