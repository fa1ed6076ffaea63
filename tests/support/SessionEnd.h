#pragma once

// A signed-in session over the loopback test backend, the two ways it ends under the user (sign
// out, or another backend typed on the login screen), and calls left running across its end.

#include "support/RequestsOnTheirWay.h"
#include "support/TestBackend.h"

#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"

#include "API/Generated/NetworkThread.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace VorixTest {

enum class SessionEnd {
    signOut,
    backendChange,
};

inline const char* describe(SessionEnd how)
{
    return how == SessionEnd::signOut ? "sign-out" : "backend change";
}

// Holding `token`, restored from its store, as at start-up; it asks no backend of its own, so
// the session stays as restored.
inline std::unique_ptr<AuthController> signedInController(const QUrl& backend, const QString& token)
{
    auto auth = std::make_unique<AuthController>(nullptr,
        std::make_unique<InMemoryTokenStore>(
            StoredToken { token, backend.toString(), QStringLiteral("user:1") }),
        backend.toString(), std::nullopt);
    auth->startInitialRestore();
    if (!QTest::qWaitFor([&] { return auth->isInitialRestoreDone(); }, 60000))
        ADD_FAILURE() << "the sign-in was not restored";
    return auth;
}

inline void endSession(AuthController& auth, SessionEnd how)
{
    if (how == SessionEnd::signOut)
        auth.signOut();
    else
        auth.setBaseURL(QStringLiteral("http://127.0.0.1:9"));
}

// Calls started at once and left to run; counts how they ended.
class RunningCalls
{
public:
    template <typename T> void start(QCoro::Task<T> call)
    {
        const int index = started();
        m_calls.push_back(settle(std::move(call), m_counts, index));
    }

    int started() const { return int(m_calls.size()); }
    int ended() const { return m_counts->ended; }
    int answered() const { return m_counts->answered; }
    // The calls in the order they ended, each by the order it was started in (0: the first).
    QList<int> endOrder() const { return m_counts->order; }

private:
    struct Counts
    {
        int ended = 0;
        int answered = 0;
        QList<int> order;
    };

    template <typename T>
    static QCoro::Task<void> settle(QCoro::Task<T> call, std::shared_ptr<Counts> counts, int index)
    {
        try {
            co_await std::move(call);
            ++counts->answered;
        } catch (...) {
        }
        ++counts->ended;
        counts->order.append(index);
    }

    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
    std::vector<QCoro::Task<void>> m_calls;
};

// Of the calls in the order they ended, those that ended up to the oldest (one on the wire).
// A session's end aborts its requests newest first, so that a request still queued for a
// connection is gone before the abort of one on the wire frees that connection for it; calls
// whose requests had not joined the session yet are refused as they try, after these. Each call
// ends on this thread in the order its abort or refusal came, so the order is the session's.
inline QList<int> endedUpToTheOldest(const QList<int>& order)
{
    return order.mid(0, order.indexOf(0) + 1);
}

inline bool newestFirst(const QList<int>& order)
{
    return std::is_sorted(order.crbegin(), order.crend());
}

// Waits until every call ended, then checks that those up to the oldest (at least the six on the
// wire) ended newest first.
inline void expectAbortedNewestFirst(const RunningCalls& calls)
{
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.ended() == calls.started(); }, 60000));
    const QList<int> aborted = endedUpToTheOldest(calls.endOrder());
    EXPECT_GE(aborted.size(), 6) << "the oldest request was aborted before the newer ones";
    EXPECT_TRUE(newestFirst(aborted))
        << "not aborted newest first: "
        << ::testing::PrintToString(std::vector<int>(aborted.cbegin(), aborted.cend()));
}

// Closes the client's idle connections, so the connections counted next are the ones made next.
inline void closeIdleConnections()
{
    auto* onNetworkThread = new QObject;
    onNetworkThread->moveToThread(Vorix::NetworkThread::thread());
    QMetaObject::invokeMethod(
        onNetworkThread, [] { Vorix::NetworkThread::manager()->clearConnectionCache(); },
        Qt::BlockingQueuedConnection);
    onNetworkThread->deleteLater();
}

// Waits until every request started is answered, so in `backend`'s log, and then until its
// connections are closed. A request started but not yet on a connection has none to wait for:
// it is counted where it was started. The idle connections are closed only once no request is
// on its way: one closed as a request is handed to it leaves that request unanswered until its
// time-out. A fixture calls it before the next test resets the shared backend, so no write of
// this test lands in the next one's log. Whether it came to that within `boundMs`.
inline bool drainConnections(const TestBackend& backend, int boundMs)
{
    return QTest::qWaitFor([] { return requestsOnTheirWay() == 0; }, boundMs)
        && QTest::qWaitFor(
            [&] {
                closeIdleConnections();
                return backend.unfinishedConnections() == 0;
            },
            boundMs);
}

// How many of `requests` carry `token` as their bearer credential.
inline int carrying(const QList<RecordedRequest>& requests, const QString& token)
{
    int count = 0;
    for (const RecordedRequest& request : requests)
        count += request.header("Authorization") == "Bearer " + token.toUtf8() ? 1 : 0;
    return count;
}

} // namespace VorixTest
