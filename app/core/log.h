#pragma once

#include <QString>

#include <functional>

// The one console logging helper. Lines read "<emoji> [TAG] message", as the services print them.
// Every line passes through redaction first: registered secrets and anything shaped like a
// JSON web token are replaced, so a token or key can never reach the console by accident.
class Log final {
public:
    using Sink = std::function<void(const QString &line)>;

    static void print(const QString &line);
    static void line(QStringView emoji, QStringView tag, const QString &message);

    // Secrets shorter than 8 characters are ignored: redacting them would mangle ordinary text.
    static void addSecret(const QString &secret);
    static void removeSecret(const QString &secret);
    static QString redact(const QString &line);

    // Replaces where lines go (the console by default); returns the previous sink. For tests.
    static Sink setSink(Sink sink);
};
