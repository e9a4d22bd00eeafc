#pragma once

#include "supabase/session_storage.h"

namespace supabase {

// A session file that only its owner can read or write (mode 0600), replaced atomically so a
// crash never leaves half a session behind.
class FileSessionStorage final : public SessionStorage {
public:
    explicit FileSessionStorage(QString path);

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<> save(QByteArray data) override;
    QCoro::Task<> clear() override;
    QString describe() const override;

    const QString &path() const { return _path; }

    // The synchronous work behind the tasks.
    std::optional<QByteArray> read() const;
    void write(const QByteArray &data) const;
    void remove() const;

private:
    QString _path;
};

} // namespace supabase
