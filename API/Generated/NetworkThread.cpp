#include "NetworkThread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

namespace Vorix::NetworkThread {

namespace {

QThread* running = nullptr;
QNetworkAccessManager* threadManager = nullptr;

// The application object goes: the thread ends before it, its requests with it.
void stopThread()
{
    if (!running)
        return;
    running->quit();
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
        QObject::connect(
            running, &QThread::finished, running,
            [] {
                delete threadManager;
                threadManager = nullptr;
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
        threadManager = new QNetworkAccessManager;
    return threadManager;
}

} // namespace Vorix::NetworkThread
