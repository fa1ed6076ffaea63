/*
 * Keeps one lazily started thread and its access managers in file-wide pointers, where null means
 * not made yet. `thread` has to come first; the manager functions then run on that thread and fill
 * their pointer on first use. `retire` empties a pointer, so the next call builds a fresh manager,
 * and the end of the thread deletes those still held.
 */
#include "NetworkThread.h"

#include "CookielessJar.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>

#include <memory>

namespace Vorix::NetworkThread {

namespace {

QThread* running = nullptr;
QNetworkAccessManager* threadManager = nullptr;
QNetworkAccessManager* ownManager = nullptr;
QNetworkAccessManager* backgroundReadsManager = nullptr;

QNetworkAccessManager* makeManager()
{
    auto* manager = new QNetworkAccessManager;
    manager->setCookieJar(new Vorix::CookielessJar(manager));
    return manager;
}

// The application object goes: the thread ends before it, its requests with it.
void stopThread()
{
    if (!running)
        return;
    running->quit();
    // A QThread must not be deleted while it runs; the wait also lets the `finished` handler
    // delete the managers first.
    running->wait();
    delete running;
    running = nullptr;
}

} // namespace

QThread* thread()
{
    if (!running) {
        running = new QThread;
        running->setObjectName(QStringLiteral("vorix-network"));
        // `finished` is emitted on the ending thread, so the direct connection deletes the
        // managers on the thread they live on; a queued one would run where `running` was created.
        QObject::connect(
            running, &QThread::finished, running,
            [] {
                delete threadManager;
                threadManager = nullptr;
                delete ownManager;
                ownManager = nullptr;
                delete backgroundReadsManager;
                backgroundReadsManager = nullptr;
            },
            Qt::DirectConnection);
        running->start();
        qAddPostRoutine(stopThread);
    }
    return running;
}

QNetworkAccessManager* manager()
{
    Q_ASSERT(QThread::currentThread() == running);
    if (!threadManager)
        threadManager = makeManager();
    return threadManager;
}

QNetworkAccessManager* ownConnectionManager()
{
    Q_ASSERT(QThread::currentThread() == running);
    if (!ownManager)
        ownManager = makeManager();
    return ownManager;
}

QNetworkAccessManager* backgroundManager()
{
    Q_ASSERT(QThread::currentThread() == running);
    if (!backgroundReadsManager)
        backgroundReadsManager = makeManager();
    return backgroundReadsManager;
}

void retire(QNetworkAccessManager* manager)
{
    Q_ASSERT(QThread::currentThread() == running);
    if (manager && manager == threadManager)
        threadManager = nullptr;
    else if (manager && manager == ownManager)
        ownManager = nullptr;
    else if (manager && manager == backgroundReadsManager)
        backgroundReadsManager = nullptr;
    else
        return;
    const QList<QNetworkReply*> replies
        = manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    // Replies that are children of the manager would be deleted with it, so the last one to go
    // releases it: with two, the count falls 2, 1, 0.
    auto left = std::make_shared<qsizetype>(replies.size());
    for (QNetworkReply* reply : replies) {
        QObject::connect(reply, &QObject::destroyed, manager, [manager, left] {
            if (--*left == 0)
                manager->deleteLater();
        });
    }
    if (replies.isEmpty())
        manager->deleteLater();
}

} // namespace Vorix::NetworkThread
