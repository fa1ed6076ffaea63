#include "RequestsOnTheirWay.h"

#include "API/Generated/NetworkThread.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace VorixTest {

namespace {

bool isWrite(const QNetworkReply* reply)
{
    switch (reply->operation()) {
    case QNetworkAccessManager::GetOperation:
    case QNetworkAccessManager::HeadOperation:
        return false;
    case QNetworkAccessManager::CustomOperation: {
        const QByteArray verb
            = reply->request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
        return verb != "GET" && verb != "HEAD";
    }
    default:
        return true;
    }
}

// The unfinished requests (only writes, with `writesOnly`) of the network thread's access
// managers. Asked on that thread, behind the starts posted to it before: each request is made
// there, a child of its access manager.
int unfinished(bool writesOnly)
{
    int count = 0;
    auto* onNetworkThread = new QObject;
    onNetworkThread->moveToThread(Vorix::NetworkThread::thread());
    QMetaObject::invokeMethod(
        onNetworkThread,
        [&count, writesOnly] {
            for (QNetworkAccessManager* manager :
                { Vorix::NetworkThread::manager(), Vorix::NetworkThread::ownConnectionManager() }) {
                for (const QNetworkReply* reply :
                    manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
                    count += !reply->isFinished() && (!writesOnly || isWrite(reply)) ? 1 : 0;
            }
        },
        Qt::BlockingQueuedConnection);
    onNetworkThread->deleteLater();
    return count;
}

} // namespace

int requestsOnTheirWay() { return unfinished(false); }

int writesOnTheirWay() { return unfinished(true); }

} // namespace VorixTest
