#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace supabase {

class SessionStorage;

// Writes the session to its storage one write at a time, the last wanted state winning, so a
// sign-out that follows a slow keyring write is never overtaken by it.
class SessionPersister final : public QObject {
    Q_OBJECT
public:
    explicit SessionPersister(std::shared_ptr<SessionStorage> storage);

    // Records the wanted state (none: nothing stored) and waits until it, or a later state, is
    // written. Storage failures are logged, not thrown: the session in memory stays valid.
    static QCoro::Task<> store(std::shared_ptr<SessionPersister> self, std::optional<QByteArray> data);

Q_SIGNALS:
    void written();

private:
    static QCoro::Task<> drain(std::shared_ptr<SessionPersister> self);

    std::shared_ptr<SessionStorage> _storage;
    std::optional<QByteArray> _wanted;
    quint64 _wantedVersion = 0;
    quint64 _writtenVersion = 0;
    bool _draining = false;
};

} // namespace supabase
