// What every stand-in program shares: reading one setting from the back end's settings file, and
// failing with one line naming the program.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

namespace standin {

// The last value of `key` in a KEY=value file; empty when the file or the key is missing.
inline QByteArray settingOf(const QString &file, const QByteArray &key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray value;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith(key + '='))
            value = line.mid(key.size() + 1);
    }
    return value;
}

inline int fail(const char *program, const QString &message) {
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(message));
    return 1;
}

} // namespace standin
