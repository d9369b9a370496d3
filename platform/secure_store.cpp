/*
 * Stores secrets through keyring jobs, with an in-memory variant for tests. Each keyring call
 * builds a job for its key, hands it to run, which starts it and suspends until it finishes, and
 * turns the job's error into the result. The calling coroutine owns the job throughout.
 */
#include "platform/secure_store.h"

#include "platform/log.h"

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Tarnwell");

template<typename Job>
std::unique_ptr<Job> makeJob(const QString &key)
{
    auto job = std::make_unique<Job>(kService);
    // The unique_ptr owns the job; deleting itself after finishing would free it twice and leave
    // the later error() and textData() reads dangling.
    job->setAutoDelete(false);
    job->setKey(key);
    job->setInsecureFallback(false); // a password or token never lands in a plain file
    return job;
}

// `failed` says what did not happen, for the log: "could not be written to", ...
QCoro::Task<bool> run(QKeychain::Job *job, const char *failed)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // A missing entry is an ordinary answer and is not logged, yet the result is still false,
    // which read turns into none.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("secure store: \"%1\" %2 the system keyring (%3); nothing is kept "
                              "elsewhere in its place")
                   .arg(job->key(), QLatin1String(failed), job->errorString());
    co_return job->error() == QKeychain::NoError;
}

} // namespace

std::unique_ptr<SecureStore> SecureStore::createDefault()
{
    return std::make_unique<KeychainSecureStore>();
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(key);
    // The job lives in this coroutine's frame, so the raw pointer stays valid while run is
    // suspended and the text can be read afterwards.
    if (!co_await run(job.get(), "could not be read from"))
        co_return std::nullopt;
    co_return job->textData();
}

QCoro::Task<bool> KeychainSecureStore::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(key);
    job->setTextData(value);
    co_return co_await run(job.get(), "could not be written to");
}

QCoro::Task<bool> KeychainSecureStore::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(key);
    co_return co_await run(job.get(), "could not be removed from");
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    const auto found = entries.constFind(key);
    if (found == entries.cend())
        co_return std::nullopt;
    co_return *found;
}

QCoro::Task<bool> MemorySecureStore::write(QString key, QString value)
{
    // A refused write leaves the earlier value in place.
    if (failWrites)
        co_return false;
    entries.insert(key, value);
    co_return true;
}

QCoro::Task<bool> MemorySecureStore::remove(QString key)
{
    // Removing an absent key also reports true.
    entries.remove(key);
    co_return true;
}
