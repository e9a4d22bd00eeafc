#include "core/dot_env.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QString interpolate(const QString &value, const QHash<QString, QString> &known) {
    static const QRegularExpression var(QStringLiteral(R"(\$\{([A-Za-z_][A-Za-z0-9_]*)\}|\$([A-Za-z_][A-Za-z0-9_]*))"));
    QString out;
    qsizetype last = 0;
    auto it = var.globalMatch(value);
    while (it.hasNext()) {
        const auto m = it.next();
        // A backslash before "$" keeps the dollar literally.
        if (m.capturedStart() > 0 && value.at(m.capturedStart() - 1) == u'\\') {
            out += value.mid(last, m.capturedStart() - 1 - last) + m.captured(0);
        } else {
            const QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            out += value.mid(last, m.capturedStart() - last) + known.value(name);
        }
        last = m.capturedEnd();
    }
    return out + value.mid(last);
}

QString unescapeDoubleQuoted(const QString &inner) {
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == u'\\' && i + 1 < inner.size()) {
            const QChar n = inner.at(i + 1);
            if (n == u'n') { out += u'\n'; ++i; continue; }
            if (n == u't') { out += u'\t'; ++i; continue; }
            if (n == u'"' || n == u'\\') { out += n; ++i; continue; }
        }
        out += c;
    }
    return out;
}

} // namespace

QHash<QString, QString> DotEnv::parse(const QString &text) {
    QHash<QString, QString> env;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(QStringLiteral("export ")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'\'') && value.indexOf(u'\'', 1) > 0) {
            value = value.mid(1, value.indexOf(u'\'', 1) - 1);
        } else if (value.size() >= 2 && value.startsWith(u'"')) {
            qsizetype end = 1;
            while (end < value.size() && !(value.at(end) == u'"' && value.at(end - 1) != u'\\'))
                ++end;
            value = interpolate(unescapeDoubleQuoted(value.mid(1, end - 1)), env);
        } else {
            if (const qsizetype hash = value.indexOf(QStringLiteral(" #")); hash >= 0)
                value = value.left(hash).trimmed();
            value = interpolate(value, env);
        }
        env.insert(key, value);
    }
    return env;
}

void DotEnv::load(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError("FileNotFoundError: cannot read " + path.toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    if (text.trimmed().isEmpty())
        throw FileError("EmptyEnvFileError: " + path.toStdString() + " is empty");
    loadFromString(text);
}

void DotEnv::loadFromString(const QString &text) {
    _env = parse(text);
    _initialized = true;
}

void DotEnv::clear() {
    _env.clear();
    _initialized = false;
}

const QHash<QString, QString> &DotEnv::env() const {
    if (!_initialized)
        throw NotInitializedError();
    return _env;
}
