#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QUrl;

namespace supabase {

// Where the auth client keeps its session between runs. The stored bytes hold the tokens:
// implementations keep them from other users and never log them. Failures are reported by
// return value or thrown as std::runtime_error; the auth client logs them (without the data)
// and goes on with the session it holds in memory.
class SessionStorage {
public:
    virtual ~SessionStorage() = default;

    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    virtual QCoro::Task<> save(QByteArray data) = 0;
    virtual QCoro::Task<> clear() = 0;
    // For log lines: "system keyring", "private file /path" ...
    virtual QString describe() const = 0;
};

// The default storage for a back end: the system keyring (Secret Service) where one answers,
// else a file only the user can read in the per-user data folder. One entry per back-end URL.
std::shared_ptr<SessionStorage> defaultSessionStorage(const QUrl &backendUrl);

// The per-user data folder's session file for a back end.
QString defaultSessionFilePath(const QUrl &backendUrl);

} // namespace supabase
