// One table per family of operations, from the devices paths to the knowledge paths: the request
// each call puts on the wire and the output case each answer gives, with a few checks of the
// decoded values where the family has something of its own (inline payload kinds, any JSON value,
// path enumerations, bodiless POSTs, 201/202/204/501).

#include "ExchangeTable.h"

#include "API/Generated/ClientError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace GeneratedOperationsTest;
using VorixAPI::Client;
namespace Ops = VorixAPI::Operations;

// Rows share no state, because run() builds a client and transport for each one, so their order
// carries no meaning. A call written without an input sends a default-constructed one. The inputs
// built ahead of the table are captured by value in the calls.
TEST(GeneratedOperationFamilies, DevicesEntitiesFeedbackHeartbeat)
{
    namespace Devices = Ops::GetDevicesApiDevicesGet;
    namespace Summary = Ops::GetToolsSummaryApiDevicesToolsSummaryGet;
    namespace Remove = Ops::RemoveDeviceApiDevicesDeviceIdDelete;
    namespace Entities = Ops::ListEntitiesApiEntitiesGet;
    namespace Entity = Ops::GetEntityApiEntitiesEntityIdGet;
    namespace Feedback = Ops::SubmitFeedbackApiFeedbackPost;
    namespace Tasks = Ops::GetHeartbeatTasksApiHeartbeatTasksGet;
    namespace Settings = Ops::PatchHeartbeatSettingsApiHeartbeatSettingsPatch;

    // The id is stored raw and the client does the encoding, so a row can set the plain id beside
    // its encoded form. For "a b/é" the space becomes %20, the slash %2F, and é its two UTF-8
    // bytes, %C3%A9.
    const auto remove = [](const QString& id) {
        Remove::Input input;
        input.path.deviceId = id;
        return call(&Client::removeDeviceApiDevicesDeviceIdDelete, input);
    };
    // Both arguments are optional so that an absent parameter can be told from a zero or negative
    // one. No limit with offset 0 gives ?offset=0, while -5 and 10 give ?limit=-5&offset=10: the
    // values go out with no range check.
    const auto entities = [](std::optional<qint64> limit, std::optional<qint64> offset) {
        Entities::Input input;
        input.query.limit = limit;
        input.query.offset = offset;
        return call(&Client::listEntitiesApiEntitiesGet, input);
    };
    // The slash belongs to the id and must not open another path segment, so the target is
    // expected to end in e%2F1.
    Entity::Input entity;
    entity.path.entityId = QStringLiteral("e/1");
    // The expected body is exactly {"content": "thanks"}, so a member that was never set has to be
    // left out rather than written as null.
    Feedback::Input submission;
    submission.body.json.content = QStringLiteral("thanks");
    // Zero is a value, not an absence: the target must carry ?pulses=0.
    Tasks::Input tasks;
    tasks.query.pulses = 0;
    // One timestamp has a fraction of a second and the other has none, and both forms must decode.
    // A later row replaces the text "2026-01-02T03:04:05Z" with "yesterday" in a copy. That text
    // matches updated_at alone, since created_at goes on with ".250", so the failure comes from a
    // single member.
    const QByteArray feedback = R"({"content": "c", "created_at": "2026-01-02T03:04:05.250Z",
        "id": "f1", "is_read": false, "updated_at": "2026-01-02T03:04:05Z"})";

    // The status is settled before the body: 200 with {} throws for the device list because an
    // array is documented, while 404 with the same {} is simply undocumented. A 204 needs no body,
    // so an HTML one does not disturb noContent. The id ".." is refused before sending, as a dot
    // segment would make the path climb to its parent and percent-encoding does not change that.
    // Its row therefore leaves the method empty, which makes run() require that nothing was sent.
    run({
        { "device list, empty array",
            call(&Client::getDevicesApiDevicesGet, {},
                [](const Devices::Output& out) { EXPECT_TRUE(out.ok().body.json.isEmpty()); }),
            json(200, "[]"), "GET", "/api/devices", std::nullopt, "ok" },
        { "device list answered with an object", call(&Client::getDevicesApiDevicesGet),
            json(200, "{}"), "GET", "/api/devices", std::nullopt, "throws" },
        { "device list, 404", call(&Client::getDevicesApiDevicesGet), json(404, "{}"), "GET",
            "/api/devices", std::nullopt, "undocumented" },
        { "tools summary keeps every key",
            call(&Client::getToolsSummaryApiDevicesToolsSummaryGet, {},
                [](const Summary::Output& out) {
                    // All four members must arrive, the null one included: dropping "c" because
                    // its value is null would leave three keys and fail the comparison.
                    EXPECT_EQ(out.ok().body.json.additionalProperties,
                        object(R"({"a": 1, "b": [true], "c": null, "d": {"e": "f"}})"));
                }),
            json(200, R"({"a": 1, "b": [true], "c": null, "d": {"e": "f"}})"), "GET",
            "/api/devices/tools-summary", std::nullopt, "ok" },
        { "tools summary answered with an array",
            call(&Client::getToolsSummaryApiDevicesToolsSummaryGet), json(200, "[{}]"), "GET",
            "/api/devices/tools-summary", std::nullopt, "throws" },
        { "removal: one segment, 204 with a body of another type", remove(QStringLiteral("a b/é")),
            json(204, "<p>gone</p>", "text/html"), "DELETE", "/api/devices/a%20b%2F%C3%A9",
            std::nullopt, "noContent" },
        { "removal answered 200", remove(QStringLiteral("d1")), json(200, "{}"), "DELETE",
            "/api/devices/d1", std::nullopt, "undocumented" },
        { "removal of '..' is refused before sending", remove(QStringLiteral("..")), json(204, ""),
            "", "", std::nullopt, "throws" },
        { "entity list without paging", entities(std::nullopt, std::nullopt), json(200, "[]"),
            "GET", "/api/entities", std::nullopt, "ok" },
        { "entity list with offset 0 only", entities(std::nullopt, 0), json(200, "[]"), "GET",
            "/api/entities?offset=0", std::nullopt, "ok" },
        { "entity list, limit before offset, negative sent", entities(-5, 10),
            json(200, R"([{"x": 1}, {}])"), "GET", "/api/entities?limit=-5&offset=10", std::nullopt,
            "ok" },
        { "entity list with a non-object element", entities(std::nullopt, std::nullopt),
            json(200, R"([{}, 3])"), "GET", "/api/entities", std::nullopt, "throws" },
        { "one entity, slash encoded", call(&Client::getEntityApiEntitiesEntityIdGet, entity),
            json(422, validation), "GET", "/api/entities/e%2F1", std::nullopt,
            "unprocessableContent" },
        { "feedback created",
            call(&Client::submitFeedbackApiFeedbackPost, submission,
                [](const Feedback::Output& out) {
                    // The ".250" of created_at must survive as 250 milliseconds; a decoder that
                    // stopped at whole seconds would give 0.
                    EXPECT_EQ(out.created().body.json.createdAt.time().msec(), 250);
                }),
            json(201, feedback), "POST", "/api/feedback",
            QJsonValue(object(R"({"content": "thanks"})")), "created" },
        { "feedback answered 200", call(&Client::submitFeedbackApiFeedbackPost, submission),
            json(200, feedback), "POST", "/api/feedback",
            QJsonValue(object(R"({"content": "thanks"})")), "undocumented" },
        { "feedback with a date that is no date",
            call(&Client::submitFeedbackApiFeedbackPost, submission),
            json(201, QByteArray(feedback).replace("2026-01-02T03:04:05Z", "yesterday")), "POST",
            "/api/feedback", QJsonValue(object(R"({"content": "thanks"})")), "throws" },
        { "heartbeat tasks, pulses 0", call(&Client::getHeartbeatTasksApiHeartbeatTasksGet, tasks),
            json(422, validation), "GET", "/api/heartbeat/tasks?pulses=0", std::nullopt,
            "unprocessableContent" },
        { "heartbeat settings change answered 201",
            call(&Client::patchHeartbeatSettingsApiHeartbeatSettingsPatch), json(201, "{}"),
            "PATCH", "/api/heartbeat/settings", QJsonValue(QJsonObject()), "undocumented" },
    });
}

// Several answers here are free-form JSON. Only the outer shape is checked for those: {} for a
// list or [] for an object throws, while the members inside come through as they are.
TEST(GeneratedOperationFamilies, CataloguesInstructionsMcpServers)
{
    namespace Pricing = Ops::GetPricingPublicApiMarketingPricingPublicGet;
    namespace Themes = Ops::GetMemoryThemeOverviewApiMemoryThemesOverviewGet;
    namespace Types = Ops::ListTypesApiTypesGet;
    namespace Instruction = Ops::PostInstructionApiRidoredaInstructionsPost;
    namespace Result = Ops::GetRequestResultApiRidoredaRequestsRequestIdGet;
    namespace Create = Ops::CreateMcpServerApiToolProvidersMcpServersPost;
    namespace Get = Ops::GetMcpServerApiToolProvidersMcpServersServerIdGet;
    namespace Delete = Ops::DeleteMcpServerApiToolProvidersMcpServersServerIdDelete;
    namespace List = Ops::ListMcpServersApiToolProvidersMcpServersGet;

    // A limit of zero must reach the query as ?limit=0 and not be taken for an unset one.
    Themes::Input themes;
    themes.query.limit = 0;
    // The second input is a copy of the first with a date added, so the two rows differ in that
    // member alone. Without the date the body has no created_at at all, not even a null.
    Instruction::Input bare;
    bare.body.json.payload.instruction = QStringLiteral("go");
    Instruction::Input dated = bare;
    // The time is 5 h, 6 min, 7 s and 89 ms, which must be written as 05:06:07.089Z. The padding
    // zero matters, since ".89" would mean 890 ms. Fixing the value to UTC keeps the expected text
    // the same in every local time zone.
    dated.body.json.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC);
    // A space in a path segment is expected as %20; a plus sign would stand for itself there.
    Result::Input result;
    result.path.requestId = QStringLiteral("r 1");
    // The object mixes a string, an array, a nested null, a boolean and a fraction. It is both the
    // body given to the call and the body expected on the wire, so a member lost or changed in
    // encoding shows up. QJsonObject compares by key, so member order does not count.
    const QJsonObject server
        = object(R"({"name": "n", "args": ["a", 1], "env": {"K": null}, "on": true, "n": 2.5})");
    // The body has its members in the free-form map, so all five are expected to be sent under the
    // keys they have here.
    Create::Input create;
    create.body.json.additionalProperties = server;
    // Each operation has its own Input type, so the same id is set once for the read and once for
    // the deletion. Both targets must end in s%2F1.
    Get::Input get;
    get.path.serverId = QStringLiteral("s/1");
    Delete::Input remove;
    remove.path.serverId = QStringLiteral("s/1");

    // The same validation body gives two outcomes: the theme overview documents 422 and yields
    // unprocessableContent, while the pricing call does not and yields undocumented, however well
    // the body would decode. Creating a server from a default input still sends a body, the empty
    // object {}, and with it a Content-Type. That differs from an operation with no body, whose
    // rows say nullopt.
    run({
        { "pricing answered 422 has no case",
            call(&Client::getPricingPublicApiMarketingPricingPublicGet), json(422, validation),
            "GET", "/api/marketing/pricing-public", std::nullopt, "undocumented" },
        { "theme overview with limit 0",
            call(&Client::getMemoryThemeOverviewApiMemoryThemesOverviewGet, themes),
            json(422, validation), "GET", "/api/memory/themes/overview?limit=0", std::nullopt,
            "unprocessableContent" },
        { "type list keeps order and members",
            call(&Client::listTypesApiTypesGet, {},
                [](const Types::Output& out) {
                    const auto& types = out.ok().body.json;
                    // The size is asserted first because at() must not be called past the end. A
                    // failure leaves only this check; the outcome and the request are still
                    // compared afterwards.
                    ASSERT_EQ(types.size(), 3);
                    EXPECT_EQ(types.at(0).additionalProperties, object(R"({"a": 1})"));
                    // The empty object in the middle must remain an element of its own; skipping
                    // it would move the third one to index 1.
                    EXPECT_TRUE(types.at(1).additionalProperties.isEmpty());
                    EXPECT_EQ(types.at(2).additionalProperties, object(R"({"c": [null]})"));
                }),
            json(200, R"([{"a": 1}, {}, {"c": [null]}])"), "GET", "/api/types", std::nullopt,
            "ok" },
        { "type list answered with one object", call(&Client::listTypesApiTypesGet),
            json(200, "{}"), "GET", "/api/types", std::nullopt, "throws" },
        { "instruction without its date leaves the member out",
            call(&Client::postInstructionApiRidoredaInstructionsPost, bare), json(200, "{}"),
            "POST", "/api/ridoreda/instructions",
            QJsonValue(object(R"({"payload": {"instruction": "go"}})")), "ok" },
        { "instruction with its date writes RFC 3339",
            call(&Client::postInstructionApiRidoredaInstructionsPost, dated), json(200, "{}"),
            "POST", "/api/ridoreda/instructions",
            QJsonValue(object(R"({"created_at": "2026-03-04T05:06:07.089Z",
                "payload": {"instruction": "go"}})")),
            "ok" },
        { "request result answered with an array",
            call(&Client::getRequestResultApiRidoredaRequestsRequestIdGet, result), json(200, "[]"),
            "GET", "/api/ridoreda/requests/r%201", std::nullopt, "throws" },
        { "server list is an object", call(&Client::listMcpServersApiToolProvidersMcpServersGet),
            json(200, "[]"), "GET", "/api/tool-providers/mcp/servers", std::nullopt, "throws" },
        { "server creation sends every member",
            call(&Client::createMcpServerApiToolProvidersMcpServersPost, create,
                [](const Create::Output& out) {
                    // This looks at the decoded answer {}, not at what was sent: the five members
                    // of the request must not turn up in the output.
                    EXPECT_TRUE(out.ok().body.json.additionalProperties.isEmpty());
                }),
            json(200, "{}"), "POST", "/api/tool-providers/mcp/servers", QJsonValue(server), "ok" },
        { "empty server creation sends {}",
            call(&Client::createMcpServerApiToolProvidersMcpServersPost), json(200, "{}"), "POST",
            "/api/tool-providers/mcp/servers", QJsonValue(QJsonObject()), "ok" },
        { "server read", call(&Client::getMcpServerApiToolProvidersMcpServersServerIdGet, get),
            json(200, "{}"), "GET", "/api/tool-providers/mcp/servers/s%2F1", std::nullopt, "ok" },
        { "server delete answered 204",
            call(&Client::deleteMcpServerApiToolProvidersMcpServersServerIdDelete, remove),
            json(204, ""), "DELETE", "/api/tool-providers/mcp/servers/s%2F1", std::nullopt,
            "undocumented" },
    });
}

// The table comes first and covers requests and output cases. The path enumerations are then
// tested directly through their conversion functions, because a row can show only the one value it
// sends.
TEST(GeneratedOperationFamilies, Observability)
{
    namespace Coverage = Ops::ObservabilityCoverage;
    namespace Events = Ops::ObservabilityListEvents;
    namespace Ticket = Ops::ObservabilityMintSseTicket;
    namespace Stream = Ops::ObservabilityEventsStream;
    namespace Blob = Ops::ObservabilityFetchEventBlob;
    namespace Health = Ops::ObservabilityHealthApiObservabilityHealthGet;
    namespace Projection = Ops::ObservabilityListProjection;
    namespace Stats = Ops::ObservabilityProjectionStats;
    namespace Raw = Ops::ObservabilityRawRows;
    namespace Trace = Ops::ObservabilityGetTrace;

    // The limit of zero must be sent as ?limit=0. The row's answer is an empty 404, which has no
    // case, so the request is what this row is really about.
    Events::Input events;
    events.query.limit = 0;
    // Both variables are request inputs; their names tell which payload of the event is asked for.
    // The second is copied from the first, so the event id "e 1" is shared and both targets
    // contain e%201. The hash checks after the table use the pair again.
    Blob::Input output;
    output.path.eventId = QStringLiteral("e 1");
    output.path.which = Blob::Input::Path::WhichPayload::output;
    Blob::Input input = output;
    input.path.which = Blob::Input::Path::WhichPayload::input;
    // The member goes out under its wire name, as ?max_bytes=0. The other blob input leaves it
    // unset, so its target has no query at all.
    input.query.maxBytes = 0;
    // The table is an enumeration in the path and is sent as its raw value: auditLog becomes
    // audit-log. The statistics operation has an enumeration type of its own, so its policyChecks
    // must be taken from there and becomes policy-checks.
    Projection::Input projection;
    projection.path.table = Projection::Input::Path::TablePayload::auditLog;
    Stats::Input stats;
    stats.path.table = Stats::Input::Path::TablePayload::policyChecks;
    // Here the table name is free text, not an enumeration, so "a/b" is accepted and has to stay
    // one segment: raw/a%2Fb, followed by ?limit=3.
    Raw::Input raw;
    raw.path.tablename = QStringLiteral("a/b");
    raw.query.limit = 3;
    Trace::Input trace;
    trace.path.traceId = QStringLiteral("t1");

    // The ticket row expects neither a body nor a Content-Type although it is a POST. The stream
    // operation documents a JSON answer, so a 200 typed text/event-stream throws instead of giving
    // ok. Rows answered with an undocumented status need no decodable body, which is why an empty
    // 404 serves as well as one with {}.
    run({
        { "coverage answered 422 has no case", call(&Client::observabilityCoverage),
            json(422, validation), "GET", "/api/observability/coverage", std::nullopt,
            "undocumented" },
        { "event list with limit 0", call(&Client::observabilityListEvents, events), json(404, ""),
            "GET", "/api/observability/events?limit=0", std::nullopt, "undocumented" },
        { "ticket: a POST with no body", call(&Client::observabilityMintSseTicket),
            json(422, validation), "POST", "/api/observability/events/sse-ticket", std::nullopt,
            "undocumented" },
        { "stream answered with an array",
            call(&Client::observabilityEventsStream, {},
                [](const Stream::Output& out) {
                    // This body may be any JSON value, so an array at the root is a valid answer
                    // here and must arrive with its number and string in order. For the operations
                    // that document an object, [] throws.
                    EXPECT_EQ(
                        out.ok().body.json, QJsonValue(QJsonArray({ 1, QStringLiteral("x") })));
                }),
            json(200, R"([1, "x"])"), "GET", "/api/observability/events/stream", std::nullopt,
            "ok" },
        { "stream answered with an event stream", call(&Client::observabilityEventsStream),
            json(200, "data: {}\n\n", "text/event-stream"), "GET",
            "/api/observability/events/stream", std::nullopt, "throws" },
        { "blob of the output", call(&Client::observabilityFetchEventBlob, output),
            json(422, validation), "GET", "/api/observability/events/e%201/blob/output",
            std::nullopt, "unprocessableContent" },
        { "blob of the input, max_bytes 0", call(&Client::observabilityFetchEventBlob, input),
            json(422, validation), "GET", "/api/observability/events/e%201/blob/input?max_bytes=0",
            std::nullopt, "unprocessableContent" },
        { "health answered 422 has no case",
            call(&Client::observabilityHealthApiObservabilityHealthGet), json(422, validation),
            "GET", "/api/observability/health", std::nullopt, "undocumented" },
        { "projection page of the audit log",
            call(&Client::observabilityListProjection, projection), json(422, validation), "GET",
            "/api/observability/projections/audit-log", std::nullopt, "unprocessableContent" },
        { "projection statistics of the policy checks",
            call(&Client::observabilityProjectionStats, stats), json(201, "{}"), "GET",
            "/api/observability/projections/policy-checks/stats", std::nullopt, "undocumented" },
        { "raw rows keep the table name one segment", call(&Client::observabilityRawRows, raw),
            json(422, validation), "GET", "/api/observability/raw/a%2Fb?limit=3", std::nullopt,
            "unprocessableContent" },
        { "trace", call(&Client::observabilityGetTrace, trace), json(404, "{}"), "GET",
            "/api/observability/traces/t1", std::nullopt, "undocumented" },
    });

    // The two projection enumerations are distinct types with the same raw values.
    const QStringList tables { QStringLiteral("audit-log"), QStringLiteral("memory-ops"),
        QStringLiteral("projection-records"), QStringLiteral("context-assembly"),
        QStringLiteral("state-transitions"), QStringLiteral("policy-checks") };
    // The same six texts are checked against both types, so a change to the cases of just one
    // enumeration fails here. The list is compared in order, and the six cases must give six
    // different hashes.
    expectClosedSet(&Projection::tablePayloadFromRaw, &Projection::tablePayloadAllCases, tables);
    expectClosedSet(&Stats::tablePayloadFromRaw, &Stats::tablePayloadAllCases, tables);
    // The closed-set check tries upper case, a trailing space and a missing last letter. This adds
    // a near miss inside the word: an underscore is no substitute for the hyphen.
    EXPECT_FALSE(Stats::tablePayloadFromRaw(u"audit_log").has_value());
    expectClosedSet(&Blob::whichPayloadFromRaw, &Blob::whichPayloadAllCases,
        { QStringLiteral("input"), QStringLiteral("output") });
    // A path enumeration is part of its input's value and hash.
    expectHashAgrees(input, output);
    // The pair above differs in payload and max_bytes, so its hashes must differ. This copy is set
    // from the raw text "output" and must end up equal to the original, with the same hash. The
    // dereference needs "output" to be a raw value of the enumeration, since any other text gives
    // an empty optional.
    Blob::Input sameBlob = output;
    sameBlob.path.which = *Blob::whichPayloadFromRaw(u"output");
    expectHashAgrees(sameBlob, output);
}

// Success differs by operation here: 202 for the export, 200 for the deletions. An answer with
// another 2xx status therefore counts as undocumented, not as a success.
TEST(GeneratedOperationFamilies, UserAccountLocalProviders)
{
    namespace Export = Ops::ExportMyDataApiUsersMeExportPost;
    namespace DeleteAccount = Ops::DeleteMyAccountApiUsersMeDelete;
    namespace Models = Ops::ListAvailableModelsApiUserAvailableModelsGet;
    namespace Patch = Ops::PatchPreferencesApiUserPreferencesPatch;
    namespace List = Ops::ListLocalProvidersApiV1AdminLocalProvidersGet;
    namespace Discover
        = Ops::DiscoverLocalProviderModelsApiV1AdminLocalProvidersProviderIdDiscoverPost;
    namespace DeleteProvider = Ops::DeleteLocalProviderApiV1AdminLocalProvidersProviderIdDelete;
    namespace History = Ops::GetProviderHealthHistoryApiV1AdminProvidersProviderIdHealthHistoryGet;

    // The provider id is fixed so that the days alone vary: unset gives no query, 7 gives ?days=7
    // and 0 gives ?days=0. The rows answer with an empty 404, so they differ only in the request
    // they expect.
    const auto history = [](std::optional<qint64> days) {
        History::Input input;
        input.path.providerId = QStringLiteral("abc");
        input.query.days = days;
        return call(
            &Client::getProviderHealthHistoryApiV1AdminProvidersProviderIdHealthHistoryGet, input);
    };
    // The path id is all this POST takes. Its row expects no body and no Content-Type, unlike
    // operations with a JSON body, which send {} when nothing was set.
    Discover::Input discover;
    discover.path.providerId = QStringLiteral("abc");
    DeleteProvider::Input deleteProvider;
    deleteProvider.path.providerId = QStringLiteral("abc");

    // The account deletion answers with a map of strings: {} is a valid empty map, while {"a":
    // "x", "b": 1} throws because one number spoils the whole answer, even though "a" is fine. The
    // preference change is called with a default input and still sends {}. Its empty 404 is never
    // decoded, so it gives undocumented instead of throwing.
    run({
        { "export: a POST with no body, answered 202",
            call(&Client::exportMyDataApiUsersMeExportPost, {},
                [](const Export::Output& out) {
                    // A missing key would compare unequal to "queued", so the check fails plainly
                    // if the member was lost in decoding.
                    EXPECT_EQ(out.accepted().body.json.additionalProperties.value(
                                  QStringLiteral("status")),
                        QStringLiteral("queued"));
                }),
            json(202, R"({"status": "queued"})"), "POST", "/api/users/me/export", std::nullopt,
            "accepted" },
        { "export answered 200", call(&Client::exportMyDataApiUsersMeExportPost), json(200, "{}"),
            "POST", "/api/users/me/export", std::nullopt, "undocumented" },
        { "account deletion, empty string map",
            call(&Client::deleteMyAccountApiUsersMeDelete, {},
                [](const DeleteAccount::Output& out) {
                    // With no entries there is no value whose type could be wrong, so {} must
                    // decode to an empty map.
                    EXPECT_TRUE(out.ok().body.json.additionalProperties.isEmpty());
                }),
            json(200, "{}"), "DELETE", "/api/users/me", std::nullopt, "ok" },
        { "account deletion answer with a number member",
            call(&Client::deleteMyAccountApiUsersMeDelete), json(200, R"({"a": "x", "b": 1})"),
            "DELETE", "/api/users/me", std::nullopt, "throws" },
        { "account deletion answered 204", call(&Client::deleteMyAccountApiUsersMeDelete),
            json(204, ""), "DELETE", "/api/users/me", std::nullopt, "undocumented" },
        { "available models, 422", call(&Client::listAvailableModelsApiUserAvailableModelsGet),
            json(422, validation), "GET", "/api/user/available-models", std::nullopt,
            "unprocessableContent" },
        { "preference change sends its body",
            call(&Client::patchPreferencesApiUserPreferencesPatch), json(404, ""), "PATCH",
            "/api/user/preferences", QJsonValue(QJsonObject()), "undocumented" },
        { "local provider list answered 422 has no case",
            call(&Client::listLocalProvidersApiV1AdminLocalProvidersGet), json(422, validation),
            "GET", "/api/v1/admin/local-providers", std::nullopt, "undocumented" },
        { "local provider list answered with an object",
            call(&Client::listLocalProvidersApiV1AdminLocalProvidersGet), json(200, "{}"), "GET",
            "/api/v1/admin/local-providers", std::nullopt, "throws" },
        { "discovery: a POST with no body",
            call(&Client::discoverLocalProviderModelsApiV1AdminLocalProvidersProviderIdDiscoverPost,
                discover),
            json(422, validation), "POST", "/api/v1/admin/local-providers/abc/discover",
            std::nullopt, "unprocessableContent" },
        { "provider deletion",
            call(&Client::deleteLocalProviderApiV1AdminLocalProvidersProviderIdDelete,
                deleteProvider),
            json(200, "{}"), "DELETE", "/api/v1/admin/local-providers/abc", std::nullopt, "ok" },
        { "health history without days", history(std::nullopt), json(404, ""), "GET",
            "/api/v1/admin/providers/abc/health-history", std::nullopt, "undocumented" },
        { "health history, 7 days", history(7), json(404, ""), "GET",
            "/api/v1/admin/providers/abc/health-history?days=7", std::nullopt, "undocumented" },
        { "health history, 0 days", history(0), json(404, ""), "GET",
            "/api/v1/admin/providers/abc/health-history?days=0", std::nullopt, "undocumented" },
    });
}

// These paths leave the common /api prefix in places: /events/emit and /health hang directly under
// the base, so a client that assumed the prefix would fail those rows.
TEST(GeneratedOperationFamilies, VendorIngressAnalyticsWebhookHealth)
{
    namespace Signal = Ops::ReceiveVendorSignalApiVendorIngressVendorIdPost;
    namespace VendorData = Ops::DeleteVendorDataApiVendorIngressVendorIdDataOwnerDelete;
    namespace Classification = Ops::GetClassificationStatsApiV1AnalyticsClassificationStatsGet;
    namespace Regenerate = Ops::RegenerateMessageApiV1MessagesMessageIdRegeneratePost;
    namespace ModelConfig = Ops::PatchSessionModelConfigApiV1SessionsSessionIdModelConfigPatch;
    namespace Stripe = Ops::StripeWebhookApiWebhooksStripePost;
    namespace Emit = Ops::EmitEventEventsEmitPost;
    namespace Health = Ops::HealthHealthGet;

    // The object holds nested containers, a string, a negative number, a boolean and a null. It is
    // both the body given to the call and the body expected on the wire, so nothing may be dropped
    // or converted, the null included.
    const QJsonObject signal
        = object(R"({"o": {"p": [1, {}]}, "s": "x", "n": -1, "b": false, "z": null})");
    // Three rows send this same delivery and differ only in the answer: 202 with {} is accepted,
    // 200 with {} is undocumented, and 202 with [] throws because the documented body is an
    // object.
    Signal::Input delivery;
    delivery.path.vendorId = QStringLiteral("v1");
    delivery.body.json.additionalProperties = signal;
    // The two path values differ so that a mix-up shows: the target must be
    // vendor-ingress/abc/data/xyz, and swapped values would give xyz/data/abc.
    VendorData::Input vendorData;
    vendorData.path.vendorId = QStringLiteral("abc");
    vendorData.path.owner = QStringLiteral("xyz");
    // Zero days must be sent as ?days=0, not left out.
    Classification::Input classification;
    classification.query.days = 0;
    // The id fills the path and the model goes into the body, where modelId is written as
    // model_id.
    Regenerate::Input regenerate;
    regenerate.path.messageId = QStringLiteral("m1");
    regenerate.body.json.modelId = QStringLiteral("gpt");
    // Only the path is filled. The body keeps its defaults and must still go out as {}, with its
    // Content-Type.
    ModelConfig::Input modelConfig;
    modelConfig.path.sessionId = QStringLiteral("s1");
    // The expected body has exactly these six members, each under its snake_case name, such as
    // correlation_id for correlationId. The time is midnight UTC and must be written as
    // 2026-01-01T00:00:00.000Z, with the milliseconds present even though they are zero.
    Emit::Input emission;
    emission.body.json.correlationId = QStringLiteral("c");
    emission.body.json.eventId = QStringLiteral("e");
    emission.body.json.eventType = QStringLiteral("t");
    emission.body.json.occurredAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    emission.body.json.sourceModule = QStringLiteral("m");
    emission.body.json.traceId = QStringLiteral("tr");

    // Two health rows show the order of decisions. A 200 with the JSON text "up" is a documented
    // status with a body of the wrong shape, so it throws. A 503 has no case, so its plain text is
    // never held against the documented type and the outcome is undocumented. The webhook is a
    // POST without a body, and its 422 has no case either.
    run({
        { "vendor signal carries every JSON kind",
            call(&Client::receiveVendorSignalApiVendorIngressVendorIdPost, delivery),
            json(202, "{}"), "POST", "/api/vendor-ingress/v1", QJsonValue(signal), "accepted" },
        { "vendor signal answered 200",
            call(&Client::receiveVendorSignalApiVendorIngressVendorIdPost, delivery),
            json(200, "{}"), "POST", "/api/vendor-ingress/v1", QJsonValue(signal), "undocumented" },
        { "vendor signal answered 202 with an array",
            call(&Client::receiveVendorSignalApiVendorIngressVendorIdPost, delivery),
            json(202, "[]"), "POST", "/api/vendor-ingress/v1", QJsonValue(signal), "throws" },
        { "vendor data deletion fills both holes",
            call(&Client::deleteVendorDataApiVendorIngressVendorIdDataOwnerDelete, vendorData),
            json(204, ""), "DELETE", "/api/vendor-ingress/abc/data/xyz", std::nullopt,
            "undocumented" },
        { "classification statistics, 0 days",
            call(&Client::getClassificationStatsApiV1AnalyticsClassificationStatsGet,
                classification),
            json(422, validation), "GET", "/api/v1/analytics/classification-stats?days=0",
            std::nullopt, "unprocessableContent" },
        { "regeneration",
            call(&Client::regenerateMessageApiV1MessagesMessageIdRegeneratePost, regenerate),
            json(404, ""), "POST", "/api/v1/messages/m1/regenerate",
            QJsonValue(object(R"({"model_id": "gpt"})")), "undocumented" },
        { "model configuration change always sends {}",
            call(&Client::patchSessionModelConfigApiV1SessionsSessionIdModelConfigPatch,
                modelConfig),
            json(422, validation), "PATCH", "/api/v1/sessions/s1/model-config",
            QJsonValue(QJsonObject()), "unprocessableContent" },
        { "webhook: a POST with no body", call(&Client::stripeWebhookApiWebhooksStripePost),
            json(200, "{}"), "POST", "/api/webhooks/stripe", std::nullopt, "ok" },
        { "webhook answered 422 has no case", call(&Client::stripeWebhookApiWebhooksStripePost),
            json(422, validation), "POST", "/api/webhooks/stripe", std::nullopt, "undocumented" },
        { "event emission outside /api",
            call(&Client::emitEventEventsEmitPost, emission,
                [](const Emit::Output& out) {
                    // The nested array must come back whole and in order; the comparison covers
                    // the full object, so an extra member would fail too.
                    EXPECT_EQ(out.ok().body.json.additionalProperties, object(R"({"n": [1, 2]})"));
                }),
            json(200, R"({"n": [1, 2]})"), "POST", "/events/emit",
            QJsonValue(object(R"({"correlation_id": "c", "event_id": "e", "event_type": "t",
                "occurred_at": "2026-01-01T00:00:00.000Z", "source_module": "m",
                "trace_id": "tr"})")),
            "ok" },
        { "health answered with a string", call(&Client::healthHealthGet), json(200, R"("up")"),
            "GET", "/health", std::nullopt, "throws" },
        { "health answered 503", call(&Client::healthHealthGet), json(503, "down", "text/plain"),
            "GET", "/health", std::nullopt, "undocumented" },
    });
}

// Several operations here answer with similar small objects but accept different values inside
// them, so a row's outcome depends on the operation as much as on the answer.
TEST(GeneratedOperationFamilies, ModelRoutingHalvorn)
{
    namespace Apply = Ops::ApplyPresetApiV1UserModelRoutingPresetsPresetIdApplyPost;
    namespace DeletePreset = Ops::DeletePresetApiV1UserModelRoutingPresetsPresetIdDelete;
    namespace DeleteCustom = Ops::DeleteCustomTaskTypeApiV1UserModelRoutingCustomTaskTypeDelete;
    namespace AddCustom = Ops::AddCustomTaskTypeApiV1UserModelRoutingCustomPost;
    namespace Presets = Ops::ListPresetsApiV1UserModelRoutingPresetsGet;
    namespace CreatePreset = Ops::CreatePresetApiV1UserModelRoutingPresetsPost;
    namespace Reset = Ops::ResetUserRoutingApiV1UserModelRoutingResetPost;
    namespace Config = Ops::HalvornConfigApiVendorsHalvornConfigPost;
    namespace Status = Ops::HalvornStatusApiVendorsHalvornStatusGet;
    namespace Sync = Ops::HalvornSyncNowApiVendorsHalvornSyncNowPost;

    // The same bytes answer two operations. Deleting a preset documents a map of strings, so the
    // number and the object in it make the call throw. Adding a custom task type documents a
    // free-form object, so there the answer is ok and keeps all three members.
    const QByteArray mixed = R"({"a": "x", "n": 1, "o": {}})";
    // Applying and deleting a preset are separate operations with separate Input types, so "p1" is
    // set in each. The targets differ in the method and in the trailing /apply.
    Apply::Input apply;
    apply.path.presetId = QStringLiteral("p1");
    DeletePreset::Input deletePreset;
    deletePreset.path.presetId = QStringLiteral("p1");
    // The task type is a path segment for the deletion, but a body member, task_type, for the
    // addition below.
    DeleteCustom::Input deleteCustom;
    deleteCustom.path.taskType = QStringLiteral("t1");
    // The expected body holds these four members and nothing else, with modelId written as
    // model_id and taskType as task_type.
    AddCustom::Input addCustom;
    addCustom.body.json.description = QStringLiteral("d");
    addCustom.body.json.label = QStringLiteral("l");
    addCustom.body.json.modelId = QStringLiteral("m");
    addCustom.body.json.taskType = QStringLiteral("t");
    // Only the name is set, yet the expected body is {"config": {}, "name": "p"}: the untouched
    // config is written as an empty object. It is not left out, as the instruction's unset date
    // is.
    CreatePreset::Input createPreset;
    createPreset.body.json.name = QStringLiteral("p");
    // The body is a free-form map, so "key" and "extra" must both be sent, the array value
    // included.
    Config::Input config;
    config.body.json.additionalProperties = object(R"({"key": "k", "extra": [1]})");

    // The three sync rows send the same bodiless POST and let the answer decide: 202 with {} is
    // accepted, 200 with {} is undocumented, and 202 with [] throws. The reset shows that {} is a
    // valid answer where a map is documented. Creating a preset answered with 201 is undocumented,
    // so a success code of the same family is not enough.
    run({
        { "preset application: a POST with no body",
            call(&Client::applyPresetApiV1UserModelRoutingPresetsPresetIdApplyPost, apply),
            json(422, validation), "POST", "/api/v1/user/model-routing/presets/p1/apply",
            std::nullopt, "unprocessableContent" },
        { "preset deletion answered with a number member",
            call(&Client::deletePresetApiV1UserModelRoutingPresetsPresetIdDelete, deletePreset),
            json(200, mixed), "DELETE", "/api/v1/user/model-routing/presets/p1", std::nullopt,
            "throws" },
        { "custom task type deletion",
            call(&Client::deleteCustomTaskTypeApiV1UserModelRoutingCustomTaskTypeDelete,
                deleteCustom),
            json(200, R"({"deleted": "t1"})"), "DELETE", "/api/v1/user/model-routing/custom/t1",
            std::nullopt, "ok" },
        { "custom task type addition takes any member",
            call(&Client::addCustomTaskTypeApiV1UserModelRoutingCustomPost, addCustom,
                [&](const AddCustom::Output& out) {
                    // The capture by reference holds because run() awaits each call before it
                    // returns, while the bytes are still in scope.
                    EXPECT_EQ(out.ok().body.json.additionalProperties, object(mixed));
                }),
            json(200, mixed), "POST", "/api/v1/user/model-routing/custom",
            QJsonValue(object(R"({"description": "d", "label": "l", "model_id": "m",
                "task_type": "t"})")),
            "ok" },
        { "preset list, empty",
            call(&Client::listPresetsApiV1UserModelRoutingPresetsGet, {},
                [](const Presets::Output& out) { EXPECT_TRUE(out.ok().body.json.isEmpty()); }),
            json(200, "[]"), "GET", "/api/v1/user/model-routing/presets", std::nullopt, "ok" },
        { "preset creation answered 201",
            call(&Client::createPresetApiV1UserModelRoutingPresetsPost, createPreset),
            json(201, "{}"), "POST", "/api/v1/user/model-routing/presets",
            QJsonValue(object(R"({"config": {}, "name": "p"})")), "undocumented" },
        { "reset: a POST with no body, empty map",
            call(&Client::resetUserRoutingApiV1UserModelRoutingResetPost), json(200, "{}"), "POST",
            "/api/v1/user/model-routing/reset", std::nullopt, "ok" },
        { "halvorn configuration sends every member",
            call(&Client::halvornConfigApiVendorsHalvornConfigPost, config), json(422, validation),
            "POST", "/api/vendors/halvorn/config",
            QJsonValue(object(R"({"key": "k", "extra": [1]})")), "unprocessableContent" },
        { "halvorn status answered 422 has no case",
            call(&Client::halvornStatusApiVendorsHalvornStatusGet), json(422, validation), "GET",
            "/api/vendors/halvorn/status", std::nullopt, "undocumented" },
        { "halvorn sync accepted", call(&Client::halvornSyncNowApiVendorsHalvornSyncNowPost),
            json(202, "{}"), "POST", "/api/vendors/halvorn/sync-now", std::nullopt, "accepted" },
        { "halvorn sync answered 200", call(&Client::halvornSyncNowApiVendorsHalvornSyncNowPost),
            json(200, "{}"), "POST", "/api/vendors/halvorn/sync-now", std::nullopt,
            "undocumented" },
        { "halvorn sync accepted with an array",
            call(&Client::halvornSyncNowApiVendorsHalvornSyncNowPost), json(202, "[]"), "POST",
            "/api/vendors/halvorn/sync-now", std::nullopt, "throws" },
    });
}

// This family adds answers that may be any JSON value, including a bare true, false or null, and a
// documented 501 that has a case of its own.
TEST(GeneratedOperationFamilies, Vault)
{
    namespace Audit = Ops::ListMyAuditApiVaultAuditMeGet;
    namespace Credentials = Ops::ListCredentialsApiVaultCredentialsGet;
    namespace Create = Ops::CreateCredentialApiVaultCredentialsPost;
    namespace Revoke = Ops::RevokeCredentialApiVaultCredentialsCredentialIdDelete;
    namespace Authorize = Ops::AuthorizeDispenseApiVaultDispenseAuthorizePost;
    namespace Event = Ops::GetEventDetailApiVaultEventsEventIdGet;
    namespace Health = Ops::HealthApiVaultHealthGet;
    namespace Pending = Ops::ListPendingDispenseAuthorizationsApiVaultDispensePendingGet;
    namespace Settings = Ops::UpdateSettingsApiVaultSettingsPut;

    // Both parameters are optional, so zeros are sent while unset ones are not: 0 and 0 give
    // ?limit=0&offset=0, and an offset of 4 alone gives ?offset=4. The limit comes first when both
    // are present.
    const auto audit = [](std::optional<qint64> limit, std::optional<qint64> offset) {
        Audit::Input input;
        input.query.limit = limit;
        input.query.offset = offset;
        return call(&Client::listMyAuditApiVaultAuditMeGet, input);
    };
    // The expected value is captured by copy because the check runs long after this lambda has
    // returned. Rows that do not end in ok pass {}, and that value is never compared: a throwing
    // call does not reach the check, and the guard below skips other cases.
    const auto revoke = [](QJsonValue expected) {
        Revoke::Input input;
        input.path.credentialId = QStringLiteral("c 1");
        return call(&Client::revokeCredentialApiVaultCredentialsCredentialIdDelete, input,
            [expected](const Revoke::Output& out) {
                // The check also runs for the 204 row, whose output is undocumented. Calling ok()
                // on another case throws, which would replace the outcome the row expects, so the
                // case is tested first.
                if (std::holds_alternative<Revoke::Output::Ok>(out.value)) {
                    EXPECT_EQ(out.ok().body.json, expected);
                }
            });
    };
    // The event rows send one and the same request, so the answer alone accounts for their
    // different outcomes.
    const auto event = [] {
        Event::Input input;
        input.path.eventId = QStringLiteral("e1");
        return call(&Client::getEventDetailApiVaultEventsEventIdGet, input);
    };
    // The fraction ".5" has a single digit and means half a second, so rotation_due_at must decode
    // to 500 ms and not to 5. The same bytes answer the credential list, wrapped in brackets, and
    // both creation rows.
    const QByteArray credential = R"({"created_at": "2026-01-01T00:00:00Z", "id": "c1",
        "owner_id": "o", "rotation_due_at": "2026-06-01T00:00:00.5Z", "service": "s",
        "status": "active", "updated_at": "2026-01-01T00:00:00Z", "username": "u"})";
    Create::Input create;
    create.body.json.service = QStringLiteral("s");
    // The expected body comes from the schema encoder, not from a text written here. The rows thus
    // check that the call sends exactly what the encoder yields for this value, defaults included,
    // and need no change when a default does.
    const QJsonObject created = VorixAPI::Components::Schemas::encode(create.body.json).toObject();
    // The enumeration is written as its raw value, so allowOnce must appear in the body as
    // "allow_once", beside auth_id.
    Authorize::Input authorize;
    authorize.body.json.authId = QStringLiteral("a1");
    authorize.body.json.decision
        = VorixAPI::Components::Schemas::AuthorizationDecision::DecisionPayload::allowOnce;
    // Only the owner is set, and the expected body is exactly {"owner_id": "o"}: settings that
    // were not given must be left out, not sent as null.
    Settings::Input settings;
    settings.body.json.ownerId = QStringLiteral("o");

    // For the revocation, the text null is a JSON document and gives ok, while an empty body is no
    // document and throws. A 501 for an event detail yields notImplemented whether it carries HTML
    // or has neither content nor type, since that case decodes nothing. The pending list documents
    // no 501, so there the same status is undocumented.
    run({
        { "audit without paging", audit(std::nullopt, std::nullopt), json(200, "{}"), "GET",
            "/api/vault/audit/me", std::nullopt, "ok" },
        { "audit, limit then offset, zeros sent", audit(0, 0), json(200, "{}"), "GET",
            "/api/vault/audit/me?limit=0&offset=0", std::nullopt, "ok" },
        { "audit with offset only", audit(std::nullopt, 4), json(200, "[]"), "GET",
            "/api/vault/audit/me?offset=4", std::nullopt, "throws" },
        { "credential list",
            call(&Client::listCredentialsApiVaultCredentialsGet, {},
                [](const Credentials::Output& out) {
                    // The size is asserted before at(0), which must not be called on an empty
                    // list.
                    ASSERT_EQ(out.ok().body.json.size(), 1);
                    // Half a second, written as ".5Z", must come out as 500 milliseconds.
                    EXPECT_EQ(out.ok().body.json.at(0).rotationDueAt.time().msec(), 500);
                }),
            json(200, "[" + credential + "]"), "GET", "/api/vault/credentials", std::nullopt,
            "ok" },
        { "credential creation", call(&Client::createCredentialApiVaultCredentialsPost, create),
            json(201, credential), "POST", "/api/vault/credentials", QJsonValue(created),
            "created" },
        { "credential creation answered 200",
            call(&Client::createCredentialApiVaultCredentialsPost, create), json(200, credential),
            "POST", "/api/vault/credentials", QJsonValue(created), "undocumented" },
        { "revocation answered with true", revoke(QJsonValue(true)), json(200, "true"), "DELETE",
            "/api/vault/credentials/c%201", std::nullopt, "ok" },
        { "revocation answered with null", revoke(QJsonValue(QJsonValue::Null)), json(200, "null"),
            "DELETE", "/api/vault/credentials/c%201", std::nullopt, "ok" },
        { "revocation answered with an object", revoke(QJsonValue(object(R"({"ok": 1})"))),
            json(200, R"({"ok": 1})"), "DELETE", "/api/vault/credentials/c%201", std::nullopt,
            "ok" },
        { "revocation answered 200 with no JSON document", revoke({}), json(200, ""), "DELETE",
            "/api/vault/credentials/c%201", std::nullopt, "throws" },
        { "revocation answered 204", revoke({}), json(204, "", ""), "DELETE",
            "/api/vault/credentials/c%201", std::nullopt, "undocumented" },
        { "dispense decision answered with false",
            call(&Client::authorizeDispenseApiVaultDispenseAuthorizePost, authorize,
                [](const Authorize::Output& out) {
                    // A bare false is a real answer; it must not be confused with a missing body
                    // or with null.
                    EXPECT_EQ(out.ok().body.json, QJsonValue(false));
                }),
            json(200, "false"), "POST", "/api/vault/dispense/authorize",
            QJsonValue(object(R"({"auth_id": "a1", "decision": "allow_once"})")), "ok" },
        { "event detail 501 with an HTML body", event(), json(501, "<h1>later</h1>", "text/html"),
            "GET", "/api/vault/events/e1", std::nullopt, "notImplemented" },
        { "event detail 501 with no body or type", event(), json(501, "", ""), "GET",
            "/api/vault/events/e1", std::nullopt, "notImplemented" },
        { "event detail answered with an array", event(), json(200, "[]"), "GET",
            "/api/vault/events/e1", std::nullopt, "throws" },
        { "pending list answered 501",
            call(&Client::listPendingDispenseAuthorizationsApiVaultDispensePendingGet),
            json(501, ""), "GET", "/api/vault/dispense/pending", std::nullopt, "undocumented" },
        { "health answered 422 has no case", call(&Client::healthApiVaultHealthGet),
            json(422, validation), "GET", "/api/vault/health", std::nullopt, "undocumented" },
        { "settings replacement", call(&Client::updateSettingsApiVaultSettingsPut, settings),
            json(422, validation), "PUT", "/api/vault/settings",
            QJsonValue(object(R"({"owner_id": "o"})")), "unprocessableContent" },
    });

    // The 501 case is empty and has its own accessor.
    Event::Output notImplemented { Event::Output::NotImplemented {} };
    // The output is built by hand, with no call behind it, so this tests the accessors alone: the
    // one that matches the case returns, and ok() throws the unexpected-status error.
    EXPECT_NO_THROW(notImplemented.notImplemented());
    EXPECT_THROW(notImplemented.ok(), Vorix::OpenAPI::UnexpectedResponseStatusError);
}

// Besides bodies and ids, these rows send enumerations both in a body and in a query, and free
// text that has to be escaped in a query.
TEST(GeneratedOperationFamilies, Knowledge)
{
    namespace Beliefs = Ops::ListBeliefsKnowledgeBeliefsGet;
    namespace Update = Ops::UpdateBeliefKnowledgeBeliefsBeliefIdPut;
    namespace Evidence = Ops::GetBeliefEvidenceChainKnowledgeBeliefsBeliefIdEvidenceChainGet;
    namespace Retract = Ops::RetractBeliefKnowledgeBeliefsBeliefIdRetractPost;
    namespace Namespaces = Ops::ListKnowledgeNamespacesKnowledgeNamespacesGet;
    namespace CreateNamespace = Ops::CreateKnowledgeNamespaceKnowledgeNamespacesPost;
    namespace Record = Ops::CreateObservationKnowledgeObservationsPost;
    namespace Correct = Ops::CorrectObservationKnowledgeObservationsObservationIdCorrectPost;
    namespace Profile = Ops::GetKnowledgeProfileKnowledgeProfileGet;
    namespace Search = Ops::SearchKnowledgeKnowledgeSearchGet;
    namespace Schemas = VorixAPI::Components::Schemas;

    // The id has a slash and must stay one segment, b%2F1. The body is left at its defaults and is
    // still expected as {}.
    Update::Input update;
    update.path.beliefId = QStringLiteral("b/1");
    // A negative depth is passed on as ?depth=-1; whether it makes sense is for the server to
    // decide.
    Evidence::Input evidence;
    evidence.path.beliefId = QStringLiteral("b1");
    evidence.query.depth = -1;
    // Only the id is given; as with the replacement, the untouched body must still be sent as {}.
    Retract::Input retract;
    retract.path.beliefId = QStringLiteral("b1");
    // Both members are expected under their wire names, and the enumeration as its raw text:
    // {"namespace_id": "n1", "scope_level": "team"}.
    CreateNamespace::Input createNamespace;
    createNamespace.body.json.namespaceId = QStringLiteral("n1");
    createNamespace.body.json.scopeLevel = Schemas::ScopeLevel::team;
    Record::Input record;
    record.body.json.description = QStringLiteral("d");
    // The space in the id becomes %20 in the middle of the path, o%201/correct, while the
    // correction itself travels in the body.
    Correct::Input correct;
    correct.path.observationId = QStringLiteral("o 1");
    correct.body.json.correction = QStringLiteral("c");
    // The case is called _self in C++, but its raw value is "self", and that is what the query
    // must show. The order is fixed as well: ?subject_kind=self&scope=group, although a row
    // without either parameter has no query.
    Profile::Input profile;
    profile.query.subjectKind = Schemas::SubjectKind::_self;
    profile.query.scope = Schemas::ScopeLevel::group;
    // The space must become %20 and the ampersand %26; a bare ampersand would end the value after
    // "a b" and start another parameter. The copy adds only a limit of zero, which must follow the
    // text as &limit=0.
    Search::Input search;
    search.query.query = QStringLiteral("a b&c");
    Search::Input limited = search;
    limited.query.limit = 0;

    // Status codes are matched exactly, not by family: 201 is the created case for a namespace and
    // for a correction, but undocumented for a belief replacement, and 200 is undocumented for
    // recording an observation. The namespace list and the search document an object, so [] throws
    // for both, whereas the belief list documents an array.
    run({
        { "belief list keeps order",
            call(&Client::listBeliefsKnowledgeBeliefsGet, {},
                [](const Beliefs::Output& out) {
                    // The size guards the at(1) below. Reading the second element is enough to
                    // show the order, as {"b": 2} would be at index 0 if the two were swapped.
                    ASSERT_EQ(out.ok().body.json.size(), 2);
                    EXPECT_EQ(out.ok().body.json.at(1).additionalProperties, object(R"({"b": 2})"));
                }),
            json(200, R"([{"a": 1}, {"b": 2}])"), "GET", "/knowledge/beliefs", std::nullopt, "ok" },
        { "belief replacement always sends {}",
            call(&Client::updateBeliefKnowledgeBeliefsBeliefIdPut, update), json(201, "{}"), "PUT",
            "/knowledge/beliefs/b%2F1", QJsonValue(QJsonObject()), "undocumented" },
        { "evidence chain, negative depth sent",
            call(&Client::getBeliefEvidenceChainKnowledgeBeliefsBeliefIdEvidenceChainGet, evidence),
            json(200, "{}"), "GET", "/knowledge/beliefs/b1/evidence-chain?depth=-1", std::nullopt,
            "ok" },
        { "retraction always sends {}",
            call(&Client::retractBeliefKnowledgeBeliefsBeliefIdRetractPost, retract),
            json(422, validation), "POST", "/knowledge/beliefs/b1/retract",
            QJsonValue(QJsonObject()), "unprocessableContent" },
        { "namespace list is an object",
            call(&Client::listKnowledgeNamespacesKnowledgeNamespacesGet), json(200, "[]"), "GET",
            "/knowledge/namespaces", std::nullopt, "throws" },
        { "namespace creation",
            call(&Client::createKnowledgeNamespaceKnowledgeNamespacesPost, createNamespace),
            json(201, "{}"), "POST", "/knowledge/namespaces",
            QJsonValue(object(R"({"namespace_id": "n1", "scope_level": "team"})")), "created" },
        { "observation recording answered 200",
            call(&Client::createObservationKnowledgeObservationsPost, record), json(200, "{}"),
            "POST", "/knowledge/observations", QJsonValue(object(R"({"description": "d"})")),
            "undocumented" },
        { "observation correction answered 201",
            call(&Client::correctObservationKnowledgeObservationsObservationIdCorrectPost, correct),
            json(201, "{}"), "POST", "/knowledge/observations/o%201/correct",
            QJsonValue(object(R"({"correction": "c"})")), "created" },
        { "profile without narrowing", call(&Client::getKnowledgeProfileKnowledgeProfileGet),
            json(200, "{}"), "GET", "/knowledge/profile", std::nullopt, "ok" },
        { "profile, self is sent as self",
            call(&Client::getKnowledgeProfileKnowledgeProfileGet, profile), json(404, ""), "GET",
            "/knowledge/profile?subject_kind=self&scope=group", std::nullopt, "undocumented" },
        { "search: the required query alone",
            call(&Client::searchKnowledgeKnowledgeSearchGet, search), json(200, "{}"), "GET",
            "/knowledge/search?query=a%20b%26c", std::nullopt, "ok" },
        { "search: query then limit 0", call(&Client::searchKnowledgeKnowledgeSearchGet, limited),
            json(200, "[]"), "GET", "/knowledge/search?query=a%20b%26c&limit=0", std::nullopt,
            "throws" },
    });
}

// This test drives the client itself instead of going through run(), because it needs an accept
// list other than the default and looks at the content type helpers on their own.
TEST(GeneratedOperationFamilies, AcceptListAndContentTypes)
{
    namespace Devices = Ops::GetDevicesApiDevicesGet;
    using Vorix::OpenAPI::AcceptableContentType;
    auto transport = std::make_shared<FakeTransport>();
    Client client(QUrl(QStringLiteral("https://backend.test/base")),
        Vorix::OpenAPI::Configuration(), transport, {});
    // The answer's type is spelled with capitals and has a charset parameter. It must still be
    // recognised as the documented JSON type, or the await below would throw instead of giving ok.
    transport->setAnswers({ json(200, "[]", "Application/JSON; charset=utf-8") });
    Devices::Input input;
    // The quality is counted in thousandths, so 500 is written as q=0.500, and the entry without
    // one gets no q at all. JSON is listed twice; the header must keep both entries in list order,
    // neither merged nor sorted by quality.
    input.headers.accept
        = { { AcceptableContentType::json(), 500 }, { AcceptableContentType::json() } };
    EXPECT_TRUE(
        GeneratedClientTest::await(client.getDevicesApiDevicesGet(input)).ok().body.json.isEmpty());
    EXPECT_EQ(transport->sent().last().request.headerFields.value("Accept"),
        QByteArray("application/json; q=0.500, application/json"));

    // The raw text is looked up among the operation's known types without regard to case, so
    // capitals still give the json case.
    const AcceptableContentType upper
        = AcceptableContentType::fromRaw(QStringLiteral("APPLICATION/JSON"), Devices::allCases());
    EXPECT_EQ(upper.kind(), AcceptableContentType::Case::json);
    // A text that matches none of the known types is kept as other, with its spelling untouched:
    // "Text/Plain" is not folded to lower case.
    const AcceptableContentType other
        = AcceptableContentType::fromRaw(QStringLiteral("Text/Plain"), Devices::allCases());
    EXPECT_EQ(other.kind(), AcceptableContentType::Case::other);
    EXPECT_EQ(other.rawValue(), QStringLiteral("Text/Plain"));
    // A known type given as raw text equals its named case. The hash check that every table call
    // makes depends on this: it rewrites the accept list with raw texts and expects an input that
    // is equal and hashes alike.
    EXPECT_EQ(AcceptableContentType::other(QStringLiteral("application/json")),
        AcceptableContentType::json());
}
