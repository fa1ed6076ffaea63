// Large plain answers (sent without a coding) take their share of the decoded-bytes budget while
// they are parsed, as coded ones do with what they decode: a parsed document is counted there,
// and answers parsed side by side take turns, beside the oldest never holding more than the
// budget, instead of each holding its document at once. For every reader of whole JSON answers:
// the raw client's objects, its lists read in the background and its pages, and the generated
// client's operations.
#include "RawClientFixture.h"

#include "API/VorixAPIClientFactory.h"
#include "API/Generated/Client.h"
#include "API/Generated/DecodedBytesBudget.h"
#include "API/Generated/Operations/ListSkillsApiAgentSkillsGet.h"

#include <QTimer>

#include <functional>
#include <vector>

using namespace Vorix;
using namespace VorixTest;

namespace plainAnswerBudget {

// About 16 MB of JSON: `{"<key>":[{...}, ...]}` with objects a skill, a session and a list
// entry can all be read from.
QByteArray largeAnswer(const char* key)
{
    const QByteArray unit = R"({"id":"s","name":"skill","title":"t","status":"active",)"
                            R"("updated_at":"2026-01-01T00:00:00Z","content":")"
        + QByteArray(200, 'w') + "\"}";
    QByteArray body = "{\"" + QByteArray(key) + "\":[" + unit;
    while (body.size() < 16 * 1000 * 1000)
        body += ',' + unit;
    return body + "]}";
}

// Plain JSON under JSON's own type, which the generated client requires: with a parameter, which
// neither the test backend nor its server library codes on their own, so it is sent as it is.
BackendReply plainJson(const QByteArray& body)
{
    BackendReply reply = BackendReply::json(body);
    reply.contentType = "application/json; charset=utf-8";
    return reply;
}

// The most the budget holds at any turn of the GUI thread while `calls` run, each to its end.
qint64 mostHeldWhile(std::vector<QCoro::Task<bool>> calls)
{
    qint64 most = 0;
    QTimer sample;
    QObject::connect(
        &sample, &QTimer::timeout, [&] { most = std::max(most, DecodedBytesBudget::held()); });
    sample.start(0);
    for (auto& call : calls) {
        const Outcome<bool> outcome = awaitResult(std::move(call));
        EXPECT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
        EXPECT_TRUE(outcome.value);
    }
    return most;
}

} // namespace plainAnswerBudget

using namespace plainAnswerBudget;

TEST_F(RawClientTest, LargePlainAnswersTakeTheirShareOfTheDecodedBytesBudget)
{
    const QByteArray items = largeAnswer("items");
    const QByteArray skills = largeAnswer("skills");
    const QByteArray sessions = largeAnswer("sessions");
    backend().route("GET", "/object", plainJson(items));
    backend().route("GET", "/api/agent/skills", plainJson(skills));
    backend().route("GET", "/api/agent/sessions", plainJson(sessions));
    const VorixURLSessionAPI raw = client(tokens(QStringLiteral("t")));
    const VorixAPI::Client generated
        = VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("t"));
    struct Reader
    {
        const char* name;
        qsizetype size;
        std::function<QCoro::Task<bool>()> call;
    };
    const QList<Reader> readers {
        { "an object", items.size(),
            [&]() -> QCoro::Task<bool> {
                auto getting = raw.getJSON(QStringLiteral("/object"));
                const QJsonObject answer = co_await std::move(getting);
                co_return answer.contains(QStringLiteral("items"));
            } },
        { "a list read in the background", items.size(),
            [&]() -> QCoro::Task<bool> {
                auto read = std::make_shared<bool>(false);
                auto reading = raw.readJSON(
                    QStringLiteral("/object"), {}, [read](const QJsonObject& answer) {
                        *read = answer.contains(QStringLiteral("items"));
                    });
                co_await std::move(reading);
                co_return *read;
            } },
        { "a page", sessions.size(),
            [&]() -> QCoro::Task<bool> {
                auto paging = raw.getSessionsPage({}, {}, 50, std::nullopt);
                const ChatSessionsPage page = co_await std::move(paging);
                co_return !page.sessions.isEmpty();
            } },
        { "a generated operation", skills.size(),
            [&]() -> QCoro::Task<bool> {
                VorixAPI::Client client = generated;
                auto listing = client.listSkillsApiAgentSkillsGet(
                    VorixAPI::Operations::ListSkillsApiAgentSkillsGet::Input {});
                const auto output = co_await std::move(listing);
                co_return std::holds_alternative<
                    VorixAPI::Operations::ListSkillsApiAgentSkillsGet::Output::Ok>(output.value);
            } },
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::vector<QCoro::Task<bool>> one;
        one.push_back(reader.call());
        const qint64 alone = mostHeldWhile(std::move(one));
        EXPECT_GE(alone, reader.size) << "a parsed document is not counted in the budget";

        std::vector<QCoro::Task<bool>> eight;
        for (int i = 0; i < 8; ++i)
            eight.push_back(reader.call());
        EXPECT_LE(mostHeldWhile(std::move(eight)), alone + DecodedBytesBudget::total);
        EXPECT_EQ(DecodedBytesBudget::held(), 0);
    }
}
