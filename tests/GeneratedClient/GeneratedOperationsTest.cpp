/*
 * Drives the generated client against a scripted transport: a test sets an answer, awaits a call,
 * then looks at the decoded output and the recorded request. ClientFixture ties one client to one
 * transport, and failure() turns an expected throw into a value to inspect. Together the tests pin
 * down how paths, queries and bodies are written, which answers become typed results, undocumented
 * ones or errors, and how operation values compare and hash. The last test needs no transport,
 * since it only compares values.
 */
#include "Await.h"
#include "FakeTransport.h"

#include "API/Generated/Client.h"
#include "API/Generated/ClientError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Vorix;
using namespace Vorix::OpenAPI;
using GeneratedClientTest::await;
namespace Operations = VorixAPI::Operations;

namespace {

struct ClientFixture
{
    // Must stay above client: members are initialised in order, and the client's initialiser takes
    // this pointer.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    // The /base part does not appear in the request paths the tests expect, as the transport
    // receives the base URL as a separate argument.
    VorixAPI::Client client { QUrl(QStringLiteral("https://backend.test/base")), Configuration(),
        transport, {} };

    // Replaces the whole script, and the one answer repeats for later calls until the next
    // answer(). Requests recorded earlier are kept.
    void answer(FakeTransport::Answer answer) { transport->setAnswers({ std::move(answer) }); }
    // The latest request, so it has to be read after awaiting the call in question and before the
    // next one.
    const FakeTransport::Sent& sent() const { return transport->sent().last(); }
    // Only for requests that carry a body, because the optional is dereferenced without a check.
    QJsonValue sentJson() const { return QJsonDocument::fromJson(*sent().body).object(); }
};

// Awaits a call that is expected to throw and returns its ClientError. Any other exception passes
// through and fails the test. If nothing is thrown, the failure is recorded and an empty error is
// returned, so the caller's further checks still run.
template <typename Task> ClientError failure(Task task)
{
    try {
        await(std::move(task));
    } catch (const ClientError& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail";
    return ClientError({}, {}, {});
}

} // namespace

TEST(GeneratedOperations, CountSessionsWorkedExample)
{
    namespace Op = Operations::CountSessionsApiAgentSessionsCountGet;
    ClientFixture f;
    f.answer(FakeTransport::json(200, R"({"count": 7})"));
    const Op::Output output = await(f.client.countSessionsApiAgentSessionsCountGet(
        Operations::CountSessionsApiAgentSessionsCountGet::Input {}));
    EXPECT_EQ(output.ok().body.json.count, 7);
    EXPECT_EQ(f.sent().request.method, "GET");
    EXPECT_EQ(f.sent().request.path, "/api/agent/sessions/count");
    // Comparing the whole field list also shows that a GET without a body sends no Content-Type.
    EXPECT_EQ(f.sent().request.headerFields, HttpFields({ { "Accept", "application/json" } }));
    EXPECT_EQ(f.sent().operationId, QString::fromLatin1(Op::id));

    // 422 is a documented status of this operation, so its body is decoded too. The location list
    // mixes a string and a number, and both have to be accepted.
    f.answer(FakeTransport::json(
        422, R"({"detail": [{"loc": ["query", 1], "msg": "m", "type": "t"}]})"));
    const Op::Output invalid = await(f.client.countSessionsApiAgentSessionsCountGet(
        Operations::CountSessionsApiAgentSessionsCountGet::Input {}));
    ASSERT_TRUE(invalid.unprocessableContent().body.json.detail.has_value());
    EXPECT_EQ(invalid.unprocessableContent().body.json.detail->size(), 1);

    // The body alone would decode, so the content type must be what makes the call fail.
    f.answer(FakeTransport::json(200, R"({"count": 7})", "text/html"));
    EXPECT_EQ(failure(f.client.countSessionsApiAgentSessionsCountGet(
                          Operations::CountSessionsApiAgentSessionsCountGet::Input {}))
                  .causeDescription(),
        QStringLiteral("Unexpected content type, expected: application/json, received: "
                       "text/html"));

    // The required count member is missing, so decoding fails although status and content type are
    // right.
    f.answer(FakeTransport::json(200, R"({"total": 7})"));
    const ClientError decoding = failure(f.client.countSessionsApiAgentSessionsCountGet(
        Operations::CountSessionsApiAgentSessionsCountGet::Input {}));
    EXPECT_EQ(decoding.causeDescription(), QStringLiteral("Unknown"));
    // The cause gives no detail for a decoding error, so the operation id in the description is
    // what tells the reader which call failed.
    EXPECT_TRUE(decoding.description().contains(QString::fromLatin1(Op::id)));

    // For an undocumented status neither the content type nor the body is checked: the HTML that
    // made a 200 fail above is passed on here with its status and header fields.
    for (int status : { 401, 404, 500 }) {
        f.answer(FakeTransport::json(status, "<html>", "text/html"));
        const Op::Output other = await(f.client.countSessionsApiAgentSessionsCountGet(
            Operations::CountSessionsApiAgentSessionsCountGet::Input {}));
        const auto& undocumented = std::get<Op::Output::Undocumented>(other.value);
        EXPECT_EQ(undocumented.statusCode, status);
        EXPECT_EQ(undocumented.payload.headerFields.value("Content-Type"), "text/html");
        // Asking for a case the output does not hold throws, and the error names the case that was
        // asked for.
        try {
            other.ok();
            ADD_FAILURE() << "ok() did not throw";
        } catch (const UnexpectedResponseStatusError& error) {
            EXPECT_EQ(error.expectedStatus(), QStringLiteral("ok"));
        }
    }
}

TEST(GeneratedOperations, QueryItemsFollowTheDocument)
{
    ClientFixture f;
    f.answer(FakeTransport::json(200, "{}"));
    const struct
    {
        // The lambdas capture nothing and keep their input as a local, so nothing in a coroutine
        // frame points back to a lambda object. The client is passed by reference and lives until
        // await returns.
        std::function<QCoro::Task<void>(VorixAPI::Client&)> call;
        QByteArray path;
    } cases[] = {
        { [](VorixAPI::Client& c) -> QCoro::Task<void> {
             // Optional query values that are not set leave out the item, and with no items there
             // is no question mark either.
             auto call = c.listSessionsApiAgentSessionsGet(
                 Operations::ListSessionsApiAgentSessionsGet::Input {});
             co_await std::move(call);
         },
            "/api/agent/sessions" },
        { [](VorixAPI::Client& c) -> QCoro::Task<void> {
             Operations::ListSessionsApiAgentSessionsGet::Input input;
             input.query.limit = 20;
             auto call = c.listSessionsApiAgentSessionsGet(input);
             co_await std::move(call);
         },
            "/api/agent/sessions?limit=20" },
        { [](VorixAPI::Client& c) -> QCoro::Task<void> {
             Operations::RefreshSkillEmbeddingsApiAgentSkillsEmbedPost::Input input;
             // An optional set to false counts as set, so it is written as force=false and not
             // dropped.
             input.query.force = false;
             auto call = c.refreshSkillEmbeddingsApiAgentSkillsEmbedPost(input);
             co_await std::move(call);
         },
            "/api/agent/skills/embed?force=false" },
        { [](VorixAPI::Client& c) -> QCoro::Task<void> {
             namespace Op = Operations::ListWorldStateHistoryApiAgentWorldStateHistoryGet;
             Op::Input input;
             // The enumeration is written as its raw text, and view comes before limit in the
             // expected path.
             input.query.view = Op::Input::Query::ViewPayload::planning;
             input.query.limit = 3;
             auto call = c.listWorldStateHistoryApiAgentWorldStateHistoryGet(input);
             co_await std::move(call);
         },
            "/api/agent/world-state/history?view=planning&limit=3" },
        { [](VorixAPI::Client& c) -> QCoro::Task<void> {
             Operations::SearchMemoryApiAgentSessionsMemorySearchGet::Input input;
             // The plus sign becomes %2B, since a bare one may be read as a space; the space
             // becomes %20, and é becomes its two UTF-8 bytes, %C3%A9.
             input.query.query = QStringLiteral("a+b é");
             auto call = c.searchMemoryApiAgentSessionsMemorySearchGet(input);
             co_await std::move(call);
         },
            "/api/agent/sessions/memory/search?query=a%2Bb%20%C3%A9" },
        { [](VorixAPI::Client& c) -> QCoro::Task<void> {
             Operations::GetMessagesApiAgentSessionsSessionIdMessagesGet::Input input;
             // The slash inside the value must become %2F, or it would split the session id into
             // two path segments.
             input.path.sessionId = QStringLiteral("a b/é");
             input.query.limit = 5;
             auto call = c.getMessagesApiAgentSessionsSessionIdMessagesGet(input);
             co_await std::move(call);
         },
            "/api/agent/sessions/a%20b%2F%C3%A9/messages?limit=5" },
    };
    for (const auto& c : cases) {
        try {
            // The shared answer {} need not fit an operation's output, so decoding may throw; by
            // then the request has been recorded.
            await(c.call(f.client));
        } catch (const ClientError&) {
            // Only the request matters here.
        }
        EXPECT_EQ(f.sent().request.path, c.path);
    }
    namespace Op = Operations::ListWorldStateHistoryApiAgentWorldStateHistoryGet;
    // Raw enumeration text is matched with its case, and unknown text gives an empty optional
    // instead of an error.
    EXPECT_FALSE(Op::viewPayloadFromRaw(u"Planning").has_value());
    EXPECT_EQ(Op::viewPayloadFromRaw(u"planning"), Op::Input::Query::ViewPayload::planning);
}

TEST(GeneratedOperations, BodiesAndBodilessPosts)
{
    ClientFixture f;
    f.answer(FakeTransport::json(200, "{}"));

    namespace Archive = Operations::ArchiveSessionApiAgentSessionsSessionIdArchivePost;
    const Archive::Output archived
        = await(f.client.archiveSessionApiAgentSessionsSessionIdArchivePost(
            Archive::Input { { QStringLiteral("s1") }, {} }));
    // An empty object is a valid free-form answer and decodes to an empty map.
    EXPECT_TRUE(archived.ok().body.json.additionalProperties.isEmpty());
    EXPECT_EQ(f.sent().request.method, "POST");
    // A POST without a declared body sends none, not even {}, and so no Content-Type.
    EXPECT_FALSE(f.sent().body.has_value());
    EXPECT_FALSE(f.sent().request.headerFields.contains("Content-Type"));

    namespace Update = Operations::UpdateSessionApiAgentSessionsSessionIdPatch;
    // The output is not looked at in this step; the 404 only lets the call end without decoding a
    // session.
    f.answer(FakeTransport::json(404, "{}"));
    await(f.client.updateSessionApiAgentSessionsSessionIdPatch(
        Update::Input { { QStringLiteral("s1") }, {}, {} }));
    EXPECT_EQ(f.sent().request.method, "PATCH");
    // With no member set the body is still sent, as an empty object, because absent optionals are
    // left out rather than written as null.
    EXPECT_EQ(f.sentJson(), QJsonObject());
    EXPECT_EQ(
        f.sent().request.headerFields.value("Content-Type"), "application/json; charset=utf-8");

    namespace Remove = Operations::RemoveTagApiAgentTagsTagIdApplyDelete;
    f.answer(FakeTransport::json(200, "{}"));
    Remove::Input remove;
    remove.path.tagId = QStringLiteral("t1");
    remove.body.json.entityId = QStringLiteral("e1");
    remove.body.json.entityType = QStringLiteral("session");
    // This DELETE carries a JSON body beside its path value, and the members are expected under
    // their wire names, entityId as entity_id.
    await(f.client.removeTagApiAgentTagsTagIdApplyDelete(remove));
    EXPECT_EQ(f.sent().request.method, "DELETE");
    EXPECT_EQ(f.sent().request.path, "/api/agent/tags/t1/apply");
    EXPECT_EQ(f.sentJson().toObject().value(QStringLiteral("entity_id")).toString(),
        QStringLiteral("e1"));

    namespace Telemetry = Operations::PostClientTelemetryApiClientTelemetryPost;
    f.answer(FakeTransport::json(200, R"({"accepted": 0, "rejected": 0})"));
    await(f.client.postClientTelemetryApiClientTelemetryPost(Telemetry::Input {}));
    // The events list is written even when empty, unlike an optional member that is not set.
    EXPECT_EQ(f.sentJson(), QJsonObject({ { QStringLiteral("events"), QJsonArray() } }));

    namespace DevLogin = Operations::DevLoginEmailApiAuthDevLoginEmailPost;
    f.answer(FakeTransport::json(200, R"({"access_token": "t", "owner": "o"})"));
    DevLogin::Input devLogin;
    // Extra members are written at the top level of the body, not nested under a member of their
    // own.
    devLogin.body.json.additionalProperties.insert(
        QStringLiteral("email"), QStringLiteral("a@b.c"));
    const auto login = await(f.client.devLoginEmailApiAuthDevLoginEmailPost(devLogin));
    EXPECT_EQ(f.sentJson(), QJsonObject({ { QStringLiteral("email"), QStringLiteral("a@b.c") } }));
    // The answer has no token type, and the missing member stays empty instead of being filled
    // with a default.
    EXPECT_FALSE(login.ok().body.json.tokenType.has_value());
}

TEST(GeneratedOperations, StatusesMapExactly)
{
    ClientFixture f;
    namespace Create = Operations::CreateSessionApiAgentSessionsPost;
    const QByteArray session = R"({"id": "s1", "title": "t", "created_at": "2026-01-01T00:00:00Z",
        "updated_at": "2026-01-01T00:00:00.5Z"})";
    f.answer(FakeTransport::json(200, session));
    // The body looks like a complete session, yet 200 is not a documented status of this
    // operation, so it must not be taken for the success case.
    const Create::Output at200
        = await(f.client.createSessionApiAgentSessionsPost(Create::Input {}));
    EXPECT_EQ(std::get<Create::Output::Undocumented>(at200.value).statusCode, 200);
    try {
        // The accessor for another documented case throws as well when the output is undocumented.
        at200.unprocessableContent();
        ADD_FAILURE();
    } catch (const UnexpectedResponseStatusError& error) {
        EXPECT_EQ(error.expectedStatus(), QStringLiteral("unprocessableContent"));
    }

    namespace Ticket = Operations::MintSessionsSseTicketApiAgentSessionsEventsSseTicketPost;
    // The same status is a typed case for the session count above. Here it is undocumented, so the
    // mapping belongs to each operation and not to the client as a whole.
    f.answer(FakeTransport::json(422, R"({"detail": []})"));
    EXPECT_EQ(
        std::get<Ticket::Output::Undocumented>(
            await(
                f.client.mintSessionsSseTicketApiAgentSessionsEventsSseTicketPost(
                    Operations::MintSessionsSseTicketApiAgentSessionsEventsSseTicketPost::Input {}))
                .value)
            .statusCode,
        422);

    namespace DeleteSkill = Operations::DeleteSkillApiAgentSkillsSkillNameDelete;
    // A 204 has no content to decode, so the text body and its HTML type must not cause an error.
    f.answer(FakeTransport::json(204, "not json", "text/html"));
    const DeleteSkill::Output deleted = await(f.client.deleteSkillApiAgentSkillsSkillNameDelete(
        DeleteSkill::Input { { QStringLiteral("s") }, {} }));
    EXPECT_TRUE(std::holds_alternative<DeleteSkill::Output::NoContent>(deleted.value));

    namespace Suggest = Operations::SuggestTagsApiAgentTagsSuggestPost;
    // A documented error status gets its own typed case and decoded body, even in the 5xx range.
    f.answer(FakeTransport::json(501, R"({"reason": "later"})"));
    const Suggest::Output suggested = await(f.client.suggestTagsApiAgentTagsSuggestPost(
        Operations::SuggestTagsApiAgentTagsSuggestPost::Input {}));
    EXPECT_EQ(
        suggested.notImplemented().body.json.additionalProperties.value(QStringLiteral("reason")),
        QStringLiteral("later"));

    namespace Forgot = Operations::ForgotPasswordApiAuthForgotPasswordPost;
    // The documented success here is 202; the 200 further down lands in the undocumented case
    // although it is a success as well.
    f.answer(FakeTransport::json(202, "{}"));
    EXPECT_TRUE(await(f.client.forgotPasswordApiAuthForgotPasswordPost(Forgot::Input {}))
                    .accepted()
                    .body.json.additionalProperties.isEmpty());
    f.answer(FakeTransport::json(200, "{}"));
    EXPECT_EQ(std::get<Forgot::Output::Undocumented>(
                  await(f.client.forgotPasswordApiAuthForgotPasswordPost(Forgot::Input {})).value)
                  .statusCode,
        200);
}

TEST(GeneratedOperations, InlinePayloadKinds)
{
    ClientFixture f;
    namespace Enable = Operations::EnableModelAdminModelsModelIdEnablePost;
    // This answer is a map with string values, so its members are read by key instead of through
    // named fields.
    f.answer(FakeTransport::json(200, R"({"status": "enabled"})"));
    EXPECT_EQ(await(f.client.enableModelAdminModelsModelIdEnablePost(
                        Enable::Input { { QStringLiteral("m1") }, {} }))
                  .ok()
                  .body.json.additionalProperties.value(QStringLiteral("status")),
        QStringLiteral("enabled"));
    EXPECT_EQ(f.sent().request.path, "/admin/models/m1/enable");
    // The same key with a number must fail: values are not converted to text.
    f.answer(FakeTransport::json(200, R"({"status": 1})"));
    EXPECT_EQ(failure(f.client.enableModelAdminModelsModelIdEnablePost(
                          Enable::Input { { QStringLiteral("m1") }, {} }))
                  .causeDescription(),
        QStringLiteral("Unknown"));

    namespace Logout = Operations::LogoutApiAuthLogoutPost;
    f.answer(FakeTransport::json(200, R"({"ok": "yes"})"));
    // A string is not accepted for this member. The returned error is ignored, because failure()
    // already reports a call that does not throw.
    failure(f.client.logoutApiAuthLogoutPost(Operations::LogoutApiAuthLogoutPost::Input {}));

    namespace Inbox = Operations::ListGuidanceInboxApiAgentGuidanceInboxGet;
    // Each list entry is a free-form object, which may be empty or hold nested arrays, objects and
    // null.
    f.answer(FakeTransport::json(200, R"([{}, {"a": [1, {"b": null}]}])"));
    const auto inbox = await(f.client.listGuidanceInboxApiAgentGuidanceInboxGet(
        Operations::ListGuidanceInboxApiAgentGuidanceInboxGet::Input {}));
    ASSERT_EQ(inbox.ok().body.json.size(), 2);
    EXPECT_TRUE(inbox.ok().body.json.at(0).additionalProperties.isEmpty());
    // The outer array is right but its entry is not an object, so the whole answer is refused.
    f.answer(FakeTransport::json(200, R"(["x"])"));
    failure(f.client.listGuidanceInboxApiAgentGuidanceInboxGet(
        Operations::ListGuidanceInboxApiAgentGuidanceInboxGet::Input {}));

    namespace Site = Operations::AppleAppSiteAssociationWellKnownAppleAppSiteAssociationGet;
    // This operation accepts any JSON value, so a bare string at the top level is passed on
    // unchanged.
    f.answer(FakeTransport::json(200, R"("just text")"));
    EXPECT_EQ(
        await(f.client.appleAppSiteAssociationWellKnownAppleAppSiteAssociationGet(
                  Operations::AppleAppSiteAssociationWellKnownAppleAppSiteAssociationGet::Input {}))
            .ok()
            .body.json,
        QJsonValue(QStringLiteral("just text")));
    // No 422 is documented for this operation, so even this plain JSON body gives the undocumented
    // case.
    f.answer(FakeTransport::json(422, "{}"));
    EXPECT_TRUE(std::holds_alternative<Site::Output::Undocumented>(
        await(f.client.appleAppSiteAssociationWellKnownAppleAppSiteAssociationGet(
                  Operations::AppleAppSiteAssociationWellKnownAppleAppSiteAssociationGet::Input {}))
            .value));

    namespace Providers = Operations::ListProvidersAdminProvidersGet;
    // An empty array is a valid answer and gives an empty list, not an error.
    f.answer(FakeTransport::json(200, "[]"));
    EXPECT_TRUE(await(f.client.listProvidersAdminProvidersGet(Providers::Input {}))
                    .ok()
                    .body.json.isEmpty());

    namespace Stream = Operations::AgentMessageStreamApiAgentMessageStreamPost;
    // An event stream is not a content type this operation decodes, so a 200 of that type fails
    // before its data is looked at.
    f.answer(FakeTransport::json(200, "data: {}\n\n", "text/event-stream"));
    Stream::Input message;
    message.body.json.message = QStringLiteral("hi");
    // Only the end of the text is compared, which leaves the list of expected types open.
    EXPECT_TRUE(failure(f.client.agentMessageStreamApiAgentMessageStreamPost(message))
                    .causeDescription()
                    .endsWith(QStringLiteral("received: text/event-stream")));
}

namespace {

// Two values of one operation type: whether they should be equal, are, and hash alike.
struct ValuePair
{
    const char* what;
    bool expected;
    bool equal;
    bool equalHashes;
};

// Works out both comparisons here, so that pairs of different types fit into one table. Value is
// deduced once from both arguments, so the two sides must have the same type.
template <typename Value>
ValuePair pair(const char* what, const Value& a, const Value& b, bool expected)
{
    return { what, expected, a == b, qHash(a) == qHash(b) };
}

} // namespace

TEST(GeneratedOperations, ValuesCompareAndHashAsTheyShould)
{
    namespace Count = Operations::CountSessionsApiAgentSessionsCountGet;
    namespace Messages = Operations::GetMessagesApiAgentSessionsSessionIdMessagesGet;
    namespace History = Operations::ListWorldStateHistoryApiAgentWorldStateHistoryGet;
    namespace Pin = Operations::PinWmItemApiAgentWorkingMemoryPost;
    namespace Clear = Operations::ClearWmApiAgentWorkingMemoryClearPost;
    namespace Skill = Operations::DeleteSkillApiAgentSkillsSkillNameDelete;
    namespace Explorer = Operations::GraphExplorerApiDevGraphExplorerGet;
    namespace Routing = Operations::ResetUserRoutingApiV1UserModelRoutingResetPost;

    // Names the same type as the default input but with another second value, which has to take
    // part in both comparison and hash.
    Count::Input halfJson;
    halfJson.headers.accept = { { AcceptableContentType::json(), 500 } };
    // Built from text instead of the json() constant; both must give the same value, or equal
    // inputs would differ by how they were written.
    Count::Input spelledOut;
    spelledOut.headers.accept
        = { { AcceptableContentType::other(QStringLiteral("application/json")) } };
    // The text is compared with its case, so capitals make a different value.
    Count::Input upperCase;
    upperCase.headers.accept
        = { { AcceptableContentType::other(QStringLiteral("APPLICATION/JSON")) } };

    Messages::Input page;
    page.path.sessionId = QStringLiteral("s1");
    Messages::Input otherSession = page;
    otherSession.path.sessionId = QStringLiteral("s2");
    Messages::Input limited = page;
    // Zero is a set value and differs from an absent one, just as limit=0 in a query differs from
    // no limit.
    limited.query.limit = 0;

    History::Input planning;
    planning.query.view = History::Input::Query::ViewPayload::planning;

    Pin::Input note;
    note.body.json.content = QStringLiteral("n");
    Pin::Input otherNote = note;
    otherNote.body.json.content = QStringLiteral("m");

    Clear::Output::Ok cleared;
    cleared.body.json.additionalProperties.insert(QStringLiteral("n"), 1);
    // A copy that then changes one member: the key sets stay the same, so only the value under "n"
    // tells the two apart.
    Clear::Output::Ok clearedAgain = cleared;
    clearedAgain.body.json.additionalProperties.insert(QStringLiteral("n"), 2);

    Routing::Output::Ok reset;
    reset.body.json.additionalProperties.insert(QStringLiteral("a"), QStringLiteral("x"));
    // Built separately rather than copied, so the equality must come from the contents of the
    // maps.
    Routing::Output::Ok resetAgain;
    resetAgain.body.json.additionalProperties.insert(QStringLiteral("a"), QStringLiteral("x"));

    // Shared by several values below. Bodies are compared as objects and not by their bytes, so
    // sharing this one makes two values equal.
    const auto body = HttpBody::fromBytes("x");
    const Count::Output notFound { Undocumented { 404, { {}, body } } };
    const Count::Output sameBody { Undocumented { 404, { {}, body } } };
    // The bytes are the same but the body is another object, so this must differ from notFound.
    const Count::Output equalBytes { Undocumented { 404, { {}, HttpBody::fromBytes("x") } } };
    const Count::Output otherStatus { Undocumented { 410, { {}, body } } };
    // The field list is built anew for each of these two values, so fields are compared by
    // content, unlike the body beside them.
    const Count::Output otherFields { Undocumented { 404, { { { "X", "1" } }, body } } };
    const Count::Output sameFields { Undocumented { 404, { { { "X", "1" } }, body } } };
    Count::Output::Ok seven;
    seven.body.json.count = 7;
    Count::Output::Ok eight;
    eight.body.json.count = 8;

    // An HTML answer is kept as an undecoded body, so the rule of body identity also holds inside
    // a typed success case.
    Explorer::Output::Ok page1 { { body } };
    Explorer::Output::Ok page2 { { HttpBody::fromBytes("x") } };

    // Most rows change a single thing, so a failing row points to the member left out of the
    // comparison or the hash. The two 204 rows show that the case held counts as well: NoContent
    // and an undocumented 204 carry the same status but are not equal.
    const ValuePair pairs[] = {
        pair("default inputs", Count::Input {}, Count::Input {}, true),
        pair("an accept entry of another quality", Count::Input {}, halfJson, false),
        pair("the JSON type spelled out as text", Count::Input {}, spelledOut, true),
        pair("the JSON type spelled out in capitals", Count::Input {}, upperCase, false),
        pair("another path value", page, otherSession, false),
        pair("the same path value", page, Messages::Input { { QStringLiteral("s1") }, {}, {} },
            true),
        pair("an optional query value set to zero", page, limited, false),
        pair("a query enumeration set", History::Input {}, planning, false),
        pair("a body that differs", note, otherNote, false),
        pair("two empty 204 cases", Skill::Output { Skill::Output::NoContent {} },
            Skill::Output { Skill::Output::NoContent {} }, true),
        pair("a 204 against an undocumented 204", Skill::Output { Skill::Output::NoContent {} },
            Skill::Output { Undocumented { 204, {} } }, false),
        pair("the same decoded count", Count::Output { seven }, Count::Output { seven }, true),
        pair("another decoded count", Count::Output { seven }, Count::Output { eight }, false),
        pair("free-form answers that differ in one member", Clear::Output { cleared },
            Clear::Output { clearedAgain }, false),
        pair("equal string maps", Routing::Output { reset }, Routing::Output { resetAgain }, true),
        pair("undocumented: the same body object", notFound, sameBody, true),
        pair("undocumented: equal bytes in another body", notFound, equalBytes, false),
        pair("undocumented: another status", notFound, otherStatus, false),
        pair("undocumented: another header field", notFound, otherFields, false),
        pair("undocumented: equal header fields", otherFields, sameFields, true),
        pair("an HTML page: the same body object", Explorer::Output { page1 },
            Explorer::Output { page1 }, true),
        pair("an HTML page: another body object", Explorer::Output { page1 },
            Explorer::Output { page2 }, false),
    };
    for (const ValuePair& p : pairs) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(p.equal, p.expected);
        // Equal values must hash alike, as hash containers rely on it. For unequal pairs the test
        // asks for more than a hash has to promise: a collision between two of these values would
        // fail here.
        EXPECT_EQ(p.equalHashes, p.expected);
    }
}
