#pragma once

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QSemaphore;

namespace Vorix {

// Holds the thread on which an access manager reads its answers (Qt's HTTP thread) from the
// gate's making until it opens, so that a request started meanwhile and what this thread tells
// it right after its start (the read-ahead bound) are handled there together, before that thread
// reads any byte of the answer.
//
// Qt 6.4 passes a reply's read-ahead bound to its HTTP thread only as a queued change, and only
// to a request already started there: a change posted a moment after the start (this thread
// taken off the processor in between, on a busy machine) may come after the answer's first
// bytes, and Qt reads those bytes, as many as the socket has, without bound. Held, the HTTP
// thread finds the start and the bound waiting side by side and handles them one after the
// other, with no socket read between.
//
// Made and opened on the manager's own thread; the HTTP thread waits only while that thread
// runs the few calls between making and opening, and not at all when it has not reached the
// gate by then.
class HttpThreadGate
{
public:
    explicit HttpThreadGate(QNetworkAccessManager* manager);
    ~HttpThreadGate();
    HttpThreadGate(const HttpThreadGate&) = delete;
    HttpThreadGate& operator=(const HttpThreadGate&) = delete;

    // Starts `reply`'s request now (also one with a body, which Qt would otherwise start from the
    // event loop, after the gate has opened), runs `setBound` (which sets the reply's read-ahead
    // bound), and only then lets the HTTP thread go on: it handles the start and the bound one
    // after the other, however long `setBound` took to come. Every request starts here.
    void startBounded(QNetworkReply* reply, const std::function<void()>& setBound);

    // Lets the HTTP thread go on; what was posted to it while it was held is handled first, in
    // the order posted. Called again, or by the destructor, it does nothing more.
    void open();

private:
    std::shared_ptr<QSemaphore> m_opened;
};

} // namespace Vorix
