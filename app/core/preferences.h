#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The typed key-value preferences store: one SQLite database in the per-user data folder
// (organisation "Orvanta", application "Orvanta"). Every write touches one row, so the JSON cache
// can grow to tens of megabytes without whole-file rewrites.
//
// Reads answer nothing when the key is absent or holds a value of another kind; kindOf() tells
// the two apart. Writes answer whether the value was stored.
class Preferences final {
public:
    enum class Kind { String = 1, Int = 2, Double = 3, Bool = 4, StringList = 5 };

    static Preferences &instance();

    // Opens the store in `directory` from now on (tests use a temporary folder). The default is
    // the per-user data folder.
    static void useDirectory(const QString &directory);
    static QString defaultDirectory();

    ~Preferences();

    bool isOpen() const;
    QString filePath() const;

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setBool(const QString &key, bool value);
    bool setStringList(const QString &key, const QStringList &value);

    bool contains(const QString &key) const;
    std::optional<Kind> kindOf(const QString &key) const;
    bool remove(const QString &key);
    bool clear();
    QStringList keys() const;
    QStringList keysWithPrefix(const QString &prefix) const;
    // At most `limit` of them, in key order, each after `after` (empty: from the first): a scan
    // of a large store in slices.
    QStringList keysWithPrefix(const QString &prefix, const QString &after, int limit) const;

    // Sum of the lengths, in UTF-16 code units, of the text values under keys with this prefix.
    qint64 textLengthWithPrefix(const QString &prefix) const;
    // The same over one slice: the keys with this prefix after `after`, at most `limit` of them;
    // `last` gets the slice's last key and `counted` the number of keys in it.
    qint64 textLengthWithPrefix(const QString &prefix, const QString &after, int limit, QString *last,
                                int *counted) const;
    // The length of the text under `key` in UTF-16 code units; 0 when it holds none.
    qint64 textLength(const QString &key) const;

private:
    Preferences();
    void open(const QString &directory);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};
