// Session list, message pages and the plain multimodal send against the local test backend.
#include "RawClientFixture.h"

#include "API/Generated/Schemas.h"
#include "API/VorixAPIError.h"

#include "Support/CancelToken.h"
#include "Support/VorixError.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>

using namespace Vorix;
using namespace VorixTest;

namespace {

// Each test scripts answers on a local backend, awaits one client call, then checks both the
// decoded result and the requests the backend recorded. The three category requests of the session
// list share one path, so routeByQuery tells them apart by query string, while row and page build
// their bodies. Routes and recorded requests stay in the fixture's backend, so a test with several
// cases resets it or routes the path again before the next call.
const QByteArray kSessions = "/api/agent/sessions";
// These strings are map keys in routeByQuery, so they must match what the client sends byte for
// byte, with the same parameter order and unescaped commas. The limits 200, 50 and 200 are the
// three numbers the tests pass to listAllSessions, in the order A, B, C.
const QByteArray kQueryA = "limit=200&type=main,topic&status=active";
const QByteArray kQueryB = "limit=50&type=cron,agent_task&status=active";
const QByteArray kQueryC = "limit=200&status=archived";

// The text is joined without escaping, so arguments must hold no quotes or backslashes. A null
// type or lastActiveAt leaves the key out altogether instead of writing a JSON null.
QByteArray row(
    const char* id, const char* type, const char* updatedAt, const char* lastActiveAt = nullptr)
{
    QByteArray text = QByteArray("{\"id\":\"") + id
        + "\",\"created_at\":\"2024-01-01T00:00:00Z\",\"updated_at\":\"" + updatedAt + "\"";
    if (type)
        text += QByteArray(",\"type\":\"") + type + "\"";
    if (lastActiveAt)
        text += QByteArray(",\"last_active_at\":\"") + lastActiveAt + "\"";
    return text + "}";
}

// Rows go in as raw text, so a caller can pass null or 3 as a row and still get valid JSON around
// it. has_more is true here, yet the merge test expects exactly one request per category: the list
// call does not follow the cursor.
QByteArray page(const QList<QByteArray>& rows)
{
    return "{\"sessions\":[" + rows.join(',') + "],\"cursor\":\"c\",\"has_more\":true}";
}

// Answers the three category requests (and the unfiltered one) by their query.
void routeByQuery(TestBackend& backend, QMap<QByteArray, BackendReply> replies)
{
    // The map is captured by copy because the handler runs after this function has returned. A
    // query without an entry gets a 400, so a changed query string shows up as a failed request
    // and not as an empty list.
    backend.route("GET", kSessions, [replies](const RecordedRequest& request) {
        return replies.value(
            request.query, BackendReply::json("{\"detail\":\"unexpected query\"}", 400));
    });
}

QStringList ids(const QList<RawChatSession>& sessions)
{
    QStringList list;
    for (const RawChatSession& session : sessions)
        list.append(session.id);
    return list;
}

} // namespace

TEST_F(RawClientTest, ListAllSessionsMergesAndSorts)
{
    // The dates are chosen so that each rule shows in the order. "main-old" is the oldest row but
    // comes first, while "Main" with a capital is placed by its date like the others. "cron"
    // counts by its last_active_at (June), not its updated_at (January). Had the second "shared"
    // row (2025) won, it would stand before "cron". The row with an empty id disappears.
    routeByQuery(backend(),
        {
            { kQueryA,
                BackendReply::json(page({ row("t-old", "topic", "2024-01-01T00:00:00Z"),
                    row("main-old", "main", "2023-01-01T00:00:00Z"),
                    row("shared", "topic", "2024-03-01T00:00:00Z") })) },
            { kQueryB,
                BackendReply::json(
                    page({ row("cron", "cron", "2024-01-01T00:00:00Z", "2024-06-01T00:00:00Z"),
                        row("shared", "cron", "2025-01-01T00:00:00Z"),
                        row("Main", "Main", "2024-02-01T00:00:00Z") })) },
            { kQueryC,
                BackendReply::json(
                    page({ row("archived", nullptr, "2024-01-01T00:00:00Z"), "{\"id\":\"\"}" })) },
        });
    const auto outcome
        = awaitResult(client(tokens(QStringLiteral("t"))).listAllSessions(200, 50, 200));
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    // Main first; then newest activity first; "shared" keeps its first (category A) row; the two
    // rows with equal times keep their merged order.
    EXPECT_EQ(ids(*outcome.value),
        (QStringList { "main-old", "cron", "shared", "Main", "t-old", "archived" }));

    // The requests may arrive in any order, so the queries are sorted before the comparison. By
    // bytes, "limit=200&s" comes before "limit=200&t" and "limit=5" comes last, which gives C, A,
    // B.
    QList<QByteArray> queries;
    for (const RecordedRequest& request : backend().requests())
        queries.append(request.query);
    std::sort(queries.begin(), queries.end());
    EXPECT_EQ(queries, (QList<QByteArray> { kQueryC, kQueryA, kQueryB }));
}

TEST_F(RawClientTest, ListAllSessionsFallsBackToTheUnfilteredList)
{
    // What triggers the fallback is a merged list without usable rows, not empty bodies: C answers
    // with two rows, but one has an empty id and the other has none, so both are dropped. B's
    // has_more does not prevent it either.
    const QByteArray empty = "{\"sessions\":[]}";
    routeByQuery(backend(),
        {
            { kQueryA, BackendReply::json(empty) },
            { kQueryB, BackendReply::json("{\"sessions\":[],\"has_more\":true}") },
            { kQueryC, BackendReply::json("{\"sessions\":[{\"id\":\"\"},{\"title\":\"x\"}]}") },
            { "limit=200",
                BackendReply::json(page({ row("b", "topic", "2024-01-01T00:00:00Z"),
                    row("a", "topic", "2024-05-01T00:00:00Z") })) },
        });
    const auto outcome
        = awaitResult(client(tokens(QStringLiteral("t"))).listAllSessions(200, 50, 200));
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    // The fallback list is sorted too: "b" came first in the body, but "a" is newer.
    EXPECT_EQ(ids(*outcome.value), (QStringList { "a", "b" }));
    // Three category requests and one unfiltered request, which comes last because it depends on
    // the outcome of the other three.
    EXPECT_EQ(backend().requests().size(), 4);
    EXPECT_EQ(backend().requests().last().query, "limit=200");
}

TEST_F(RawClientTest, ASessionsPageThatIsNotAPageFailsTheList)
{
    // Read as an empty page, or as the page without the row it cannot read, it would tell the
    // sidebar that those sessions are gone, and the open one would be closed.
    const QByteArray good = page({ row("a", "topic", "2024-01-01T00:00:00Z") });
    // The byte 0xff cannot occur in UTF-8, so the body must be refused although its brackets and
    // quotes are intact. The space after \xff also ends the hex escape in the literal.
    QByteArray titled = good;
    titled.replace("\"type\"", "\"title\":\"Trip \xff plans\",\"type\"");
    const struct
    {
        const char* name;
        QByteArray body;
        // Matched as a prefix, so the message may go on with details. Row numbers in it count from
        // 0: the null in second place is row 1.
        const char* error;
    } cases[] = {
        { "a title with a byte that is not text", titled, "The sessions page is not JSON" },
        { "cut off", good.left(good.size() / 2), "The sessions page is not JSON" },
        { "a proxy's page", "<html><body>Sign in to the network</body></html>",
            "The sessions page is not JSON" },
        { "empty", "", "The sessions page is not JSON" },
        { "a list", "[]", "The sessions page is not a JSON object" },
        { "no sessions", R"({"detail":"maintenance"})", "The sessions page has no list" },
        { "sessions that are no list", R"({"sessions":{"id":"a"}})",
            "The sessions page has no list" },
        { "a null row", page({ row("a", "topic", "2024-01-01T00:00:00Z"), "null" }),
            "The sessions page has a row that is not an object (row 1: null)" },
        { "a number row", page({ "3", row("a", "topic", "2024-01-01T00:00:00Z") }),
            "The sessions page has a row that is not an object (row 0: number)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend().reset();
        // Only B gets the bad body, between two good pages, so the test fails if the client merges
        // A and C and passes over the broken category.
        routeByQuery(backend(),
            { { kQueryA, BackendReply::json(good) }, { kQueryB, BackendReply::json(c.body) },
                { kQueryC, BackendReply::json(good) } });
        const auto outcome
            = awaitResult(client(tokens(QStringLiteral("t"))).listAllSessions(200, 50, 200));
        ASSERT_TRUE(outcome.failed());
        EXPECT_TRUE(describe(outcome.error).startsWith(QLatin1String(c.error)))
            << describe(outcome.error).toStdString();
    }
}

TEST_F(RawClientTest, ListAllSessionsFailsWithTheFirstFailureAndCancelsTheRest)
{
    BackendReply slow = BackendReply::json(page({ row("b", "cron", "2024-01-01T00:00:00Z") }));
    // Twice the 10 seconds allowed below, so a call that waits for either slow answer fails the
    // clock check. The 503 has no delay and must end the call by itself.
    slow.delayMs = 20'000;
    routeByQuery(backend(),
        {
            { kQueryA, BackendReply::json("down", 503) },
            { kQueryB, slow },
            { kQueryC, slow },
        });
    QElapsedTimer clock;
    clock.start();
    auto outcome = awaitResult(client(tokens(QStringLiteral("t"))).listAllSessions(200, 50, 200));
    EXPECT_EQ(describe(outcome.error), QStringLiteral("HTTP 503 down"));
    EXPECT_LT(clock.elapsed(), 10'000);

    // B fails while A succeeded: B's failure, even though C is fine.
    backend().reset();
    // A's page is valid but has no rows, so it counts as a success and the error has to come from
    // B.
    routeByQuery(backend(),
        {
            { kQueryA, BackendReply::json(page({})) },
            { kQueryB, BackendReply::json("bad", 500) },
            { kQueryC, BackendReply::json(page({ row("c", "topic", "2024-01-01T00:00:00Z") })) },
        });
    outcome = awaitResult(client(tokens(QStringLiteral("t"))).listAllSessions(200, 50, 200));
    EXPECT_EQ(describe(outcome.error), QStringLiteral("HTTP 500 bad"));
}

TEST_F(RawClientTest, ListAllSessionsEndsAtOnceWhenItsCallerCancels)
{
    BackendReply slow = BackendReply::json(page({ row("a", "topic", "2024-01-01T00:00:00Z") }));
    slow.delayMs = 20'000;
    routeByQuery(backend(), { { kQueryA, slow }, { kQueryB, slow }, { kQueryC, slow } });
    CancelToken cancel;
    // The timer needs a running event loop, so it fires while the call is being awaited. The
    // lambda holds a copy of the token, and cancelling that copy must reach the one given to
    // listAllSessions: copies share their state.
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto outcome
        = awaitResult(client(tokens(QStringLiteral("t"))).listAllSessions(200, 50, 200, cancel));
    // The caller's own cancel has to be recognisable by type, not come back as an HTTP failure.
    EXPECT_TRUE(outcome.errorAs<CancelledError>().has_value())
        << describe(outcome.error).toStdString();
    // None of the three slow answers was waited out.
    EXPECT_LT(clock.elapsed(), 10'000);
}

TEST_F(RawClientTest, SessionsPageQueryAndCursor)
{
    // has_more is the string "true" here, not a boolean, and is expected to read as false without
    // failing the page.
    backend().route(
        "GET", kSessions, BackendReply::json(R"({"sessions":[],"cursor":"","has_more":"true"})"));
    const auto api = client(tokens(QStringLiteral("t")));
    // Empty lists and an empty cursor add no parameter at all, which leaves just "limit=10" in the
    // first recorded query.
    auto outcome = awaitResult(api.getSessionsPage({}, {}, 10, QString()));
    ASSERT_FALSE(outcome.failed());
    EXPECT_EQ(outcome.value->cursor, QString());
    EXPECT_FALSE(outcome.value->hasMore);
    outcome = awaitResult(
        api.getSessionsPage({ QStringLiteral("a b") }, {}, 10, QStringLiteral("c+1")));
    EXPECT_EQ(backend().requests()[0].query, "limit=10");
    // The plus sign must be sent as %2B, since a server that decodes queries as form data would
    // read a bare "+" as a space and look up another cursor.
    EXPECT_EQ(backend().requests()[1].query, "limit=10&type=a%20b&cursor=c%2B1");
    EXPECT_EQ(backend().requests()[1].header("Accept"), "application/json");
}

TEST_F(RawClientTest, MessagesPageWithUnreadableRows)
{
    // The slash in the id "s/1" is escaped so that it stays within one path segment; the route is
    // registered in that escaped form.
    backend().route("GET", "/api/agent/sessions/s%2F1/messages",
        BackendReply::fixture(QStringLiteral("messages-page.json")));
    auto api = client(tokens(QStringLiteral("t")));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // A frozen clock makes the times of rows 3 and 4 exact: both are expected to carry the
    // client's current time.
    api.setClock([now] { return now; });
    const auto outcome
        = awaitResult(api.getMessagesPage(QStringLiteral("s/1"), 50, QStringLiteral("c 1")));
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    EXPECT_EQ(
        backend().requests()[0].target, "/api/agent/sessions/s%2F1/messages?limit=50&cursor=c%201");

    const ChatMessagesPage& result = *outcome.value;
    EXPECT_EQ(result.cursor, QStringLiteral("next-1"));
    EXPECT_TRUE(result.hasMore);
    // Unreadable rows keep their place as placeholders instead of being dropped, so the page still
    // counts five. The assertion also guards the indexing below.
    ASSERT_EQ(result.messages.size(), 5);
    const RawChatMessage& first = result.messages[0];
    EXPECT_EQ(first.content, QStringLiteral("hello"));
    EXPECT_EQ(first.createdAt,
        QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00.250Z"), Qt::ISODateWithMs));
    // Metadata is a map of texts, so structured and numeric values are compared as strings too.
    EXPECT_EQ(first.metadata.value(QStringLiteral("nested")), QStringLiteral(R"({"a":true})"));
    EXPECT_EQ(first.metadata.value(QStringLiteral("n")), QStringLiteral("2"));
    EXPECT_EQ(first.tags.size(), 1);
    EXPECT_EQ(first.requestID, QStringLiteral("req-1"));
    const RawChatMessage& second = result.messages[1];
    EXPECT_EQ(second.createdAt,
        QDateTime::fromString(QStringLiteral("2024-05-01T10:00:05Z"), Qt::ISODate));
    EXPECT_EQ(second.traceID, QStringLiteral("tr"));
    EXPECT_EQ(second.assistantTurnID, QStringLiteral("turn-1"));
    ASSERT_TRUE(second.contentBlocks);
    EXPECT_EQ(second.contentBlocks->size(), 1);

    // The row's position is part of the id, giving "unsupported_p2_" and "unsupported_p3_". Only
    // this prefix is checked, as the rest is derived from the row.
    for (const int index : { 2, 3 }) {
        const RawChatMessage& placeholder = result.messages[index];
        EXPECT_TRUE(placeholder.id.startsWith(QStringLiteral("unsupported_p%1_").arg(index)))
            << placeholder.id.toStdString();
        EXPECT_EQ(placeholder.role, QStringLiteral("system"));
        EXPECT_EQ(placeholder.content, QStringLiteral("[unsupported message format]"));
        EXPECT_EQ(placeholder.metadata.value(QStringLiteral("unsupported_reason")),
            QStringLiteral("missing_required_field(id_or_role)"));
    }
    EXPECT_EQ(result.messages[2].sessionID, QStringLiteral("s1"));
    EXPECT_EQ(result.messages[3].createdAt, now);
    const RawChatMessage& odd = result.messages[4];
    EXPECT_EQ(odd.content, QStringLiteral("[unsupported message format]"));
    EXPECT_EQ(odd.createdAt, now);
    EXPECT_TRUE(odd.tags.isEmpty());

    // Equal id and role texts give equal placeholder ids within a run.
    const QJsonObject noRole { { QStringLiteral("id"), QStringLiteral("x") } };
    // The position separates rows that are broken in the same way, so two of them on one page do
    // not share an id.
    EXPECT_EQ(placeholderRowID(noRole, 1), placeholderRowID(noRole, 1));
    EXPECT_NE(placeholderRowID(noRole, 1), placeholderRowID(noRole, 2));
}

TEST_F(RawClientTest, MessagesPageBodies)
{
    const auto api = client(tokens(QStringLiteral("t")));
    // Not a page: the load fails, so the messages shown stay.
    for (const QByteArray& body :
        { QByteArray("not json"), QByteArray("[]"), QByteArray(R"({"cursor":null})"),
            QByteArray(R"({"messages":[{"id":"a","role":"user","content":"x"},1]})"),
            QByteArray(R"({"messages":[null]})") }) {
        SCOPED_TRACE(body.toStdString());
        backend().route("GET", "/api/agent/sessions/s/messages", BackendReply::json(body));
        const auto failed = awaitResult(api.getMessagesPage(QStringLiteral("s"), 10, QString()));
        // A row that is an object but lacks fields becomes a placeholder, whereas a row that is no
        // object at all, such as 1 or null, fails the whole page even next to a good row.
        EXPECT_TRUE(describe(failed.error).startsWith(QLatin1String("The messages page")))
            << describe(failed.error).toStdString();
    }
    EXPECT_EQ(backend().requests().last().query, "limit=10");
    backend().route(
        "GET", "/api/agent/sessions/s/messages", BackendReply::json(R"({"messages":[]})"));
    const auto empty = awaitResult(api.getMessagesPage(QStringLiteral("s"), 10, QString()));
    ASSERT_FALSE(empty.failed()) << describe(empty.error).toStdString();
    // Missing cursor and has_more are no error: the result equals a default-constructed page.
    EXPECT_EQ(*empty.value, ChatMessagesPage {});

    // A session id of "." or ".." never reaches the network.
    backend().reset();
    // Percent-encoding leaves dots as they are, and a ".." segment would be resolved away:
    // "/api/agent/sessions/../messages" means "/api/agent/messages", a different endpoint.
    for (const char* id : { ".", ".." })
        EXPECT_TRUE(
            awaitResult(api.getMessagesPage(QString::fromLatin1(id), 10, std::nullopt)).failed());
    // This holds only because of the reset above, which dropped the requests of the earlier cases.
    EXPECT_TRUE(backend().requests().isEmpty());
}

TEST_F(RawClientTest, AMessagesPageKeepsTheRowsAskedFor)
{
    // 30,000 messages where 50 were asked for: the page holds the first 50 of them, in order.
    QByteArray rows;
    for (int i = 0; i < 30000; ++i) {
        rows += (i ? "," : "") + QByteArray(R"({"id":"m)") + QByteArray::number(i)
            + R"(","role":"user","content":"message )" + QByteArray::number(i)
            + R"(","created_at":"2026-02-02T08:00:00Z"})";
    }
    backend().route("GET", "/api/agent/sessions/s/messages",
        uncompressedAnswer("{\"messages\":[" + rows + "],\"cursor\":\"c\",\"has_more\":true}"));
    const auto outcome = awaitResult(
        client(tokens(QStringLiteral("t"))).getMessagesPage(QStringLiteral("s"), 50, std::nullopt));
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    // The limit is enforced on the client's side as well, whatever number of rows the server
    // sends.
    ASSERT_EQ(outcome.value->messages.size(), 50);
    EXPECT_EQ(outcome.value->messages.first().id, "m0");
    EXPECT_EQ(outcome.value->messages.last().id, "m49");
    // Cursor and has_more stand behind all 30,000 rows in the body, so the reader has to get past
    // the rows it drops to find them.
    EXPECT_EQ(outcome.value->cursor, "c");
    EXPECT_TRUE(outcome.value->hasMore);
}

TEST_F(RawClientTest, SendMessageMultimodal)
{
    backend().route("POST", "/api/agent/message",
        BackendReply::json(
            R"({"message":"Reply","model_used":"m","total_tokens":12,"trace_id":"t"})"));
    const auto api = client(tokens(QStringLiteral("t")));
    // With no text and one image part, the message is sent as "[image]". The empty request id
    // leaves request_id out of the body.
    auto outcome = awaitResult(api.sendMessageMultimodal(QString(),
        { MultimodalPart::imageURLPart(QStringLiteral("data:image/png;base64,AA==")) }, true,
        QString()));
    ASSERT_FALSE(outcome.failed()) << describe(outcome.error).toStdString();
    EXPECT_EQ(outcome.value->message, QStringLiteral("Reply"));
    EXPECT_EQ(outcome.value->totalTokens, 12);
    const RecordedRequest sent = backend().requests()[0];
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    // Both sides are compared as parsed objects, so key order and white space do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(sent.body).object(),
        QJsonDocument::fromJson(R"({"message":"[image]","debug_context":true,
                 "parts":[{"type":"image_url","image_url":{"url":"data:image/png;base64,AA=="}}]})")
            .object());

    // An empty object is a valid reply, so no field of the answer is required.
    backend().route("POST", "/api/agent/message", BackendReply::json("{}"));
    outcome = awaitResult(
        api.sendMessageMultimodal(QStringLiteral("hi"), {}, false, QStringLiteral("r")));
    ASSERT_FALSE(outcome.failed());
    // An empty part list leaves out "parts", while debug_context is sent even when it is false.
    EXPECT_EQ(QJsonDocument::fromJson(backend().requests().last().body).object(),
        QJsonDocument::fromJson(R"({"message":"hi","debug_context":false,"request_id":"r"})")
            .object());

    // A field of the wrong type fails the send: "many" is not quietly read as 0 tokens.
    for (const QByteArray& body :
        { QByteArray("[]"), QByteArray(R"({"total_tokens":"many"})"), QByteArray("oops") }) {
        backend().route("POST", "/api/agent/message", BackendReply::json(body));
        EXPECT_TRUE(
            awaitResult(api.sendMessageMultimodal(QStringLiteral("hi"), {}, false, {})).failed())
            << body.constData();
    }
}
