#pragma once

// Calls a test starts and waits for with a bound of its own. They run under a session of their
// token: when the test ends, early or not, the session's end takes down every call still running
// before the client it runs on goes, so a call that never ends fails its test instead of hanging
// it, and nothing of it reaches the next test.

#include "support/AwaitResult.h"

#include "API/Generated/RequestSession.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace VorixTest {

// What a call gave once it ended.
template <typename T> struct EndedCall
{
    bool ended = false;
    Outcome<T> outcome;
};

class EndableCalls
{
public:
    // Requests carrying `token` as their bearer credential are these calls' from now on.
    explicit EndableCalls(const QString& token)
        : m_session(Vorix::RequestSession::begin())
    {
        m_session->adopt(token);
    }

    // Declared after the client the calls run on, so this goes first.
    ~EndableCalls()
    {
        m_session->end();
        // Aborts reach the network thread within a turn of its loop.
        if (!QTest::qWaitFor([this] { return *m_running == 0; }, 60'000))
            ADD_FAILURE() << *m_running << " calls did not end after their session";
        m_session->forget();
    }

    EndableCalls(const EndableCalls&) = delete;
    EndableCalls& operator=(const EndableCalls&) = delete;

    template <typename T> std::shared_ptr<const EndedCall<T>> start(QCoro::Task<T> call)
    {
        auto result = std::make_shared<EndedCall<T>>();
        ++*m_running;
        m_calls.push_back(settle(std::move(call), result, m_running));
        return result;
    }

    // Waits until every call started has ended, or `stop` holds (checked as the loop turns), at
    // most `boundMs`. Whether every call ended.
    bool waitAll(int boundMs, const std::function<bool()>& stop = {}) const
    {
        return QTest::qWaitFor([&] { return *m_running == 0 || (stop && stop()); }, boundMs)
            && *m_running == 0;
    }

private:
    template <typename T>
    static QCoro::Task<void> settle(
        QCoro::Task<T> call, std::shared_ptr<EndedCall<T>> result, std::shared_ptr<int> running)
    {
        try {
            result->outcome.value = co_await std::move(call);
        } catch (...) {
            result->outcome.error = std::current_exception();
        }
        result->ended = true;
        --*running;
    }

    std::shared_ptr<Vorix::RequestSession> m_session;
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
    std::vector<QCoro::Task<void>> m_calls;
};

} // namespace VorixTest
