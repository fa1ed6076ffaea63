/*
 * Checks the raw JSON client against a local HTTP backend: the bytes it sends, how answers become
 * values or errors, and how its writes are ordered with those of the generated client. Most tests
 * register routes, run a call to its end with awaitResult, and compare the outcome and the
 * recorded requests with what is expected. The URL tests mostly call makeURL directly and need no
 * traffic. A scripted token source supplies the current and the refreshed token and counts how
 * often it is asked. Loops that count requests reset the backend first, because requests add up
 * across calls.
 */
#include "RawClientFixture.h"

#include "support/EventLoopTurns.h"

#include "API/AgentAPI.h"
#include "API/Generated/ClientError.h"
#include "API/Generated/Operations/CountSessionsApiAgentSessionsCountGet.h"
#include "API/Generated/Operations/ToggleSkillApiAgentSkillsSkillNameTogglePatch.h"
#include "API/HttpExchange.h"
#include "API/VorixAPIClientFactory.h"
#include "API/VorixAPIError.h"

#include "Support/CancelToken.h"
#include "Support/PathSegment.h"
#include "Support/VorixError.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

using namespace Vorix;
using namespace VorixTest;

namespace {

// The tests compare this text exactly, so changing how describe words an HTTP error breaks
// expectations and not just failure messages.
QString errorText(const std::exception_ptr& error) { return describe(error); }

// One resource's change through either client: a skill switched on or off.
const QByteArray toggled = "/api/agent/skills/s/toggle";

// The parameters are taken by value because a coroutine may resume after the caller's temporaries
// are gone; its frame keeps these copies. The result is a dummy: failure arrives as an exception,
// and sharing a return type with toggleThroughRaw lets one conditional expression choose between
// the two.
QCoro::Task<int> toggleThroughGenerated(VorixAPI::Client client, bool enabled, CancelToken cancel)
{
    namespace Toggle = VorixAPI::Operations::ToggleSkillApiAgentSkillsSkillNameTogglePatch;
    Toggle::Input input;
    input.path.skillName = QStringLiteral("s");
    input.body.json.enabled = enabled;
    // The client carrying the token is a local of the coroutine, so it lives until the awaited
    // call has ended.
    VorixAPI::Client cancellable = client.withCancelToken(std::move(cancel));
    QCoro::Task<Toggle::Output> call
        = cancellable.toggleSkillApiAgentSkillsSkillNameTogglePatch(std::move(input));
    co_await std::move(call);
    co_return 0;
}

// Drops the decoded count and returns an empty object, so that its type matches getJSON, the other
// choice in the ordering test. Callers only need to know that the request was answered.
QCoro::Task<QJsonObject> countThroughGenerated(VorixAPI::Client client)
{
    namespace Count = VorixAPI::Operations::CountSessionsApiAgentSessionsCountGet;
    QCoro::Task<Count::Output> call = client.countSessionsApiAgentSessionsCountGet(Count::Input());
    co_await std::move(call);
    co_return QJsonObject();
}

// Sends the same change as toggleThroughGenerated, to the same path and with the same JSON field.
// The ordering test relies on this, since both clients must be writing to one resource.
QCoro::Task<int> toggleThroughRaw(VorixURLSessionAPI client, bool enabled, CancelToken cancel)
{
    QJsonObject body;
    body.insert(QStringLiteral("enabled"), enabled);
    QCoro::Task<QJsonObject> call = client.patchJSON(
        QString::fromLatin1(toggled), std::move(body), QueryItems(), std::move(cancel));
    co_await std::move(call);
    co_return 0;
}

// Whether a call ended given up, as either client says it.
bool isCancellation(const std::exception_ptr& error)
{
    // An exception_ptr can only be examined by throwing it again. The raw client throws
    // CancelledError itself, while the generated one wraps the cause in a ClientError that has to
    // be asked. The pointer must not be null, so callers first check that the call failed.
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (const OpenAPI::ClientError& client) {
        return client.isCancellation();
    } catch (...) {
    }
    return false;
}

} // namespace

TEST_F(RawClientTest, EachVerbSendsItsRequestLineHeadersAndBody)
{
    const QJsonObject body { { QStringLiteral("name"), QStringLiteral("a b") },
        { QStringLiteral("n"), 2 } };
    // QJsonObject keeps its keys sorted, so "n" comes before "name" although the body above lists
    // them the other way round.
    const QByteArray compact = R"({"n":2,"name":"a b"})";

    const auto api = client(tokens(QStringLiteral("tok-1")));
    struct Call
    {
        // One call to try. The request is stored as a function so that nothing is sent until the
        // loop has reset the backend and registered the matching route.
        QByteArray method;
        std::function<QCoro::Task<QJsonObject>()> run;
        bool hasBody;
    };
    // DELETE appears twice: deleteJSON sends no body, while sendJSON can attach one to the same
    // verb.
    const QList<Call> calls {
        { "GET", [&] { return api.getJSON(QStringLiteral("/api/thing")); }, false },
        { "POST", [&] { return api.postJSON(QStringLiteral("/api/thing"), body); }, true },
        { "PUT", [&] { return api.putJSON(QStringLiteral("/api/thing"), body); }, true },
        { "PATCH", [&] { return api.patchJSON(QStringLiteral("/api/thing"), body); }, true },
        { "DELETE", [&] { return api.deleteJSON(QStringLiteral("/api/thing")); }, false },
        { "DELETE", [&] { return api.sendJSON("DELETE", QStringLiteral("/api/thing"), body); },
            true },
    };
    for (const Call& call : calls) {
        backend().reset();
        backend().route(call.method, "/api/thing", BackendReply::json(R"({"ok":true})"));
        const auto outcome = awaitResult(call.run());
        ASSERT_FALSE(outcome.failed())
            << call.method.constData() << errorText(outcome.error).toStdString();
        EXPECT_EQ(outcome.value->value(QStringLiteral("ok")).toBool(), true);
        const auto sent = backend().requests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].method, call.method);
        EXPECT_EQ(sent[0].target, "/api/thing");
        // Expected for the calls without a body too: the JSON helpers label every request. Only
        // the plain send at the end of this file leaves the header out.
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json") << call.method.constData();
        EXPECT_EQ(sent[0].header("Accept"), "application/json");
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(sent[0].body, call.hasBody ? compact : QByteArray()) << call.method.constData();
    }
}

TEST_F(RawClientTest, NoOrEmptyTokenSendsNoAuthorization)
{
    backend().route("GET", "/x", BackendReply::json("{}"));
    // A missing token and a present but empty one have to behave alike.
    for (const std::optional<QString>& token :
        { std::optional<QString>(), std::optional<QString>(QString()) }) {
        backend().reset();
        backend().route("GET", "/x", BackendReply::json("{}"));
        auto script = tokens(token);
        const auto outcome = awaitResult(client(script).getJSON(QStringLiteral("/x")));
        ASSERT_FALSE(outcome.failed());
        ASSERT_EQ(backend().requests().size(), 1);
        EXPECT_FALSE(backend().requests()[0].header("Authorization").has_value());
        // The source is asked once for the call even when it has nothing to give.
        EXPECT_EQ(script->currentCalls, 1);
    }
    // The fixed-token client without a token: no header, and a 401 is not retried.
    backend().reset();
    backend().route("GET", "/x", BackendReply::json("nope", 401));
    const auto outcome
        = awaitResult(VorixURLSessionAPI(backend().baseUrl()).getJSON(QStringLiteral("/x")));
    EXPECT_EQ(errorText(outcome.error), QStringLiteral("HTTP 401 nope"));
    ASSERT_EQ(backend().requests().size(), 1);
    EXPECT_FALSE(backend().requests()[0].header("Authorization").has_value());
}

TEST_F(RawClientTest, UnauthorizedRefreshesOnceAndRetriesOnce)
{
    // Any bearer but "fresh" is refused, so the first try with "stale" gets a 401 and only the try
    // after the refresh can succeed.
    backend().requireBearer("PATCH", "/api/s", "fresh", BackendReply::json(R"({"done":1})"));
    auto script = tokens(QStringLiteral("stale"), QStringLiteral("fresh"));
    const QJsonObject body { { QStringLiteral("title"), QStringLiteral("t") } };
    const auto outcome = awaitResult(client(script).patchJSON(QStringLiteral("/api/s?x=1"), body));
    ASSERT_FALSE(outcome.failed()) << errorText(outcome.error).toStdString();
    EXPECT_EQ(outcome.value->value(QStringLiteral("done")).toInt(), 1);
    EXPECT_EQ(script->refreshCalls, 1);
    const auto sent = backend().requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer stale");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer fresh");
    // Apart from the token, the retry has to repeat the first request in full. A lost query or
    // body would turn the second PATCH into a different change.
    for (const RecordedRequest& request : sent) {
        EXPECT_EQ(request.method, "PATCH");
        EXPECT_EQ(request.target, "/api/s?x=1");
        EXPECT_EQ(request.body, R"({"title":"t"})");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Accept"), "application/json");
    }
}

TEST_F(RawClientTest, UnauthorizedWithoutNewTokenOrTwiceFailsWithTheLastAnswer)
{
    // No new token: the first 401 is the answer, after one refresh and no second request.
    backend().route("GET", "/a", BackendReply::json("first", 401));
    // An empty refreshed token counts as no new token, so it must not lead to a second request
    // either.
    for (const std::optional<QString>& fresh :
        { std::optional<QString>(), std::optional<QString>(QString()) }) {
        backend().reset();
        backend().route("GET", "/a", BackendReply::json("first", 401));
        auto script = tokens(QStringLiteral("stale"), fresh);
        const auto outcome = awaitResult(client(script).getJSON(QStringLiteral("/a")));
        EXPECT_EQ(errorText(outcome.error), QStringLiteral("HTTP 401 first"));
        EXPECT_EQ(script->refreshCalls, 1);
        EXPECT_EQ(backend().requests().size(), 1);
    }

    // A new token that is refused too: the second answer is the error; one refresh only.
    backend().reset();
    int calls = 0;
    // The counter gives the two refusals different bodies, which shows whose answer ends up in the
    // error: the first call answers "first", later ones "second".
    backend().route("GET", "/a", [&calls](const RecordedRequest&) {
        return BackendReply::json(++calls == 1 ? "first" : "second", 401);
    });
    auto script = tokens(QStringLiteral("stale"), QStringLiteral("fresh"));
    const auto outcome = awaitResult(client(script).getJSON(QStringLiteral("/a")));
    const auto error = outcome.errorAs<VorixAPIError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), VorixAPIError::Kind::unexpectedAuthResponse);
    EXPECT_EQ(error->text(), QStringLiteral("HTTP 401 second"));
    EXPECT_EQ(script->refreshCalls, 1);
    EXPECT_EQ(backend().requests().size(), 2);
}

TEST_F(RawClientTest, StatusesAndErrorTexts)
{
    // Statuses and the error text each one gives. 299 passes and 300 fails, so success ends with
    // the 2xx range. The text is the status, a space and the body as it came, line breaks
    // included; an empty body therefore leaves "HTTP 422 " with its trailing space. A body that is
    // not valid UTF-8 is left out whole, even the readable "oops", and 5000 characters are kept
    // without shortening.
    const struct
    {
        int status;
        QByteArray body;
        bool passes;
        QString text;
    } cases[] = {
        { 200, "{}", true, {} },
        { 299, "{}", true, {} },
        { 300, "multiple", false, QStringLiteral("HTTP 300 multiple") },
        { 404, R"({"detail":"Not Found"})", false,
            QStringLiteral(R"(HTTP 404 {"detail":"Not Found"})") },
        { 400, "bad\nrequest", false, QStringLiteral("HTTP 400 bad\nrequest") },
        { 422, "", false, QStringLiteral("HTTP 422 ") },
        { 500, QByteArray("\xff\xfe oops", 7), false, QStringLiteral("HTTP 500 ") },
        { 503, QByteArray(5000, 'x'), false, QStringLiteral("HTTP 503 ") + QString(5000, u'x') },
    };
    const auto api = client(tokens(QStringLiteral("t")));
    for (const auto& testCase : cases) {
        backend().reset();
        backend().route("GET", "/s", BackendReply::json(testCase.body, testCase.status));
        const auto outcome = awaitResult(api.getJSON(QStringLiteral("/s")));
        EXPECT_EQ(!outcome.failed(), testCase.passes) << testCase.status;
        if (!testCase.passes) {
            EXPECT_EQ(errorText(outcome.error), testCase.text) << testCase.status;
        }
    }
}

TEST_F(RawClientTest, TolerantBodies)
{
    const auto api = client(tokens(QStringLiteral("t")));
    // An empty 204 gives an empty object and an empty list.
    backend().route("GET", "/empty", BackendReply::json("", 204));
    backend().route("DELETE", "/empty", BackendReply::json("", 204));
    EXPECT_TRUE(awaitResult(api.getJSON(QStringLiteral("/empty"))).value->isEmpty());
    EXPECT_TRUE(awaitResult(api.deleteJSON(QStringLiteral("/empty"))).value->isEmpty());
    EXPECT_TRUE(awaitResult(api.getJSONArray(QStringLiteral("/empty"))).value->isEmpty());

    // getJSON promises an object. A list, a bare number or text that is not JSON gives an empty
    // object instead of an error, as long as the status is a success.
    backend().route("GET", "/array", BackendReply::json(R"([{"id":1}])"));
    EXPECT_TRUE(awaitResult(api.getJSON(QStringLiteral("/array"))).value->isEmpty());
    backend().route("GET", "/text", BackendReply::json("not json"));
    EXPECT_TRUE(awaitResult(api.getJSON(QStringLiteral("/text"))).value->isEmpty());
    backend().route("GET", "/scalar", BackendReply::json("3"));
    EXPECT_TRUE(awaitResult(api.getJSON(QStringLiteral("/scalar"))).value->isEmpty());

    // Bodies and the number of entries getJSONArray finds in them. A top-level list is taken as it
    // is, but a single element that is not an object empties the result: [{"id":1},2] gives 0, not
    // 1. In an object the list is looked up under known keys, with "items" ahead of "entries", so
    // one item beside two entries gives 1. An "items" that is null still ends the search, and an
    // unknown key such as "other" gives nothing.
    const struct
    {
        QByteArray body;
        int count;
    } arrays[] = {
        { R"([{"id":1},{"id":2}])", 2 },
        { R"([{"id":1},2])", 0 },
        { R"({"items":null,"entries":[{}]})", 0 },
        { R"({"presets":[{"id":1}]})", 1 },
        { R"({"models":[]})", 0 },
        { R"({"entries":[{"a":1},{"b":2},{}]})", 3 },
        { R"({"other":[{"id":1}]})", 0 },
        { R"({"items":[{"id":1}],"entries":[{},{}]})", 1 },
    };
    for (const auto& testCase : arrays) {
        // Registering the same route again replaces the earlier answer, so this loop needs no
        // reset.
        backend().route("GET", "/list", BackendReply::json(testCase.body));
        const auto outcome = awaitResult(api.getJSONArray(QStringLiteral("/list")));
        ASSERT_FALSE(outcome.failed());
        EXPECT_EQ(outcome.value->size(), testCase.count) << testCase.body.constData();
    }
}

TEST_F(RawClientTest, QueryEncoding)
{
    // Nothing has to listen on this port, since makeURL only builds the address.
    const VorixURLSessionAPI api(QUrl(QStringLiteral("http://127.0.0.1:9/base")));
    // Paths, query items and the encoded target expected. In a query "+", "&", "=", "#", "%",
    // spaces and non-ASCII text are escaped inside names and values, while "/", "?", ":", "@" and
    // "," stay readable. The plus sign matters because many servers read a bare one as a space. An
    // item with no value gives "flag" alone, and an empty value gives "k=". Segments already
    // encoded by PathSegment must not be encoded again: "a/b?c#d%" stays a%2Fb%3Fc%23d%25 and
    // never becomes %252F.
    const struct
    {
        QString path;
        QueryItems items;
        QByteArray expected;
    } cases[] = {
        { QStringLiteral("/api/heartbeat/tasks?pulses=20"), {},
            "/base/api/heartbeat/tasks?pulses=20" },
        { QStringLiteral("/api/heartbeat/tasks?pulses=20"),
            { { QStringLiteral("a"), QStringLiteral("b") } },
            "/base/api/heartbeat/tasks?pulses=20&a=b" },
        { QStringLiteral("/q?q=a+b"), {}, "/base/q?q=a%2Bb" },
        { QStringLiteral("/q"), { { QStringLiteral("v"), QStringLiteral("x&y=z") } },
            "/base/q?v=x%26y%3Dz" },
        { QStringLiteral("/q"), { { QStringLiteral("v"), QStringLiteral("a b") } },
            "/base/q?v=a%20b" },
        { QStringLiteral("/q"), { { QStringLiteral("v"), QStringLiteral("a/b?c") } },
            "/base/q?v=a/b?c" },
        { QStringLiteral("/q"), { { QStringLiteral("v"), QStringLiteral("#%") } },
            "/base/q?v=%23%25" },
        { QStringLiteral("/q"), { { QStringLiteral("type"), QStringLiteral("main,topic") } },
            "/base/q?type=main,topic" },
        { QStringLiteral("/q"), { { QStringLiteral("v"), QStringLiteral("é日") } },
            "/base/q?v=%C3%A9%E6%97%A5" },
        { QStringLiteral("/q"),
            { { QStringLiteral("flag"), std::nullopt }, { QStringLiteral("k"), QString() } },
            "/base/q?flag&k=" },
        { QStringLiteral("/q"), { { QStringLiteral("a+b"), QStringLiteral("!$'()*;:@~") } },
            "/base/q?a%2Bb=!$'()*;:@~" },
        { QStringLiteral("/q?x=%2F%20y"), {}, "/base/q?x=/%20y" },
        { QStringLiteral("/trailing/"), {}, "/base/trailing/" },
        { QStringLiteral("/sp ace/é"), {}, "/base/sp%20ace/%C3%A9" },
        { QStringLiteral("/s/")
                + QString::fromLatin1(PathSegment::encode(QStringLiteral("a/b?c#d%")))
                + QStringLiteral("/m"),
            {}, "/base/s/a%2Fb%3Fc%23d%25/m" },
    };
    for (const auto& testCase : cases) {
        // The query written into the path is split off first and the separate items follow it, so
        // "?pulses=20" with a=b gives pulses=20&a=b in that order.
        auto [path, own] = VorixURLSessionAPI::splitPathAndQuery(testCase.path);
        own.append(testCase.items);
        const QUrl url = api.makeURL(path, own);
        // Compares the encoded form, because QUrl's default text form decodes some escapes and
        // would hide differences. Scheme and host are cut off, which leaves what goes into the
        // request line.
        EXPECT_EQ(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), testCase.expected)
            << testCase.path.toStdString();
    }

    // What goes over the wire is exactly that.
    backend().route("GET", "/q", BackendReply::json("{}"));
    const auto outcome
        = awaitResult(client(tokens(std::nullopt))
                          .getJSON(QStringLiteral("/q?q=a+b"),
                              { { QStringLiteral("v"), QStringLiteral("x&y=z /?") } }));
    ASSERT_FALSE(outcome.failed());
    ASSERT_EQ(backend().requests().size(), 1);
    EXPECT_EQ(backend().requests()[0].target, "/q?q=a%2Bb&v=x%26y%3Dz%20/?");
}

TEST_F(RawClientTest, BaseURLJoinAndInvalidURLs)
{
    // Trailing slashes on the base are dropped, however many there are, and a path without a
    // leading slash gets one. All the combinations give the same address with single slashes.
    for (const char* base :
        { "http://h.test/base", "http://h.test/base/", "http://h.test/base//" }) {
        const VorixURLSessionAPI api { QUrl(QString::fromLatin1(base)) };
        EXPECT_EQ(api.makeURL(QStringLiteral("/api/x")).toString(),
            QStringLiteral("http://h.test/base/api/x"))
            << base;
        EXPECT_EQ(api.makeURL(QStringLiteral("api/x")).toString(),
            QStringLiteral("http://h.test/base/api/x"))
            << base;
    }
    for (const char* base : { "http://h.test", "http://h.test/" }) {
        const VorixURLSessionAPI api { QUrl(QString::fromLatin1(base)) };
        EXPECT_EQ(api.makeURL(QStringLiteral("/api/x")).toString(),
            QStringLiteral("http://h.test/api/x"));
    }

    // Returns the text of the error makeURL throws. The marker at the end keeps an unexpected
    // success apart from the empty text that an empty base URL is expected to give.
    const auto invalidText = [](const VorixURLSessionAPI& api, const QString& path) -> QString {
        try {
            api.makeURL(path);
        } catch (const VorixAPIError& error) {
            EXPECT_EQ(error.kind(), VorixAPIError::Kind::invalidServerURL);
            return error.text();
        }
        return QStringLiteral("<no error>");
    };
    const VorixURLSessionAPI good { QUrl(QStringLiteral("http://h.test/b")) };
    // A fragment in the path is refused even though the base is valid. The error text names the
    // base URL and not the path, which is why the cases below expect the base as it was given.
    EXPECT_EQ(invalidText(good, QStringLiteral("/x#frag")), QStringLiteral("http://h.test/b"));
    EXPECT_EQ(invalidText(VorixURLSessionAPI(QUrl()), QStringLiteral("/x")), QString());
    EXPECT_EQ(invalidText(
                  VorixURLSessionAPI(QUrl(QStringLiteral("relative/path"))), QStringLiteral("/x")),
        QStringLiteral("relative/path"));

    // A verb with an unusable base URL fails before sending anything.
    const auto outcome = awaitResult(
        VorixURLSessionAPI(QUrl(QStringLiteral("nohost"))).getJSON(QStringLiteral("/x")));
    EXPECT_TRUE(outcome.errorAs<VorixAPIError>().has_value());
    EXPECT_TRUE(backend().requests().isEmpty());
}

TEST_F(RawClientTest, SlowAnswerIsCancelled)
{
    BackendReply slow = BackendReply::json("{}");
    // The answer would take 20 seconds and the check below allows 10, so passing shows that the
    // cancellation ended the call and not the answer.
    slow.delayMs = 20'000;
    backend().route("GET", "/slow", slow);
    CancelToken cancel;
    // Copies of a CancelToken share their state, so cancelling the captured copy reaches the one
    // given to the call. The same token, by then cancelled, is used again further down.
    QTimer::singleShot(100, [cancel] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto outcome = awaitResult(
        client(tokens(QStringLiteral("t"))).getJSON(QStringLiteral("/slow"), {}, cancel));
    EXPECT_TRUE(outcome.errorAs<CancelledError>().has_value())
        << errorText(outcome.error).toStdString();
    EXPECT_FALSE(shouldSurfaceError(*outcome.errorAs<CancelledError>()));
    EXPECT_LT(clock.elapsed(), 10'000);

    // Already cancelled: nothing is sent.
    backend().reset();
    const auto early = awaitResult(
        client(tokens(QStringLiteral("t"))).getJSON(QStringLiteral("/slow"), {}, cancel));
    EXPECT_TRUE(early.errorAs<CancelledError>().has_value());
    EXPECT_TRUE(backend().requests().isEmpty());
}

TEST_F(RawClientTest, WritesToOneResourceFromEitherClientGoOutInOrderAndOneGivenUpKeepsItsPlace)
{
    // Three changes to one resource, each sent by the raw or the generated client (every mix);
    // the second is given up while it waits behind the first, whose answer the backend holds.
    // Sent before the first is answered, the third could be applied before it, whose older value
    // would win.
    const auto raw = client(tokens(QStringLiteral("t")));
    const VorixAPI::Client generated
        = VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("t"));
    const QByteArray path = toggled;
    const auto change = [&](bool viaGenerated, bool enabled, const CancelToken& cancel) {
        return viaGenerated ? toggleThroughGenerated(generated, enabled, cancel)
                            : toggleThroughRaw(raw, enabled, cancel);
    };
    // Each bit of the counter picks the client for one change, so 0 to 7 covers every mix. For
    // example 5, binary 101, sends the first and third through the generated client and the second
    // through the raw one.
    for (int senders = 0; senders < 8; ++senders) {
        const bool firstGenerated = senders & 1;
        const bool secondGenerated = senders & 2;
        const bool thirdGenerated = senders & 4;
        SCOPED_TRACE(senders);
        backend().reset();
        backend().route("PATCH", path, BackendReply::json(R"({"name":"s"})"));
        backend().route("GET", "/api/r/after", BackendReply::json("{}"));
        backend().route("GET", "/api/agent/sessions/count", BackendReply::json(R"({"count":0})"));
        backend().hold("PATCH", path, 1);
        auto first = change(firstGenerated, true, {});
        // The first change must have reached the backend before the others start, or there would
        // be nothing for them to wait behind.
        ASSERT_TRUE(QTest::qWaitFor([&] { return backend().held("PATCH", path) == 1; }));
        const CancelToken giveUp;
        auto second = change(secondGenerated, false, giveUp);
        auto third = change(thirdGenerated, false, {});
        // Lets the second and third calls run up to the point where they wait, so that the second
        // is given up while queued and not before it has begun.
        ASSERT_TRUE(runPostedWork());
        giveUp.cancel();
        // The first answer is still held here, so a waiting call has to end on its cancellation at
        // once and not only when its turn comes.
        const auto givenUp = awaitResult(std::move(second));
        ASSERT_TRUE(givenUp.failed());
        EXPECT_TRUE(isCancellation(givenUp.error)) << errorText(givenUp.error).toStdString();
        // What the third's client would send on the second's end it has sent by the time a later
        // request of that client, asked for after it, is answered.
        ASSERT_TRUE(runPostedWork());
        // Both choices read a different resource, so they can be answered while the PATCH is held.
        // The request has to use the third change's own client, since the other one would say
        // nothing about what that client has already sent.
        const auto later = thirdGenerated
            ? awaitResult(countThroughGenerated(generated))
            : awaitResult(raw.getJSON(QStringLiteral("/api/r/after")));
        ASSERT_FALSE(later.failed());
        ASSERT_TRUE(runPostedWork());
        // Still only the first change: the place given up by the second must not let the third
        // overtake a write that has no answer yet.
        EXPECT_EQ(backend().requests(path).size(), 1);

        backend().release("PATCH", path);
        const auto firstEnded = awaitResult(std::move(first));
        EXPECT_FALSE(firstEnded.failed()) << errorText(firstEnded.error).toStdString();
        const auto thirdEnded = awaitResult(std::move(third));
        EXPECT_FALSE(thirdEnded.failed()) << errorText(thirdEnded.error).toStdString();
        // Each body is parsed and written out again in compact form, so a difference in spacing
        // between the two clients does not count as a difference in content.
        std::vector<std::string> bodies;
        for (const RecordedRequest& request : backend().requests(path))
            bodies.push_back(
                QJsonDocument::fromJson(request.body).toJson(QJsonDocument::Compact).toStdString());
        // Two bodies and not three: the abandoned change is never sent, and the third arrives
        // last, so its value is the one that stays.
        EXPECT_EQ(
            bodies, (std::vector<std::string> { R"({"enabled":true})", R"({"enabled":false})" }));
    }
}

TEST_F(RawClientTest, AMessageToTheAgentWaitsForNoReplyOfAnother)
{
    // The message endpoint names its conversation in the body: a message to one conversation goes
    // out while the reply in another is still coming.
    const QByteArray path = "/api/agent/message";
    backend().route("POST", path, BackendReply::json(R"({"response":"ok"})"));
    // Holds the answer to the first message, which stands for a long reply still under way.
    backend().hold("POST", path, 1);
    const AgentAPI agent(
        VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("t")));
    auto first = agent.sendMessage(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend().held("POST", path) == 1; }));
    auto second = agent.sendMessage(QStringLiteral("second"));
    // This has to come true before the release below. If messages were queued by path, as the
    // skill changes above are, the count would stay at 1 until the wait ran out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend().requests(path).size() == 2; }, 60000));
    // Must come before awaiting the first message, which cannot end while its answer is held.
    backend().release("POST", path);
    awaitResult(std::move(first));
    awaitResult(std::move(second));
}

TEST_F(RawClientTest, TransportFailuresPassThrough)
{
    // Port 1 on loopback: nothing listens there, and no other test can take it.
    const VorixURLSessionAPI api(QUrl(QStringLiteral("http://127.0.0.1:1")));
    const auto refused = awaitResult(api.getJSON(QStringLiteral("/x")));
    const auto error = refused.errorAs<NetworkError>();
    ASSERT_TRUE(error) << errorText(refused.error).toStdString();
    EXPECT_EQ(error->code(), NetworkError::Code::cannotConnectToHost);

    // A body cut off mid-way.
    BackendReply broken = BackendReply::eventStream({ { R"({"partial":)", 0 } });
    // The event stream reply is used for its chunked sending; relabelled as JSON, it looks like an
    // ordinary answer that breaks off.
    broken.contentType = "application/json";
    // The connection drops after the one chunk. This has to surface as a network error and not be
    // taken for a complete body that fails to parse, which getJSON would turn into an empty
    // object.
    broken.dropAfterChunks = true;
    backend().route("GET", "/broken", broken);
    const auto cut
        = awaitResult(client(tokens(QStringLiteral("t"))).getJSON(QStringLiteral("/broken")));
    EXPECT_TRUE(cut.errorAs<NetworkError>().has_value()) << errorText(cut.error).toStdString();
}

TEST_F(RawClientTest, RedirectToAnotherOriginDoesNotCarryTheToken)
{
    // A second backend listens on its own port, and a different port is enough to make it another
    // origin.
    TestBackend other;
    other.route("GET", "/landing", BackendReply::json(R"({"stolen":true})"));
    BackendReply redirect = BackendReply::json("");
    redirect.status = 302;
    redirect.headers = { { "Location", other.baseUrl().toEncoded() + "/landing" } };
    backend().route("GET", "/moved", redirect);

    const auto outcome
        = awaitResult(client(tokens(QStringLiteral("secret"))).getJSON(QStringLiteral("/moved")));
    // The call has to fail rather than return the other server's answer. The loop accepts either
    // no request there at all or one without the token.
    EXPECT_TRUE(outcome.failed());
    for (const RecordedRequest& request : other.requests())
        EXPECT_FALSE(request.header("Authorization").has_value());

    // Within the origin the redirect is followed with the token.
    backend().route("GET", "/moved-here", [](const RecordedRequest&) {
        BackendReply reply = BackendReply::json("");
        reply.status = 307;
        // A relative location is resolved against the address of the request, so it stays on the
        // same host and port.
        reply.headers = { { "Location", "/here" } };
        return reply;
    });
    backend().route("GET", "/here", BackendReply::json(R"({"here":true})"));
    const auto followed = awaitResult(
        client(tokens(QStringLiteral("secret"))).getJSON(QStringLiteral("/moved-here")));
    ASSERT_FALSE(followed.failed()) << errorText(followed.error).toStdString();
    EXPECT_TRUE(followed.value->value(QStringLiteral("here")).toBool());
    // QList::value gives a default request if none arrived, so a redirect that was not followed
    // shows up as a failed check and not as an index out of range.
    EXPECT_EQ(backend().requests("/here").value(0).header("Authorization"), "Bearer secret");
}

TEST_F(RawClientTest, BodilessPostSendsZeroLengthAndNoContentType)
{
    backend().route("POST", "/api/sessions/s1/archive", BackendReply::json(R"({"ok":true})"));
    const VorixURLSessionAPI api(backend().baseUrl());
    // The request is built by hand and passed to send, which adds no JSON headers of its own; that
    // is the difference from postJSON.
    const QNetworkRequest request(api.makeURL(QStringLiteral("/api/sessions/s1/archive")));
    const auto outcome = awaitResult(api.send(request, "POST"));
    ASSERT_FALSE(outcome.failed()) << errorText(outcome.error).toStdString();
    const auto sent = backend().requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, "POST");
    // The explicit zero tells the server that no body follows, so it does not wait for one or
    // refuse the POST for lacking a length.
    EXPECT_EQ(sent[0].header("Content-Length"), "0");
    EXPECT_FALSE(sent[0].header("Content-Type").has_value());
    EXPECT_TRUE(sent[0].body.isEmpty());
}
