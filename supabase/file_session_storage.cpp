#include "supabase/file_session_storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace supabase {

FileSessionStorage::FileSessionStorage(QString path) : _path(std::move(path)) {}

std::optional<QByteArray> FileSessionStorage::read() const {
    QFile file(_path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the session file: " + file.errorString().toStdString());
    // A file that others could read was not written by us: tighten it before trusting it.
    const auto others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.readAll();
}

void FileSessionStorage::write(const QByteArray &data) const {
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the session file: " + file.errorString().toStdString());
    // The temporary file gets its mode before any token is written into it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw std::runtime_error("cannot restrict the session file to its owner");
    }
    file.write(data);
    if (!file.commit())
        throw std::runtime_error("cannot write the session file: " + file.errorString().toStdString());
}

void FileSessionStorage::remove() const {
    if (QFile::exists(_path) && !QFile::remove(_path))
        throw std::runtime_error("cannot remove the session file");
}

QCoro::Task<std::optional<QByteArray>> FileSessionStorage::load() {
    co_return read();
}

QCoro::Task<> FileSessionStorage::save(QByteArray data) {
    write(data);
    co_return;
}

QCoro::Task<> FileSessionStorage::clear() {
    remove();
    co_return;
}

QString FileSessionStorage::describe() const {
    return QStringLiteral("private file ") + _path;
}

} // namespace supabase
