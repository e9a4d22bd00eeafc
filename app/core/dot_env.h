#pragma once

#include <QHash>
#include <QString>

#include <stdexcept>

// A reader of environment files: one KEY=VALUE per line; blank lines and lines starting with
// "#" are skipped; an optional "export " prefix; values in single quotes are literal, values in
// double quotes understand \n, \t, \" and \\ and $VAR / ${VAR} of keys defined above; unquoted
// values end at " #" (a comment) and understand $VAR too.
class DotEnv final {
public:
    class NotInitializedError final : public std::logic_error {
    public:
        NotInitializedError() : std::logic_error("NotInitializedError: DotEnv has not been loaded") {}
    };
    class FileError final : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Throws FileError when the file is missing, unreadable or empty.
    void load(const QString &path);
    void loadFromString(const QString &text);
    void clear();

    bool isInitialized() const { return _initialized; }
    // Throws NotInitializedError before a successful load.
    const QHash<QString, QString> &env() const;

    static QHash<QString, QString> parse(const QString &text);

private:
    bool _initialized = false;
    QHash<QString, QString> _env;
};
