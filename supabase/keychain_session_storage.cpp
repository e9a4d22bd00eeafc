#include "supabase/keychain_session_storage.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace supabase {

namespace {

struct JobDeleter {
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename J> std::unique_ptr<J, JobDeleter> makeJob(const QString &service, const QString &key) {
    std::unique_ptr<J, JobDeleter> job(new J(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text copy behind our back
    job->setKey(key);
    return job;
}

QCoro::Task<> run(QKeychain::Job *job) {
    job->start(); // starts on the next turn of the event loop, so the wait below sees the end
    co_await qCoro(job, &QKeychain::Job::finished);
}

[[noreturn]] void fail(const QKeychain::Job &job) {
    throw KeychainSessionStorage::Unavailable("system keyring: " + job.errorString().toStdString());
}

} // namespace

KeychainSessionStorage::KeychainSessionStorage(QString service, QString key)
    : _service(std::move(service)), _key(std::move(key)) {}

QCoro::Task<std::optional<QByteArray>> KeychainSessionStorage::load() {
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, _key);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        fail(*job);
    co_return job->binaryData();
}

QCoro::Task<> KeychainSessionStorage::save(QByteArray data) {
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, _key);
    job->setBinaryData(data);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        fail(*job);
}

QCoro::Task<> KeychainSessionStorage::clear() {
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, _key);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        fail(*job);
}

QString KeychainSessionStorage::describe() const {
    return QStringLiteral("system keyring");
}

} // namespace supabase
