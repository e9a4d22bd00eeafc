#include "supabase/session_persister.h"

#include "supabase/session_storage.h"

#include "core/log.h"

#include <QCoroSignal>

namespace supabase {

SessionPersister::SessionPersister(std::shared_ptr<SessionStorage> storage) : _storage(std::move(storage)) {}

QCoro::Task<> SessionPersister::store(std::shared_ptr<SessionPersister> self, std::optional<QByteArray> data) {
    self->_wanted = std::move(data);
    const quint64 version = ++self->_wantedVersion;
    if (!self->_draining)
        drain(self); // detached; holds `self` until the queue is empty
    while (self->_writtenVersion < version)
        co_await qCoro(self.get(), &SessionPersister::written);
}

QCoro::Task<> SessionPersister::drain(std::shared_ptr<SessionPersister> self) {
    self->_draining = true;
    while (self->_writtenVersion < self->_wantedVersion) {
        const quint64 version = self->_wantedVersion;
        const std::optional<QByteArray> data = self->_wanted;
        try {
            if (data)
                co_await self->_storage->save(*data);
            else
                co_await self->_storage->clear();
        } catch (const std::exception &e) {
            // The message names the storage, never its content.
            Log::line(u"⚠️", u"[SUPABASE]",
                      QStringLiteral("Session storage failed (") + self->_storage->describe() + QStringLiteral("): ") +
                          QString::fromUtf8(e.what()));
        }
        self->_writtenVersion = version;
        Q_EMIT self->written();
    }
    self->_draining = false;
}

} // namespace supabase
