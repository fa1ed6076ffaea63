#include "KeychainTokenStore.h"

#include "Support/BundleInfo.h"
#include "Support/Logging.h"

#include <QCoroSignal>
#include <QStringDecoder>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename Job> using JobPointer = std::unique_ptr<Job, DeleteLater>;

// Runs a job to its end without blocking: the job answers over D-Bus and reports through its
// `finished` signal, which resumes the caller from the event loop.
QCoro::Task<void> run(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

TokenStoreError jobFailure(const QKeychain::Job& job)
{
    return KeychainTokenStore::failure(qint32(job.error()), job.errorString());
}

} // namespace

TokenStoreError KeychainTokenStore::failure(qint32 code, const QString& message)
{
    qCWarning(lcAuth).noquote() << "secret store error" << code << message;
    return TokenStoreError::unexpectedStatus(code);
}

QString KeychainTokenStore::slotScopedService()
{
    return slotScopedService(Vorix::BundleInfo::main().slotId);
}

QString KeychainTokenStore::slotScopedService(const QString& slotId)
{
    // The bundle file always carries the key; an empty value means no slot was configured.
    return defaultService() + u'.' + (slotId.isEmpty() ? QStringLiteral("a") : slotId);
}

KeychainTokenStore::KeychainTokenStore(QString service, QString account)
    : m_service(std::move(service))
    , m_account(std::move(account))
{
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::readToken()
{
    JobPointer<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    job->setKey(m_account);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw jobFailure(*job);
    const QByteArray bytes = job->binaryData();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString token = decoder(bytes);
    if (decoder.hasError())
        throw TokenStoreError::invalidData();
    co_return token;
}

QCoro::Task<void> KeychainTokenStore::saveToken(QString token)
{
    // Writing an item with the same service and key replaces it: there is only ever one.
    JobPointer<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setKey(m_account);
    job->setBinaryData(token.toUtf8());
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw jobFailure(*job);
}

QCoro::Task<void> KeychainTokenStore::deleteToken()
{
    JobPointer<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setKey(m_account);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw jobFailure(*job);
}
