// Large coded answers side by side, more than the decoded-bytes budget holds at once, some given
// up half-way: every call ends, each answer read is whole, and an answer after them all is read.
#include "RawClientFixture.h"

#include "support/SessionListAnswer.h"

#include "API/Generated/DecodedBytesBudget.h"
#include "Support/CancelToken.h"

#include <QJsonArray>
#include <QTest>

#include <memory>
#include <vector>

using namespace Vorix;
using namespace VorixTest;

namespace {

// Long enough for a busy machine; a call that stalls never ends.
constexpr int callDeadlineMs = 180'000;

struct Call
{
    int rows = 0;
    CancelToken cancel;
    bool ended = false;
    std::exception_ptr error;
    qsizetype read = -1;
};

QCoro::Task<void> run(const VorixURLSessionAPI& api, std::shared_ptr<Call> call)
{
    try {
        const QJsonObject answer
            = co_await api.getJSON(QStringLiteral("/api/rows%1").arg(call->rows), {}, call->cancel);
        call->read = answer.value(QStringLiteral("sessions")).toArray().size();
    } catch (...) {
        call->error = std::current_exception();
    }
    call->ended = true;
}

} // namespace

TEST_F(RawClientTest, LargeCodedAnswersSideBySideAllEnd)
{
    const auto api = client(tokens(QStringLiteral("t")));
    // Sent as application/json: the test backend codes it as a web server in front of the service
    // would (brotli, the client accepting it). The largest is about 30 MB, under the 32 MiB cap.
    const int sizes[] = { 1000, 40000, 130000 };
    for (const int rows : sizes) {
        backend().route("GET", "/api/rows" + QByteArray::number(rows),
            BackendReply::json(
                sessionListAnswer(rows, QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC))));
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Each size twice at once: about 80 MB decoded together, past the budget.
        QList<std::shared_ptr<Call>> calls;
        std::vector<QCoro::Task<void>> tasks;
        for (const int rows : sizes) {
            for (int copy = 0; copy < 2; ++copy) {
                auto call = std::make_shared<Call>();
                call->rows = rows;
                calls.append(call);
                tasks.push_back(run(api, call));
            }
        }
        // One of each pair is given up once its request has reached the backend (in the first
        // round) or at once (in the second).
        for (qsizetype at = 1; at < calls.size(); at += 2) {
            const QByteArray path = "/api/rows" + QByteArray::number(calls[at]->rows);
            if (round == 0) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return backend().requests(path).size() >= 2; }, callDeadlineMs));
            }
            calls[at]->cancel.cancel();
        }
        for (const auto& call : std::as_const(calls)) {
            SCOPED_TRACE(call->rows);
            ASSERT_TRUE(QTest::qWaitFor([&] { return call->ended; }, callDeadlineMs))
                << "the call never ended";
        }
        for (qsizetype at = 0; at < calls.size(); at += 2) {
            SCOPED_TRACE(calls[at]->rows);
            EXPECT_FALSE(calls[at]->error) << describe(calls[at]->error).toStdString();
            EXPECT_EQ(calls[at]->read, calls[at]->rows);
        }
        // All that ended gave its decoded bytes back.
        EXPECT_TRUE(QTest::qWaitFor([] { return DecodedBytesBudget::held() == 0; }, callDeadlineMs))
            << DecodedBytesBudget::held();
    }
    auto last = std::make_shared<Call>();
    last->rows = 130000;
    auto task = run(api, last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last->ended; }, callDeadlineMs));
    EXPECT_FALSE(last->error) << describe(last->error).toStdString();
    EXPECT_EQ(last->read, 130000);
}
