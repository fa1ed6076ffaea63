#include "HttpThreadGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QThread>

#include <QtNetwork/private/qnetworkaccessmanager_p.h>

namespace Vorix {

namespace {

// The manager's HTTP thread, made now if no request has made it yet, as Qt itself makes it on
// the first request: a thread made inside that request's start would already have the start in
// its queue when it could be held.
QThread* httpThreadOf(QNetworkAccessManager* manager)
{
    auto* manager_d = static_cast<QNetworkAccessManagerPrivate*>(QObjectPrivate::get(manager));
    if (!manager_d->thread) {
        manager_d->thread = new QThread;
        manager_d->thread->setObjectName(QStringLiteral("QNetworkAccessManager thread"));
        manager_d->thread->start();
    }
    return manager_d->thread;
}

} // namespace

HttpThreadGate::HttpThreadGate(QNetworkAccessManager* manager)
    : m_opened(std::make_shared<QSemaphore>())
{
    // Posted to an object of that thread's own: the manager's objects there are Qt's.
    auto* holder = new QObject;
    holder->moveToThread(httpThreadOf(manager));
    QMetaObject::invokeMethod(
        holder,
        [holder, opened = m_opened] {
            opened->acquire();
            // A start posted while the thread was held may have entered the pass of the event
            // loop that ran this, and the bound posted after it not: delivered here, the two
            // follow one another before the loop next reads a socket.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            delete holder;
        },
        Qt::QueuedConnection);
}

void HttpThreadGate::startBounded(QNetworkReply* reply, const std::function<void()>& setBound)
{
    // Qt starts a request once: its own start, posted for a request with a body, then does
    // nothing.
    const bool started
        = QMetaObject::invokeMethod(reply, "_q_startOperation", Qt::DirectConnection);
    Q_ASSERT(started);
    Q_UNUSED(started);
    setBound();
    open();
}

HttpThreadGate::~HttpThreadGate() { open(); }

void HttpThreadGate::open()
{
    if (!m_opened)
        return;
    m_opened->release();
    m_opened.reset();
}

} // namespace Vorix
