// One table per family of the cost, credits, scheduled-job and developer operations: the request
// each call puts on the wire and the output case each answer gives, with checks of the decoded
// values where the family has something of its own (lists of texts and of objects, empty request
// records, repeated and fractional query values, HTML and plain-text answers handed over unread).

#include "ExchangeTable.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace GeneratedOperationsTest;
using VorixAPI::Client;
namespace Ops = VorixAPI::Operations;

// Drives Client methods against prepared answers, then checks how the argument-wise overloads of
// APIProtocol reach the client. A family test fills Input values, binds them to a method with
// call, sometimes adding a check of the decoded Output, and hands the rows to run with the answer
// and the expected method, target, body and case. In a row, nullopt means no body at all, which is
// not the same as an empty object. A status the operation has no case for gives "undocumented"; a
// known status whose body cannot be decoded gives "throws". The last two tests await calls
// directly on clients of their own.
TEST(GeneratedOperationFamilies, Cost)
{
    namespace Dates = Ops::CostDatesApiCostDatesGet;
    namespace Events = Ops::CostEventsApiCostEventsGet;
    namespace Top = Ops::CostTopSessionsApiCostTopSessionsGet;
    namespace History = Ops::CostHistoryApiCostHistoryGet;
    namespace Session = Ops::CostSessionApiCostSessionSessionIdGet;
    namespace Estimate = Ops::CostEstimateApiCostEstimatePost;

    // Both paging values are optional so that a row can leave either out: (nullopt, 20) has to
    // give ?offset=20 with no empty limit= before it, and (10, 20) gives ?limit=10&offset=20.
    const auto events = [](std::optional<qint64> limit, std::optional<qint64> offset) {
        Events::Input input;
        input.query.limit = limit;
        input.query.offset = offset;
        return call(&Client::costEventsApiCostEventsGet, input);
    };
    Top::Input top;
    top.query.days = 7;
    top.query.limit = 5;
    Session::Input session;
    // The slash and the space test the escaping of a path part: the value has to arrive as
    // a%2Fb%20c. A bare slash would add a segment and address another path.
    session.path.sessionId = QStringLiteral("a/b c");
    Estimate::Input estimate;
    estimate.body.json.model = QStringLiteral("m");
    // Zero is a set value, not an absent one, so the body has to hold cached_estimated_tokens: 0
    // next to the model. The members left unset do not appear, not even as null.
    estimate.body.json.cachedEstimatedTokens = 0;
    // An estimate answer that decodes. One row below cuts out the model by replacing its exact
    // text, so spacing and comma matter: if this literal is reformatted, the replacement finds
    // nothing, the answer stays complete and the row that expects "throws" fails.
    const QByteArray estimated = R"({"cache_savings_usd": 0, "cached_input_tokens": 0,
        "cost_breakdown": {"input": 0.5}, "input_tokens": 10, "model": "m", "output_tokens_max": 5,
        "pricing_tier": "p", "provider_id": "x", "safety_margin_pct": 1.5, "tokenizer_tier": "t",
        "total_estimated_usd": 0.25})";

    // Two rows show the two kinds of wrong answer. Budget gets the status it knows, 200, with an
    // array where an object is read, so decoding fails and the call throws. Today gets 201, for
    // which it has no case, so the well-formed {} does not help and the result is "undocumented".
    run({
        { "events without paging", events(std::nullopt, std::nullopt), json(200, "[]"), "GET",
            "/api/cost/events", std::nullopt, "ok" },
        { "events with offset 20 only", events(std::nullopt, 20), json(200, "[]"), "GET",
            "/api/cost/events?offset=20", std::nullopt, "ok" },
        { "events, limit before offset", events(10, 20), json(200, R"([{"usd": 1}])"), "GET",
            "/api/cost/events?limit=10&offset=20", std::nullopt, "ok" },
        { "events answered with an object", events(std::nullopt, std::nullopt), json(200, "{}"),
            "GET", "/api/cost/events", std::nullopt, "throws" },
        { "top sessions, days before limit",
            call(&Client::costTopSessionsApiCostTopSessionsGet, top), json(422, validation), "GET",
            "/api/cost/top-sessions?days=7&limit=5", std::nullopt, "unprocessableContent" },
        { "history without days", call(&Client::costHistoryApiCostHistoryGet, History::Input {}),
            json(200, "[]"), "GET", "/api/cost/history", std::nullopt, "ok" },
        { "one session in one segment",
            call(&Client::costSessionApiCostSessionSessionIdGet, session), json(200, "{}"), "GET",
            "/api/cost/session/a%2Fb%20c", std::nullopt, "ok" },
        { "dates keep their order",
            call(&Client::costDatesApiCostDatesGet, {},
                [](const Dates::Output& out) {
                    // The answer puts the later date first, so a sort on the way would show here.
                    // The parentheses around the braced list are needed too: the preprocessor
                    // splits macro arguments at commas that are protected by braces alone.
                    EXPECT_EQ(out.ok().body.json,
                        QList<QString>(
                            { QStringLiteral("2026-02-01"), QStringLiteral("2026-01-01") }));
                }),
            json(200, R"(["2026-02-01", "2026-01-01"])"), "GET", "/api/cost/dates", std::nullopt,
            "ok" },
        { "dates holding a number", call(&Client::costDatesApiCostDatesGet),
            json(200, R"(["2026-02-01", 3])"), "GET", "/api/cost/dates", std::nullopt, "throws" },
        { "budget answered with an array", call(&Client::costBudgetApiCostBudgetGet),
            json(200, "[]"), "GET", "/api/cost/budget", std::nullopt, "throws" },
        { "today answered 201", call(&Client::costTodayApiCostTodayGet), json(201, "{}"), "GET",
            "/api/cost/today", std::nullopt, "undocumented" },
        { "estimate sends only the members set",
            call(&Client::costEstimateApiCostEstimatePost, estimate,
                [](const Estimate::Output& out) {
                    // 0.5 has an exact binary form, so comparing by equality needs no tolerance.
                    // The breakdown is an open map: input is a key taken from the answer, not a
                    // declared member.
                    EXPECT_EQ(out.ok().body.json.costBreakdown.additionalProperties.value(
                                  QStringLiteral("input")),
                        0.5);
                }),
            json(200, estimated), "POST", "/api/cost/estimate",
            QJsonValue(object(R"({"model": "m", "cached_estimated_tokens": 0})")), "ok" },
        { "estimate answer without its model",
            call(&Client::costEstimateApiCostEstimatePost, estimate),
            json(200, QByteArray(estimated).replace(R"("model": "m",)", "")), "POST",
            "/api/cost/estimate",
            QJsonValue(object(R"({"model": "m", "cached_estimated_tokens": 0})")), "throws" },
    });
}

// Covers open JSON objects, whose members are kept in additionalProperties, and the line between
// no body and an empty one. Portal and unlock expect nullopt, while quote, subscribe and the
// spending-cap change expect {} although the rows set nothing.
TEST(GeneratedOperationFamilies, Credits)
{
    namespace Transactions = Ops::CreditsTransactionsApiCreditsTransactionsGet;
    namespace Breakdown = Ops::CreditsUsageBreakdownApiCreditsUsageBreakdownGet;
    namespace Packs = Ops::CreditsPacksApiCreditsPacksGet;
    namespace Balance = Ops::CreditsBalanceApiCreditsBalanceGet;
    namespace Purchase = Ops::PurchasePackApiCreditsPurchasePost;

    // Either value can be left out: (30, 50) gives ?days=30&limit=50 and (nullopt, 10) gives
    // ?limit=10. The rows spell out the whole target, so the order of the names is part of what
    // they expect.
    const auto transactions = [](std::optional<qint64> days, std::optional<qint64> limit) {
        Transactions::Input input;
        input.query.days = days;
        input.query.limit = limit;
        return call(&Client::creditsTransactionsApiCreditsTransactionsGet, input);
    };
    Breakdown::Input breakdown;
    breakdown.query.days = 7;
    // Mixes a text, an object, an array and a null at several depths. The same object serves as
    // the purchase input and as the expected body, so a dropped null or a flattened level would
    // make the two differ.
    const QJsonObject nested = object(R"({"pack": "p", "meta": {"a": [1, {"b": null}]}})");
    Purchase::Input purchase;
    purchase.body.json.additionalProperties = nested;

    run({
        { "transactions without a query", transactions(std::nullopt, std::nullopt), json(200, "[]"),
            "GET", "/api/credits/transactions", std::nullopt, "ok" },
        { "transactions, days before limit", transactions(30, 50), json(200, "[]"), "GET",
            "/api/credits/transactions?days=30&limit=50", std::nullopt, "ok" },
        { "transactions with limit only", transactions(std::nullopt, 10), json(200, "[]"), "GET",
            "/api/credits/transactions?limit=10", std::nullopt, "ok" },
        { "transactions answered with an object", transactions(std::nullopt, std::nullopt),
            json(200, "{}"), "GET", "/api/credits/transactions", std::nullopt, "throws" },
        { "usage breakdown for seven days",
            call(&Client::creditsUsageBreakdownApiCreditsUsageBreakdownGet, breakdown),
            json(200, "{}"), "GET", "/api/credits/usage-breakdown?days=7", std::nullopt, "ok" },
        { "portal is a bodiless POST", call(&Client::customerPortalApiCreditsPortalPost),
            json(200, "{}"), "POST", "/api/credits/portal", std::nullopt, "ok" },
        { "unlock is a bodiless POST",
            call(&Client::unlockSpendingCapApiCreditsSpendingCapUnlockPost), json(422, validation),
            "POST", "/api/credits/spending-cap/unlock", std::nullopt, "unprocessableContent" },
        { "quote without a billing period sends {}", call(&Client::creditsQuoteApiCreditsQuotePost),
            json(200, "{}"), "POST", "/api/credits/quote", QJsonValue(QJsonObject()), "ok" },
        { "purchase writes nested members back unchanged",
            call(&Client::purchasePackApiCreditsPurchasePost, purchase), json(200, "{}"), "POST",
            "/api/credits/purchase", QJsonValue(nested), "ok" },
        { "empty spending-cap change sends {}",
            call(&Client::updateSpendingCapApiCreditsSpendingCapPut), json(200, "{}"), "PUT",
            "/api/credits/spending-cap", QJsonValue(QJsonObject()), "ok" },
        { "subscribe answered 201", call(&Client::subscribeApiCreditsSubscribePost),
            json(201, "{}"), "POST", "/api/credits/subscribe", QJsonValue(QJsonObject()),
            "undocumented" },
        { "empty pack list",
            call(&Client::creditsPacksApiCreditsPacksGet, {},
                [](const Packs::Output& out) { EXPECT_TRUE(out.ok().body.json.isEmpty()); }),
            json(200, "[]"), "GET", "/api/credits/packs", std::nullopt, "ok" },
        { "empty balance",
            call(&Client::creditsBalanceApiCreditsBalanceGet, {},
                [](const Balance::Output& out) {
                    // An empty object is a valid balance: no member is required, so decoding gives
                    // the ok case with nothing in it. Compare the job list below, where {} throws
                    // because items is missing.
                    EXPECT_TRUE(out.ok().body.json.additionalProperties.isEmpty());
                }),
            json(200, "{}"), "GET", "/api/credits/balance", std::nullopt, "ok" },
        { "state answered with an array", call(&Client::creditsStateApiCreditsStateGet),
            json(200, "[]"), "GET", "/api/credits/state", std::nullopt, "throws" },
    });
}

// The good status differs by operation: creation has 201, deletion 204 and run 200. Creation and
// deletion are also answered with 200, which has to come back as "undocumented" and not pass for a
// success.
TEST(GeneratedOperationFamilies, ScheduledJobs)
{
    namespace List = Ops::ListCronJobsApiCronJobsGet;
    namespace Create = Ops::CreateCronJobApiCronJobsPost;
    namespace Update = Ops::UpdateCronJobApiCronJobsJobIdPatch;
    namespace Delete = Ops::DeleteCronJobApiCronJobsJobIdDelete;
    namespace Run = Ops::RunCronJobApiCronJobsJobIdRunPost;

    Create::Input create;
    create.body.json.name = QStringLiteral("n");
    create.body.json.prompt = QStringLiteral("p");
    // Copied after name and prompt are set, so the two inputs differ in enabled alone. An explicit
    // false has to be written to the body; create leaves the member unset and expects it to be
    // missing there.
    Create::Input disabled = create;
    disabled.body.json.enabled = false;
    Update::Input update;
    // The slash checks that the identifier stays one segment, j%2F1. The run input below uses the
    // same value because there a fixed part has to follow the escaped one:
    // /api/cron/jobs/j%2F1/run.
    update.path.jobId = QStringLiteral("j/1");
    Delete::Input remove;
    remove.path.jobId = QStringLiteral("j1");
    Run::Input trigger;
    trigger.path.jobId = QStringLiteral("j/1");
    // A creation answer that decodes. Two rows break a copy of it: one removes job_id with its
    // comma, which leaves valid JSON, the other shortens created_at to 2026-01-02, a date without
    // a time, which decoding refuses. Both search for exact text, so they have to be kept in step
    // with this literal.
    const QByteArray job = R"({"created_at": "2026-01-02T03:04:05Z", "enabled": true,
        "job_id": "j1", "name": "n", "prompt": "p"})";
    // Shared by the rows that send create, whatever they are answered: a wrong status or an answer
    // that cannot be decoded changes nothing about the request that went out before it.
    const QJsonValue createBody = object(R"({"name": "n", "prompt": "p"})");

    // In the 204 row the answer carries HTML text, yet the case is "noContent": the status alone
    // decides, and the body is neither decoded nor held against the answer.
    run({
        { "list with no jobs",
            call(&Client::listCronJobsApiCronJobsGet, {},
                [](const List::Output& out) { EXPECT_TRUE(out.ok().body.json.items.isEmpty()); }),
            json(200, R"({"items": []})"), "GET", "/api/cron/jobs", std::nullopt, "ok" },
        { "list without items", call(&Client::listCronJobsApiCronJobsGet), json(200, "{}"), "GET",
            "/api/cron/jobs", std::nullopt, "throws" },
        { "creation sends exactly name and prompt",
            call(&Client::createCronJobApiCronJobsPost, create,
                [](const Create::Output& out) { EXPECT_EQ(out.created().body.json.jobId, "j1"); }),
            json(201, job), "POST", "/api/cron/jobs", createBody, "created" },
        { "enabled false is sent", call(&Client::createCronJobApiCronJobsPost, disabled),
            json(201, job), "POST", "/api/cron/jobs",
            QJsonValue(object(R"({"name": "n", "prompt": "p", "enabled": false})")), "created" },
        { "creation answered 200", call(&Client::createCronJobApiCronJobsPost, create),
            json(200, job), "POST", "/api/cron/jobs", createBody, "undocumented" },
        { "creation answer without its identifier",
            call(&Client::createCronJobApiCronJobsPost, create),
            json(201, QByteArray(job).replace(R"("job_id": "j1",)", "")), "POST", "/api/cron/jobs",
            createBody, "throws" },
        { "creation answer with a date that is no date",
            call(&Client::createCronJobApiCronJobsPost, create),
            json(201, QByteArray(job).replace("2026-01-02T03:04:05Z", "2026-01-02")), "POST",
            "/api/cron/jobs", createBody, "throws" },
        { "update always sends {}", call(&Client::updateCronJobApiCronJobsJobIdPatch, update),
            json(422, validation), "PATCH", "/api/cron/jobs/j%2F1", QJsonValue(QJsonObject()),
            "unprocessableContent" },
        { "deletion 204 with a body", call(&Client::deleteCronJobApiCronJobsJobIdDelete, remove),
            json(204, "<p>gone</p>", "text/html"), "DELETE", "/api/cron/jobs/j1", std::nullopt,
            "noContent" },
        { "deletion answered 200", call(&Client::deleteCronJobApiCronJobsJobIdDelete, remove),
            json(200, "{}"), "DELETE", "/api/cron/jobs/j1", std::nullopt, "undocumented" },
        { "run not triggered, /run after the one segment",
            call(&Client::runCronJobApiCronJobsJobIdRunPost, trigger,
                [](const Run::Output& out) { EXPECT_FALSE(out.ok().body.json.triggered); }),
            json(200, R"({"job_id": "j/1", "triggered": false})"), "POST",
            "/api/cron/jobs/j%2F1/run", std::nullopt, "ok" },
    });
}

// Operations that look alike can differ in the statuses they know. The same 422 answer gives
// "undocumented" for the recent instructions and the manifest, which have no case for it, but
// "unprocessableContent" for the debug context.
TEST(GeneratedOperationFamilies, InstructionsAndContextBuilder)
{
    namespace Maintenance = Ops::
        CbSnapshotInspectionPayloadMaintenanceApiDevContextBuilderMaintenanceCbSnapshotInspectionPayloadsPost;
    namespace Preview = Ops::PreviewContextApiDevContextBuilderPreviewPost;
    namespace Manifest = Ops::DevMirrorContextBuilderManifest;

    // Two members are set, and the body has to hold exactly those two. The row before it calls the
    // same operation with no input and expects {}, so a body is sent even when there is nothing to
    // put in it.
    Maintenance::Input some;
    some.body.json.apply = true;
    some.body.json.limit = 50;
    Preview::Input preview;
    // The profile stays unset and must not appear in the body. The row answers 204 with an empty
    // text; preview has no case for that status, so the result is "undocumented" and not a
    // decoding failure.
    preview.body.json.sessionId = QStringLiteral("s1");
    // Nests object, array, object and array, with a null and a fraction among the values. The
    // manifest has to keep all of it, since it is read as an open object.
    const QByteArray deep = R"({"a": {"b": [1, "x", null, {"c": [true]}]}, "n": 1.5})";

    run({
        { "recent instructions answered 422 has no case",
            call(&Client::agentRecentInstructionsApiDevAgentRecentInstructionsGet),
            json(422, validation), "GET", "/api/dev/agent/recent-instructions", std::nullopt,
            "undocumented" },
        { "manifest answered 422 has no case", call(&Client::devMirrorContextBuilderManifest),
            json(422, validation), "GET", "/api/dev/context-builder/manifest", std::nullopt,
            "undocumented" },
        { "debug context answered 422",
            call(&Client::debugContextApiDevContextBuilderDebugContextGet), json(422, validation),
            "GET", "/api/dev/context-builder/debug/context", std::nullopt, "unprocessableContent" },
        { "manifest keeps nested members",
            call(&Client::devMirrorContextBuilderManifest, {},
                [deep](const Manifest::Output& out) {
                    // The literal is parsed again for the comparison, so JSON values are compared:
                    // spacing and member order do not count, but types, nulls and nesting do.
                    EXPECT_EQ(out.ok().body.json.additionalProperties, object(deep));
                }),
            json(200, deep), "GET", "/api/dev/context-builder/manifest", std::nullopt, "ok" },
        { "manifest answered with a text", call(&Client::devMirrorContextBuilderManifest),
            json(200, R"("x")"), "GET", "/api/dev/context-builder/manifest", std::nullopt,
            "throws" },
        { "maintenance with nothing set sends {}",
            call(
                &Client::
                    cbSnapshotInspectionPayloadMaintenanceApiDevContextBuilderMaintenanceCbSnapshotInspectionPayloadsPost),
            json(200, "{}"), "POST",
            "/api/dev/context-builder/maintenance/cb-snapshot-inspection-payloads",
            QJsonValue(QJsonObject()), "ok" },
        { "maintenance with apply and limit only",
            call(
                &Client::
                    cbSnapshotInspectionPayloadMaintenanceApiDevContextBuilderMaintenanceCbSnapshotInspectionPayloadsPost,
                some),
            json(200, "{}"), "POST",
            "/api/dev/context-builder/maintenance/cb-snapshot-inspection-payloads",
            QJsonValue(object(R"({"apply": true, "limit": 50})")), "ok" },
        { "preview without a profile",
            call(&Client::previewContextApiDevContextBuilderPreviewPost, preview), json(204, ""),
            "POST", "/api/dev/context-builder/preview",
            QJsonValue(object(R"({"session_id": "s1"})")), "undocumented" },
    });
}

// Covers query values that are optional, required, repeated or fractional, and the explorer page,
// whose HTML reaches the caller as a body still to be read instead of decoded JSON.
TEST(GeneratedOperationFamilies, KnowledgeGraph)
{
    namespace Analytics = Ops::AnalyticsApiDevGraphAnalyticsGet;
    namespace Edges = Ops::ListEdgesApiDevGraphEdgesGet;
    namespace Find = Ops::FindEntriesApiDevGraphFindEntriesGet;
    namespace Traverse = Ops::TraverseApiDevGraphTraverseGet;
    namespace Export = Ops::ExportMemoryGraphApiDevGraphMemoryExportGet;
    namespace Node = Ops::GetNodeApiDevGraphNodeNodeIdGet;
    namespace Infer = Ops::InferOwnerApiDevGraphInferPost;
    namespace Explorer = Ops::GraphExplorerApiDevGraphExplorerGet;

    Analytics::Input analytics;
    analytics.query.topLimit = 10;
    analytics.query.hubThreshold = 3;
    Edges::Input edges;
    edges.query.offset = 100;
    // Left as built. The query text is not optional here, so it goes out empty as ?query=, while
    // the unset method and limit are left out altogether.
    Find::Input find;
    Find::Input narrowed;
    // The ampersand has to become %26; left bare, it would end the value at a and start a second
    // parameter named b. The limit is assigned before the method, yet the target has the method
    // first: the operation fixes the order, not the assignments.
    narrowed.query.query = QStringLiteral("a&b");
    narrowed.query.limit = 5;
    narrowed.query.method = QStringLiteral("fuzzy");
    Traverse::Input traverse;
    // A list is sent as one pair for each element, in list order: entry=a%20b&entry=c. The space
    // becomes %20 here, not a plus sign.
    traverse.query.entry = { QStringLiteral("a b"), QStringLiteral("c") };
    traverse.query.maxDepth = 2;
    traverse.query.minWeight = 0.5;
    // Takes over the entries and the depth, so only the weight differs. The weight is a fractional
    // type even when its value is whole, so 1 has to be written as 1.0, while 0.5 stays 0.5.
    Traverse::Input whole = traverse;
    whole.query.minWeight = 1;
    Export::Input exported;
    // Assigned in the reverse of the expected order: the target has max_nodes=9 before mode=full.
    exported.query.mode = QStringLiteral("full");
    exported.query.maxNodes = 9;
    Node::Input node;
    // The row with this input is answered with an array and throws, but it still states the target
    // n%2F1: a failing answer does not excuse a wrong request.
    node.path.nodeId = QStringLiteral("n/1");
    Infer::Input infer;
    // The owner travels in the query although the call is a POST, and the row expects no body, not
    // even {}.
    infer.query.owner = QStringLiteral("o");
    const QByteArray page = "<html><body>graph</body></html>";
    // Makes a call whose check compares the page with the bytes sent. The inner lambda copies
    // expected because it runs after this one has returned; a captured reference would depend on
    // the caller's object still being there.
    const auto explorer = [](const QByteArray& expected) {
        return call(&Client::graphExplorerApiDevGraphExplorerGet, {},
            [expected](
                const Explorer::Output& out) { EXPECT_EQ(readAll(out.ok().body.html), expected); });
    };

    // The json helper also builds answers of other types, named by its third argument. For the
    // explorer, HTML with a charset is accepted, while a JSON label or a 200 without a body
    // throws. A 404 is "undocumented" although its type is wrong as well, because the status is
    // judged first. The last column belongs to the operation, not to the answer: it stays
    // text/html where the answer is JSON.
    run({
        { "analytics without a query", call(&Client::analyticsApiDevGraphAnalyticsGet),
            json(200, "{}"), "GET", "/api/dev/graph/analytics", std::nullopt, "ok" },
        { "analytics, top limit before hub threshold",
            call(&Client::analyticsApiDevGraphAnalyticsGet, analytics), json(200, "{}"), "GET",
            "/api/dev/graph/analytics?top_limit=10&hub_threshold=3", std::nullopt, "ok" },
        { "edges with offset only", call(&Client::listEdgesApiDevGraphEdgesGet, edges),
            json(200, "{}"), "GET", "/api/dev/graph/edges?offset=100", std::nullopt, "ok" },
        { "find entries always sends its query, empty too",
            call(&Client::findEntriesApiDevGraphFindEntriesGet, find), json(200, "{}"), "GET",
            "/api/dev/graph/find-entries?query=", std::nullopt, "ok" },
        { "find entries: query, method, limit",
            call(&Client::findEntriesApiDevGraphFindEntriesGet, narrowed), json(200, "{}"), "GET",
            "/api/dev/graph/find-entries?query=a%26b&method=fuzzy&limit=5", std::nullopt, "ok" },
        { "traverse repeats entry, fraction kept",
            call(&Client::traverseApiDevGraphTraverseGet, traverse), json(200, "{}"), "GET",
            "/api/dev/graph/traverse?entry=a%20b&entry=c&max_depth=2&min_weight=0.5", std::nullopt,
            "ok" },
        { "traverse writes a whole weight as 1.0",
            call(&Client::traverseApiDevGraphTraverseGet, whole), json(200, "{}"), "GET",
            "/api/dev/graph/traverse?entry=a%20b&entry=c&max_depth=2&min_weight=1.0", std::nullopt,
            "ok" },
        { "memory export, max nodes before mode",
            call(&Client::exportMemoryGraphApiDevGraphMemoryExportGet, exported), json(200, "{}"),
            "GET", "/api/dev/graph/memory-export?max_nodes=9&mode=full", std::nullopt, "ok" },
        { "one node in one segment", call(&Client::getNodeApiDevGraphNodeNodeIdGet, node),
            json(200, "[]"), "GET", "/api/dev/graph/node/n%2F1", std::nullopt, "throws" },
        { "infer sends only its owner", call(&Client::inferOwnerApiDevGraphInferPost, infer),
            json(200, "{}"), "POST", "/api/dev/graph/infer?owner=o", std::nullopt, "ok" },
        { "rebuild is a bodiless POST", call(&Client::rebuildGraphApiDevGraphRebuildPost),
            json(200, "{}"), "POST", "/api/dev/graph/rebuild", std::nullopt, "ok" },
        { "memory demo without a query", call(&Client::seedMemoryDemoApiDevGraphSeedMemoryDemoPost),
            json(200, "{}"), "POST", "/api/dev/graph/seed-memory-demo", std::nullopt, "ok" },
        { "stats answered 422 has no case", call(&Client::graphStatsApiDevGraphStatsGet),
            json(422, validation), "GET", "/api/dev/graph/stats", std::nullopt, "undocumented" },
        { "nodes answered 422", call(&Client::listNodesApiDevGraphNodesGet), json(422, validation),
            "GET", "/api/dev/graph/nodes", std::nullopt, "unprocessableContent" },
        { "explorer page handed over as sent", explorer(page),
            json(200, page, "text/html; charset=utf-8"), "GET", "/api/dev/graph/explorer",
            std::nullopt, "ok", "text/html" },
        { "explorer answered as JSON", call(&Client::graphExplorerApiDevGraphExplorerGet),
            json(200, "{}"), "GET", "/api/dev/graph/explorer", std::nullopt, "throws",
            "text/html" },
        { "explorer without a body", call(&Client::graphExplorerApiDevGraphExplorerGet),
            bodiless(200, "text/html"), "GET", "/api/dev/graph/explorer", std::nullopt, "throws",
            "text/html" },
        { "explorer answered 404", call(&Client::graphExplorerApiDevGraphExplorerGet),
            json(404, "no"), "GET", "/api/dev/graph/explorer", std::nullopt, "undocumented",
            "text/html" },
    });
}

// Covers reserved characters in path parts, bodies with a single member, lists of objects and
// plain-text snapshots. A list is refused as a whole when one element is of the wrong kind: [{},
// "x"] throws and does not give a list of one.
TEST(GeneratedOperationFamilies, HeartbeatControlsAndMirrors)
{
    namespace Owner = Ops::InspectHeartbeatOwnerApiDevHeartbeatOwnerGet;
    namespace Clear
        = Ops::ClearHeartbeatSuppressionApiDevHeartbeatOwnerControlsClearSuppressionPost;
    namespace Snooze
        = Ops::SnoozeHeartbeatSuppressionApiDevHeartbeatOwnerControlsSnoozeSuppressionPost;
    namespace Trigger = Ops::TriggerHeartbeatTaskApiDevHeartbeatTriggerPost;
    namespace Knowledge = Ops::MirrorKnowledgeApiDevMirrorKnowledgeGet;
    namespace Snapshot = Ops::MirrorMessagingSnapshotApiDevMirrorMessagingSnapshotGet;
    namespace Checkpoints = Ops::MirrorVendorCheckpointsApiDevMirrorVendorCheckpointsVendorIdGet;

    // The two rows test escaping from both sides: a:b/c d becomes a%3Ab%2Fc%20d, while Az0-._~
    // stays as it is, since URIs reserve none of these characters. The limit of 20 then follows
    // the path as ?limit=20.
    const auto owner = [](const QString& name, std::optional<qint64> limit) {
        Owner::Input input;
        input.path.owner = name;
        input.query.limit = limit;
        return call(&Client::inspectHeartbeatOwnerApiDevHeartbeatOwnerGet, input);
    };
    Clear::Input clear;
    clear.path.owner = QStringLiteral("o");
    Snooze::Input snooze;
    snooze.path.owner = QStringLiteral("o");
    // The one body member that is set. It is written as topic_key, and the owner above goes into
    // the path and must not turn up in the body.
    snooze.body.json.topicKey = QStringLiteral("t");
    Trigger::Input trigger;
    trigger.body.json.taskKey = QStringLiteral("k");
    Checkpoints::Input checkpoints;
    // Colon and slash are both escaped, giving v%3A1%2F2, so the vendor stays the last segment of
    // the path.
    checkpoints.path.vendorId = QStringLiteral("v:1/2");
    // The literal macro takes the length from the array, so the zero byte and the text after it
    // are kept; building from a plain char pointer would stop at the zero. The space after \x00
    // matters too: with the e of "end" directly behind it, the escape would take in that letter as
    // a hex digit.
    const QByteArray text = QByteArrayLiteral("line one\r\nzwei \xc3\xbc\x00 end");
    const auto snapshot = [text]() {
        return call(&Client::mirrorMessagingSnapshotApiDevMirrorMessagingSnapshotGet, {},
            [text](const Snapshot::Output& out) {
                // The row labels these bytes iso-8859-1 although they hold a UTF-8 ü. Converting
                // by the label would turn its two bytes into four, so equality shows that the
                // charset is left to the caller.
                EXPECT_EQ(readAll(out.ok().body.plainText), text);
            });
    };

    // For the snapshots a charset behind text/plain does no harm, but a 200 labelled as JSON
    // throws, even though {} would be readable as text.
    run({
        { "owner with colon, slash and space", owner(QStringLiteral("a:b/c d"), std::nullopt),
            json(200, "{}"), "GET", "/api/dev/heartbeat/a%3Ab%2Fc%20d", std::nullopt, "ok" },
        { "unreserved owner unchanged, limit 20", owner(QStringLiteral("Az0-._~"), 20),
            json(200, "{}"), "GET", "/api/dev/heartbeat/Az0-._~?limit=20", std::nullopt, "ok" },
        { "clear suppression sends {}",
            call(&Client::clearHeartbeatSuppressionApiDevHeartbeatOwnerControlsClearSuppressionPost,
                clear),
            json(200, "{}"), "POST", "/api/dev/heartbeat/o/controls/clear-suppression",
            QJsonValue(QJsonObject()), "ok" },
        { "snooze sends its topic only",
            call(&Client::
                     snoozeHeartbeatSuppressionApiDevHeartbeatOwnerControlsSnoozeSuppressionPost,
                snooze),
            json(422, validation), "POST", "/api/dev/heartbeat/o/controls/snooze-suppression",
            QJsonValue(object(R"({"topic_key": "t"})")), "unprocessableContent" },
        { "trigger sends its task key",
            call(&Client::triggerHeartbeatTaskApiDevHeartbeatTriggerPost, trigger), json(201, "{}"),
            "POST", "/api/dev/heartbeat/trigger", QJsonValue(object(R"({"task_key": "k"})")),
            "undocumented" },
        { "knowledge mirror, empty list",
            call(&Client::mirrorKnowledgeApiDevMirrorKnowledgeGet, {},
                [](const Knowledge::Output& out) { EXPECT_TRUE(out.ok().body.json.isEmpty()); }),
            json(200, "[]"), "GET", "/api/dev/mirror/knowledge", std::nullopt, "ok" },
        { "knowledge mirror answered with an object",
            call(&Client::mirrorKnowledgeApiDevMirrorKnowledgeGet), json(200, "{}"), "GET",
            "/api/dev/mirror/knowledge", std::nullopt, "throws" },
        { "messaging mirror with a non-object element",
            call(&Client::mirrorMessagingApiDevMirrorMessagingGet), json(200, R"([{}, "x"])"),
            "GET", "/api/dev/mirror/messaging", std::nullopt, "throws" },
        { "messaging mirror answered 422 has no case",
            call(&Client::mirrorMessagingApiDevMirrorMessagingGet), json(422, validation), "GET",
            "/api/dev/mirror/messaging", std::nullopt, "undocumented" },
        { "snapshot bytes exactly as sent", snapshot(),
            json(200, text, "text/plain; charset=iso-8859-1"), "GET",
            "/api/dev/mirror/messaging/snapshot", std::nullopt, "ok", "text/plain" },
        { "snapshot labelled JSON",
            call(&Client::mirrorKnowledgeSnapshotApiDevMirrorKnowledgeSnapshotGet), json(200, "{}"),
            "GET", "/api/dev/mirror/knowledge/snapshot", std::nullopt, "throws", "text/plain" },
        { "snapshot answered 422 has no case",
            call(&Client::mirrorKnowledgeSnapshotApiDevMirrorKnowledgeSnapshotGet),
            json(422, validation), "GET", "/api/dev/mirror/knowledge/snapshot", std::nullopt,
            "undocumented", "text/plain" },
        { "vendor checkpoints in one segment, 422",
            call(&Client::mirrorVendorCheckpointsApiDevMirrorVendorCheckpointsVendorIdGet,
                checkpoints),
            json(422, validation), "GET", "/api/dev/mirror/vendor-checkpoints/v%3A1%2F2",
            std::nullopt, "unprocessableContent" },
    });
}

namespace {

// A client whose requirement for one operation answers from the test, so that the convenience
// method of the interface can be watched handing its arguments over.
class BlobRecorder : public Client
{
public:
    using Blob = Ops::ObservabilityFetchEventBlob::Output;

    // The address and the transport are there because the constructor of Client takes them; the
    // overridden operation answers by itself and uses neither.
    BlobRecorder()
        : Client(QUrl(QStringLiteral("https://backend.test")), Vorix::OpenAPI::Configuration(),
            std::make_shared<FakeTransport>(), {})
    {
    }

    // This form takes a whole Input, and the three-argument convenience method ends up here. Being
    // a coroutine, it hands its exception to whoever awaits the task instead of throwing at the
    // call. Input comes by value, so the coroutine owns what it records.
    QCoro::Task<Blob> observabilityFetchEventBlob(
        Ops::ObservabilityFetchEventBlob::Input input) override
    {
        // Recorded before the failure is decided, so a refused call counts as well; the test
        // relies on that when it expects two entries.
        received.append(input);
        if (fail)
            throw std::runtime_error("refused");
        // The status 418 is what the test looks for to see that this very answer came back
        // unchanged.
        co_return Blob { Blob::Undocumented { 418, {} } };
    }

    // The inputs in call order, those of refused calls included.
    QList<Ops::ObservabilityFetchEventBlob::Input> received;
    // Read at every call, so one object can first answer and then refuse.
    bool fail = false;
};

} // namespace

// Called through the interface, the convenience method builds an Input and calls the requirement,
// which virtual dispatch resolves to the override in BlobRecorder. The first call checks arguments
// and answer, the second the way an error takes back.
TEST(APIProtocolConvenience, HandsItsArgumentsToTheRequirementOfTheSameImplementation)
{
    namespace Blob = Ops::ObservabilityFetchEventBlob;
    BlobRecorder recorder;
    // The reference is needed: the override in BlobRecorder hides the other overloads of that
    // name, so the three-argument form could not be called on recorder itself.
    VorixAPI::APIProtocol& api = recorder;

    Blob::Input::Path path;
    path.eventId = QStringLiteral("e/1");
    path.which = Blob::Input::Path::WhichPayload::output;
    Blob::Input::Query query;
    query.maxBytes = 0;
    Blob::Input::Headers headers;
    headers.accept = { { Vorix::OpenAPI::AcceptableContentType::json(), 300 } };

    // An undocumented answer comes back as it is; the input is the arguments, member by member.
    const Blob::Output output
        = GeneratedClientTest::await(api.observabilityFetchEventBlob(path, query, headers));
    EXPECT_STREQ(output.caseName(), "undocumented");
    // std::get throws when the output holds another alternative, so a wrong case ends the test
    // here and no status is compared that does not exist.
    EXPECT_EQ(std::get<Blob::Output::Undocumented>(output.value).statusCode, 418);
    // Asserted, not just expected, because the calls of first() below need an entry in the list.
    ASSERT_EQ(recorder.received.size(), 1);
    EXPECT_EQ(recorder.received.first().path, path);
    EXPECT_EQ(recorder.received.first().query, query);
    EXPECT_EQ(recorder.received.first().headers, headers);
    EXPECT_EQ(path.eventId, QStringLiteral("e/1")); // the caller keeps its values

    // A failing requirement fails the convenience method with the same error.
    recorder.fail = true;
    // The error appears when the task is awaited, so the await has to stand inside the macro.
    EXPECT_THROW(GeneratedClientTest::await(api.observabilityFetchEventBlob(path, query, headers)),
        std::runtime_error);
    // The second entry shows that the failing call did reach the override and did not fail on the
    // way there.
    EXPECT_EQ(recorder.received.size(), 2);
}

// Follows the convenience methods through a plain Client down to the request its transport
// receives, for two shapes of input: headers alone, and path, headers and body together.
TEST(APIProtocolConvenience, BuildsTheInputOfEveryShape)
{
    namespace Remove = Ops::RemoveTagApiAgentTagsTagIdApplyDelete;
    // Held by the test as well as by the client, so that the answer can be set beforehand and the
    // sent requests read afterwards.
    auto transport = std::make_shared<FakeTransport>();
    Client client(QUrl(QStringLiteral("https://backend.test")), Vorix::OpenAPI::Configuration(),
        transport, {});
    VorixAPI::APIProtocol& api = client;
    // One 422 serves both calls below and gives two results: the first operation has no case for
    // it and reports "undocumented", the tag removal has one and reports "unprocessableContent".
    transport->setAnswers({ json(422, validation) });

    // Headers alone.
    EXPECT_STREQ(
        GeneratedClientTest::await(api.meApiAuthMeGet(Ops::MeApiAuthMeGet::Input::Headers {}))
            .caseName(),
        "undocumented");
    // A DELETE with a body: path, headers and body.
    Remove::Input::Path path;
    path.tagId = QStringLiteral("t 1");
    // The braces in the middle stand for default headers. Nothing is set in the body either, but
    // it still has to go out with the DELETE, which the last check of this test confirms.
    EXPECT_STREQ(GeneratedClientTest::await(
                     api.removeTagApiAgentTagsTagIdApplyDelete(path, {}, Remove::Input::Body {}))
                     .caseName(),
        "unprocessableContent");

    // Ends the test on a wrong count, since the checks below read the requests by position, in the
    // order of the calls.
    ASSERT_EQ(transport->sent().size(), 2);
    EXPECT_EQ(transport->sent().at(0).request.path, QByteArray("/api/auth/me"));
    EXPECT_EQ(transport->sent().at(1).request.method, QByteArray("DELETE"));
    // The tag t 1 is escaped to t%201, and the fixed /apply follows it as a segment of its own.
    EXPECT_EQ(transport->sent().at(1).request.path, QByteArray("/api/agent/tags/t%201/apply"));
    EXPECT_TRUE(transport->sent().at(1).body.has_value());
}
