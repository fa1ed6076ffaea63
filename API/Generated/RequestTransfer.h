#pragma once

#include "Support/RedirectError.h"
#include "Support/VorixError.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace Vorix {

class AnswerReader;
class DispatchedRequest;

// What a request's handle on the calling thread and its transfer on the network thread share.
struct TransferLink
{
    std::mutex mutex;
    // The handle; null once it is gone, so nothing more is handed to it.
    DispatchedRequest* handle = nullptr;
    // Whether a request of the redirect chain was written whole, as far as Qt tells: once one
    // was, the service may have acted on it, whatever becomes of the hops after it.
    std::atomic<bool> written = false;
    // A stream's decoded bytes handed to the handle and not taken from it yet; past
    // `RequestTransfer::streamWindow` the transfer waits (`waiting`) until the handle's reader
    // takes them.
    std::atomic<qint64> inFlight = 0;
    std::atomic<bool> waiting = false;
};

// The work of one DispatchedRequest on the network thread: the request handed to Qt, the
// redirects followed within the origin, the answer read by its own head and decoded (see
// AnswerReader). It hands the answer's head, a stream's bytes and the end to the handle, and stops
// when the handle says so.
class RequestTransfer : public QObject
{
public:
    RequestTransfer(std::shared_ptr<TransferLink> link, QNetworkRequest request, QByteArray verb,
        std::optional<QByteArray> body);
    ~RequestTransfer() override;

    // A transport failure; one of a request written whole is NoAnswerError, a write's or a
    // read's by `verb`.
    static std::exception_ptr transportFailure(
        NetworkError::Code code, QString description, bool sent, const QByteArray& verb);

    // How many of a stream's bytes may be on their way to the handle: the rest waits in the reply,
    // as it would for a reader on the calling thread that is behind.
    static constexpr qint64 streamWindow = 2 * 1024 * 1024;

    // All on the network thread.
    void start();
    // The handle's reader has taken a stream's bytes: reading goes on.
    void resume();
    // Ends the transfer without a word to the handle, which has ended it already.
    void stop();

private:
    void startHop(const QNetworkRequest& request, const QByteArray& verb,
        const std::optional<QByteArray>& body);
    void hopHead();
    void hopFinished();
    void followRedirect();
    void interimHead(int status);
    // Another request's answer may be left on the connection this one waits on.
    void connectionInDoubt();
    std::exception_ptr redirectFailure(RedirectError::Kind kind, QString description);
    void fail(std::exception_ptr failure);
    void finish(std::exception_ptr failure);
    void dropHop();
    template <typename Deliver> void toHandle(Deliver deliver);

    std::shared_ptr<TransferLink> m_link;
    QNetworkRequest m_request;
    QByteArray m_verb;
    std::optional<QByteArray> m_body;
    qint64 m_limit = 0;

    // The request now in flight: the first, or a redirect's target.
    QPointer<QNetworkReply> m_hop;
    QNetworkRequest m_hopRequest;
    QNetworkAccessManager* m_hopManager = nullptr;
    // A write's body as Qt reads it; owned by the reply.
    QPointer<QIODevice> m_hopBodyDevice;
    QByteArray m_hopVerb;
    std::optional<QByteArray> m_hopBody;
    bool m_hopIsRedirect = false;
    // Qt has told that the request, or some of its body, went out.
    bool m_hopSent = false;
    // A write with an empty body, of which Qt never tells that it was written.
    bool m_hopEmptyWrite = false;
    bool m_hasHead = false;
    // The bytes of redirects' own bodies, which are read and dropped.
    qint64 m_redirectBodies = 0;
    int m_redirects = 0;
    // Every address the chain has asked: a redirect back to one of them is a loop.
    QSet<QUrl> m_asked;
    AnswerReader* m_reader = nullptr;
    bool m_finished = false;
};

} // namespace Vorix
