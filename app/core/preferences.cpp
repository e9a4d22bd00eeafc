#include "core/preferences.h"

#include "core/log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

QString &configuredDirectory() {
    static QString dir;
    return dir;
}

QString escapeLike(QString text) {
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("\\%"));
    text.replace(u'_', QStringLiteral("\\_"));
    return text;
}

} // namespace

struct Preferences::Impl {
    QString connection;
    QString path;
    bool open = false;

    QSqlDatabase db() const { return QSqlDatabase::database(connection, false); }

    std::optional<QVariant> read(const QString &key, Kind kind) const {
        if (!open)
            return std::nullopt;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT kind, value FROM preferences WHERE key = ?"));
        q.addBindValue(key);
        if (!q.exec() || !q.next() || q.value(0).toInt() != int(kind))
            return std::nullopt;
        return q.value(1);
    }

    bool write(const QString &key, Kind kind, const QVariant &value, qint64 units) {
        if (!open)
            return false;
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO preferences (key, kind, value, units) VALUES (?, ?, ?, ?) "
                                 "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value, "
                                 "units = excluded.units"));
        q.addBindValue(key);
        q.addBindValue(int(kind));
        q.addBindValue(value);
        q.addBindValue(units);
        if (!q.exec()) {
            Log::print(QStringLiteral("⚠️ [PREFERENCES] Write failed: ") + q.lastError().text());
            return false;
        }
        return true;
    }
};

Preferences &Preferences::instance() {
    static Preferences prefs;
    return prefs;
}

Preferences::Preferences() : _impl(std::make_unique<Impl>()) {
    _impl->connection = QStringLiteral("orvanta_preferences");
    open(configuredDirectory().isEmpty() ? defaultDirectory() : configuredDirectory());
}

Preferences::~Preferences() {
    if (QSqlDatabase::contains(_impl->connection)) {
        QSqlDatabase::database(_impl->connection, false).close();
        QSqlDatabase::removeDatabase(_impl->connection);
    }
}

void Preferences::useDirectory(const QString &directory) {
    configuredDirectory() = directory;
    instance().open(directory);
}

QString Preferences::defaultDirectory() {
    // Same folder as QStandardPaths::AppDataLocation for "Orvanta"/"Orvanta", whatever the
    // running application object calls itself.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/Orvanta/Orvanta");
}

void Preferences::open(const QString &directory) {
    if (QSqlDatabase::contains(_impl->connection)) {
        QSqlDatabase::database(_impl->connection, false).close();
        QSqlDatabase::removeDatabase(_impl->connection);
    }
    _impl->open = false;
    QDir().mkpath(directory);
    _impl->path = directory + QStringLiteral("/preferences.sqlite");

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _impl->connection);
    db.setDatabaseName(_impl->path);
    if (!db.open()) {
        Log::print(QStringLiteral("⚠️ [PREFERENCES] Cannot open store: ") + db.lastError().text());
        return;
    }
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    q.exec(QStringLiteral("PRAGMA case_sensitive_like = ON")); // key prefixes are case-sensitive
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS preferences ("
                               "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value, "
                               "units INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID"))) {
        Log::print(QStringLiteral("⚠️ [PREFERENCES] Cannot create store: ") + q.lastError().text());
        return;
    }
    _impl->open = true;
}

bool Preferences::isOpen() const {
    return _impl->open;
}

QString Preferences::filePath() const {
    return _impl->path;
}

std::optional<QString> Preferences::getString(const QString &key) const {
    auto v = _impl->read(key, Kind::String);
    return v ? std::optional<QString>(v->toString()) : std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString &key) const {
    auto v = _impl->read(key, Kind::Int);
    return v ? std::optional<qint64>(v->toLongLong()) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const {
    auto v = _impl->read(key, Kind::Double);
    return v ? std::optional<double>(v->toDouble()) : std::nullopt;
}

std::optional<bool> Preferences::getBool(const QString &key) const {
    auto v = _impl->read(key, Kind::Bool);
    return v ? std::optional<bool>(v->toLongLong() != 0) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const {
    auto v = _impl->read(key, Kind::StringList);
    if (!v)
        return std::nullopt;
    QStringList list;
    const QJsonArray array = QJsonDocument::fromJson(v->toString().toUtf8()).array();
    for (const QJsonValue &item : array)
        list.append(item.toString());
    return list;
}

bool Preferences::setString(const QString &key, const QString &value) {
    return _impl->write(key, Kind::String, value, value.size());
}

bool Preferences::setInt(const QString &key, qint64 value) {
    return _impl->write(key, Kind::Int, value, 0);
}

bool Preferences::setDouble(const QString &key, double value) {
    return _impl->write(key, Kind::Double, value, 0);
}

bool Preferences::setBool(const QString &key, bool value) {
    return _impl->write(key, Kind::Bool, value ? 1 : 0, 0);
}

bool Preferences::setStringList(const QString &key, const QStringList &value) {
    const QString json = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact));
    return _impl->write(key, Kind::StringList, json, 0);
}

bool Preferences::contains(const QString &key) const {
    return kindOf(key).has_value();
}

std::optional<Preferences::Kind> Preferences::kindOf(const QString &key) const {
    if (!_impl->open)
        return std::nullopt;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral("SELECT kind FROM preferences WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return Kind(q.value(0).toInt());
}

bool Preferences::remove(const QString &key) {
    if (!_impl->open)
        return false;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral("DELETE FROM preferences WHERE key = ?"));
    q.addBindValue(key);
    return q.exec();
}

bool Preferences::clear() {
    if (!_impl->open)
        return false;
    QSqlQuery q(_impl->db());
    return q.exec(QStringLiteral("DELETE FROM preferences"));
}

QStringList Preferences::keys() const {
    return keysWithPrefix(QString());
}

QStringList Preferences::keysWithPrefix(const QString &prefix) const {
    QStringList result;
    if (!_impl->open)
        return result;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral("SELECT key FROM preferences WHERE key LIKE ? ESCAPE '\\' ORDER BY key"));
    q.addBindValue(QString(escapeLike(prefix) + u'%'));
    if (q.exec())
        while (q.next())
            result.append(q.value(0).toString());
    return result;
}

QStringList Preferences::keysWithPrefix(const QString &prefix, const QString &after, int limit) const {
    QStringList result;
    if (!_impl->open)
        return result;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral("SELECT key FROM preferences WHERE key LIKE ? ESCAPE '\\' AND key > ? ORDER BY key LIMIT ?"));
    q.addBindValue(QString(escapeLike(prefix) + u'%'));
    q.addBindValue(after.isNull() ? QStringLiteral("") : after); // a null text would bind as NULL
    q.addBindValue(limit);
    if (q.exec())
        while (q.next())
            result.append(q.value(0).toString());
    return result;
}

qint64 Preferences::textLengthWithPrefix(const QString &prefix, const QString &after, int limit, QString *last,
                                         int *counted) const {
    *counted = 0;
    last->clear();
    if (!_impl->open)
        return 0;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral(
        "SELECT key, kind, units FROM preferences WHERE key LIKE ? ESCAPE '\\' AND key > ? ORDER BY key LIMIT ?"));
    q.addBindValue(QString(escapeLike(prefix) + u'%'));
    q.addBindValue(after.isNull() ? QStringLiteral("") : after); // a null text would bind as NULL
    q.addBindValue(limit);
    qint64 units = 0;
    if (!q.exec())
        return 0;
    while (q.next()) {
        ++*counted;
        *last = q.value(0).toString();
        if (q.value(1).toInt() == int(Kind::String))
            units += q.value(2).toLongLong();
    }
    return units;
}

qint64 Preferences::textLength(const QString &key) const {
    if (!_impl->open)
        return 0;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral("SELECT units FROM preferences WHERE key = ? AND kind = ?"));
    q.addBindValue(key);
    q.addBindValue(int(Kind::String));
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

qint64 Preferences::textLengthWithPrefix(const QString &prefix) const {
    if (!_impl->open)
        return 0;
    QSqlQuery q(_impl->db());
    q.prepare(QStringLiteral("SELECT COALESCE(SUM(units), 0) FROM preferences WHERE kind = ? AND key LIKE ? ESCAPE '\\'"));
    q.addBindValue(int(Kind::String));
    q.addBindValue(QString(escapeLike(prefix) + u'%'));
    if (!q.exec() || !q.next())
        return 0;
    return q.value(0).toLongLong();
}
