// One table per family of the agent, activity and administration operations that the application
// itself does not call: session memory and world state, working memory, billing and promotion
// administration, decisions, goals and guidance, and activity. Each row is the request a call puts
// on the wire and the output case its answer gives, with checks of the decoded values where the
// family has something of its own (a required query item that is never left out, identifiers that
// render another operation's path, free-form and any-JSON answers, dates in request bodies).

#include "ExchangeTable.h"

#include "API/Generated/ClientError.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace GeneratedOperationsTest;
using VorixAPI::Client;
namespace Ops = VorixAPI::Operations;
namespace Schemas = VorixAPI::Components::Schemas;

// Drives the generated client through tables of exchanges, one table per test, each handed to run.
// A row lists, in order, a label, the call, the prepared answer, the expected verb, the expected
// path with query, the expected body (nullopt for none) and the name of the outcome. Inputs are
// built before the table so that several rows can send the same request and differ only in the
// answer. The outcome "throws" covers an answer that does not decode as well as a call refused
// before sending; the refused ones have an empty verb and path. A check passed to call looks into
// the decoded output, for values the outcome name cannot show.
TEST(GeneratedOperationFamilies, SessionMemoryAndWorldState)
{
    namespace Search = Ops::SearchMemoryApiAgentSessionsMemorySearchGet;
    namespace Index = Ops::GetRetainedMemoryIndexApiAgentSessionsRetainedMemoryIndexGet;
    namespace Detail = Ops::GetRetainedMemoryDetailApiAgentSessionsRetainedMemoryEpisodeIdGet;
    namespace Subjects = Ops::ListSubjectsApiAgentSessionsSubjectsGet;
    namespace Episodes = Ops::ListSubjectEpisodesApiAgentSessionsSubjectsSubjectRefEpisodesGet;
    namespace Summary = Ops::GetSubjectSummaryApiAgentSessionsSubjectsSubjectRefSummaryGet;
    namespace History = Ops::ListWorldStateHistoryApiAgentWorldStateHistoryGet;
    namespace Snapshot = Ops::GetWorldStateSnapshotApiAgentWorldStateSnapshotIdGet;
    namespace Feed = Ops::GetAttentionFeedApiAttentionFeedGet;

    // Builds a search call from a text and an optional limit. With nullopt the limit stays out of
    // the URL, while -1 goes out as limit=-1. The text is different: a null QString still yields
    // "?query=", so the item is present even with nothing after the equals sign.
    const auto search = [](const QString& text, std::optional<qint64> limit) {
        Search::Input input;
        input.query.query = text;
        input.query.limit = limit;
        return call(&Client::searchMemoryApiAgentSessionsMemorySearchGet, input);
    };
    // False and 0 are set values here, not absent ones. The row expects
    // "review_due_only=false&limit=0", so code that left out an item because its value is false or
    // zero would fail it.
    Index::Input reviewDue;
    reviewDue.query.reviewDueOnly = false;
    reviewDue.query.limit = 0;
    // With the identifier "index", the detail path comes out equal to the path of the index
    // operation. The request alone cannot tell the two apart; the method that was called decides
    // how the answer is decoded. Hence an episode body gives "ok" and {"items": []} gives "throws"
    // for the same URL.
    Detail::Input detail;
    detail.path.episodeId = QStringLiteral("index");
    Subjects::Input subjects;
    subjects.query.limit = 0;
    // The slash in the identifier has to reach the wire as %2F, giving "subjects/a%2Fb/episodes".
    // Left as it is, it would split the identifier into two path segments and address a different
    // path.
    Episodes::Input episodes;
    episodes.path.subjectRef = QStringLiteral("a/b");
    episodes.query.limit = 2;
    // A space inside a path segment must become %20, so the expected path holds "s%201".
    Summary::Input summary;
    summary.path.subjectRef = QStringLiteral("s 1");
    // Sets both query items so that the row can pin their order: "view=planning&limit=-1". The
    // negative limit is passed on unchanged, and it is the 422 answer that rejects it.
    History::Input history;
    history.query.view = History::Input::Query::ViewPayload::planning;
    history.query.limit = -1;
    // The same overlap as with the episode "index": this identifier renders the path of the
    // history operation, yet the answer still goes to the snapshot operation's own output cases.
    Snapshot::Input snapshot;
    snapshot.path.snapshotId = QStringLiteral("history");
    Feed::Input feed;
    feed.query.limit = -3;
    // The two dates differ in form: recorded_at has no fraction of a second and updated_at has one
    // of .125. The answer decodes only if both forms are accepted within one object.
    const QByteArray episode = R"({"episode_id": "e1", "recorded_at": "2026-02-03T04:05:06Z",
        "updated_at": "2026-02-03T04:05:06.125Z"})";

    // The table separates two kinds of unwelcome answer. A status with no case of its own, such as
    // 404, gives "undocumented" even with an empty body that is not JSON. A 200 whose body lacks a
    // required member gives "throws", as with a search answer without query_fingerprint or a
    // summary without subject. List answers are more lenient: "{}" is accepted for subjects and
    // for world-state history.
    run({
        { "search for an empty text still sends the query item", search(QString(), std::nullopt),
            json(200, R"({"query": "", "query_fingerprint": "f"})"), "GET",
            "/api/agent/sessions/memory/search?query=", std::nullopt, "ok" },
        { "search, query before limit, negative limit sent", search(QStringLiteral("a b"), -1),
            json(422, validation), "GET", "/api/agent/sessions/memory/search?query=a%20b&limit=-1",
            std::nullopt, "unprocessableContent" },
        { "search answer without its fingerprint", search(QStringLiteral("x"), std::nullopt),
            json(200, R"({"query": "x"})"), "GET", "/api/agent/sessions/memory/search?query=x",
            std::nullopt, "throws" },
        { "retained index without narrowing",
            call(&Client::getRetainedMemoryIndexApiAgentSessionsRetainedMemoryIndexGet),
            json(200, R"({"items": []})"), "GET", "/api/agent/sessions/retained-memory/index",
            std::nullopt, "ok" },
        { "retained index: review_due_only false is sent, before limit 0",
            call(&Client::getRetainedMemoryIndexApiAgentSessionsRetainedMemoryIndexGet, reviewDue),
            json(422, validation), "GET",
            "/api/agent/sessions/retained-memory/index?review_due_only=false&limit=0", std::nullopt,
            "unprocessableContent" },
        { "episode 'index' renders the index path",
            call(&Client::getRetainedMemoryDetailApiAgentSessionsRetainedMemoryEpisodeIdGet, detail,
                [](const Detail::Output& out) {
                    // Reads the identifier from the answer, which is "e1", and not from the
                    // request, which asked for "index". A decoded value that merely echoed the
                    // input would fail here.
                    EXPECT_EQ(out.ok().body.json.episodeId, QStringLiteral("e1"));
                    // The text ends in "06.125Z", so the millisecond part must be 125. Parsing
                    // that stopped at whole seconds would give 0.
                    EXPECT_EQ(out.ok().body.json.updatedAt.time().msec(), 125);
                }),
            json(200, episode), "GET", "/api/agent/sessions/retained-memory/index", std::nullopt,
            "ok" },
        { "episode answered with an index page",
            call(
                &Client::getRetainedMemoryDetailApiAgentSessionsRetainedMemoryEpisodeIdGet, detail),
            json(200, R"({"items": []})"), "GET", "/api/agent/sessions/retained-memory/index",
            std::nullopt, "throws" },
        { "subjects without a limit", call(&Client::listSubjectsApiAgentSessionsSubjectsGet),
            json(200, "{}"), "GET", "/api/agent/sessions/subjects", std::nullopt, "ok" },
        { "subjects, limit 0, answered 404",
            call(&Client::listSubjectsApiAgentSessionsSubjectsGet, subjects), json(404, "{}"),
            "GET", "/api/agent/sessions/subjects?limit=0", std::nullopt, "undocumented" },
        { "a subject's episodes come as an index page",
            call(&Client::listSubjectEpisodesApiAgentSessionsSubjectsSubjectRefEpisodesGet,
                episodes,
                [](const Episodes::Output& out) {
                    // Comparing with true tests the value itself, not just that one is there. The
                    // row of the retained index leaves has_more out of its answer and still
                    // expects "ok", so a page may come without it.
                    EXPECT_EQ(out.ok().body.json.hasMore, true);
                    EXPECT_TRUE(out.ok().body.json.items.isEmpty());
                }),
            json(200, R"({"items": [], "has_more": true})"), "GET",
            "/api/agent/sessions/subjects/a%2Fb/episodes?limit=2", std::nullopt, "ok" },
        { "subject summary",
            call(&Client::getSubjectSummaryApiAgentSessionsSubjectsSubjectRefSummaryGet, summary),
            json(200, R"({"subject": {}, "episode_count": 3})"), "GET",
            "/api/agent/sessions/subjects/s%201/summary", std::nullopt, "ok" },
        { "subject summary without its subject",
            call(&Client::getSubjectSummaryApiAgentSessionsSubjectsSubjectRefSummaryGet, summary),
            json(200, "{}"), "GET", "/api/agent/sessions/subjects/s%201/summary", std::nullopt,
            "throws" },
        { "world-state history without narrowing",
            call(&Client::listWorldStateHistoryApiAgentWorldStateHistoryGet), json(200, "{}"),
            "GET", "/api/agent/world-state/history", std::nullopt, "ok" },
        { "world-state history, view before limit",
            call(&Client::listWorldStateHistoryApiAgentWorldStateHistoryGet, history),
            json(422, validation), "GET", "/api/agent/world-state/history?view=planning&limit=-1",
            std::nullopt, "unprocessableContent" },
        { "snapshot 'history' renders the history path",
            call(&Client::getWorldStateSnapshotApiAgentWorldStateSnapshotIdGet, snapshot),
            json(422, validation), "GET", "/api/agent/world-state/history", std::nullopt,
            "unprocessableContent" },
        { "attention feed, negative limit sent",
            call(&Client::getAttentionFeedApiAttentionFeedGet, feed), json(404, ""), "GET",
            "/api/attention/feed?limit=-3", std::nullopt, "undocumented" },
    });

    // Passes the conversion from raw text and the list of cases together, with "planning" as the
    // single raw value expected. When the view parameter gains or loses a value, this list has to
    // change with it.
    expectClosedSet(&History::viewPayloadFromRaw, &History::viewPayloadAllCases,
        { QStringLiteral("planning") });
}

// Covers the verbs GET, POST, PATCH and DELETE, and above all the difference between sending no
// body and sending an empty object. List, delete, re-pin and unpin expect nullopt, meaning no
// body. Item update, scope change and a clear without input expect {}, because those operations
// have a body even when none of its members is set.
TEST(GeneratedOperationFamilies, WorkingMemory)
{
    namespace List = Ops::ListWmItemsApiAgentWorkingMemoryGet;
    namespace Pin = Ops::PinWmItemApiAgentWorkingMemoryPost;
    namespace Clear = Ops::ClearWmApiAgentWorkingMemoryClearPost;
    namespace Reorder = Ops::ReorderWmItemsApiAgentWorkingMemoryReorderPatch;
    namespace Update = Ops::UpdateWmItemApiAgentWorkingMemoryItemIdPatch;
    namespace Delete = Ops::DeleteWmItemApiAgentWorkingMemoryItemIdDelete;
    namespace Repin = Ops::RepinWmItemApiAgentWorkingMemoryItemIdPinPost;
    namespace Scope = Ops::UpdateWmScopeApiAgentWorkingMemoryItemIdScopePatch;
    namespace Trigger = Ops::TriggerContinuationApiAgentWorkingMemoryItemIdTriggerContinuationPost;
    namespace Unpin = Ops::UnpinWmItemApiAgentWorkingMemoryItemIdUnpinPost;

    // One item serves as the answer to pin, item update and re-pin. Its pinned_at carries half a
    // second, which the check on the created item reads back as 500 milliseconds.
    const QByteArray item = R"({"content": "c", "id": "i1", "kind": "note",
        "pinned_at": "2026-01-02T03:04:05.500Z"})";
    // Sets three members of the pin request. The expected body below names just those three, with
    // the enum value note written as the text "note" and tagIds as "tag_ids".
    Pin::Input pin;
    pin.body.json.content = QStringLiteral("c");
    pin.body.json.kind = Schemas::WmPinRequest::KindPayload::note;
    pin.body.json.tagIds = QList<QString> { QStringLiteral("t1") };
    const QJsonValue pinBody(object(R"({"content": "c", "kind": "note", "tag_ids": ["t1"]})"));
    // Used by the row that confirms and expects {"confirm": true}. The other clear row passes no
    // input at all and expects {}, so an unset confirm is left out instead of being written as
    // false.
    Clear::Input clear;
    clear.body.json.confirm = true;
    // The identifiers are in reverse alphabetical order, "b" then "a". Sorting them on the way out
    // would change the body to ["a", "b"] and fail the row, whereas an already sorted list would
    // hide it.
    Reorder::Input reorder;
    reorder.body.json.itemIds = { QStringLiteral("b"), QStringLiteral("a") };
    // Fills in the identifier and leaves the body at its defaults, so the body sent is {}. "i 1"
    // becomes "working-memory/i%201". An empty identifier would leave the path without its last
    // segment; that row expects the call to throw with nothing sent, although a good answer is
    // prepared.
    const auto update = [](const QString& id) {
        Update::Input input;
        input.path.itemId = id;
        return call(&Client::updateWmItemApiAgentWorkingMemoryItemIdPatch, input);
    };
    Delete::Input remove;
    remove.path.itemId = QStringLiteral("i1");
    Repin::Input repin;
    repin.path.itemId = QStringLiteral("i1");
    // The slash sits in the middle of the path here, in front of "/scope". Escaped, it gives
    // "i%2F1/scope", which keeps the identifier one segment and the suffix in its place.
    Scope::Input scope;
    scope.path.itemId = QStringLiteral("i/1");
    Trigger::Input trigger;
    trigger.path.itemId = QStringLiteral("i1");
    trigger.body.json.triggerSource = QStringLiteral("manual");
    const QJsonValue triggerBody(object(R"({"trigger_source": "manual"})"));
    // A refusal is still a normal answer here: accepted is false and the status is
    // "skipped_running", yet the outcome is "ok". A later row alters a copy of this text to
    // "Skipped_Running" and expects "throws", so status values are matched with their letter case.
    // The copy is needed because replace changes the array it is called on and this one is const.
    const QByteArray triggered = R"({"accepted": false, "item_id": "i1", "root_session_id": "r",
        "status": "skipped_running", "trigger_source": "manual"})";
    Unpin::Input unpin;
    unpin.path.itemId = QStringLiteral("i1");

    // Several rows keep the request fixed and vary one thing in the answer. The scope change gets
    // the same validation body twice: as ordinary JSON it gives "unprocessableContent", but
    // labelled application/problem+json it gives "throws", so a documented status also needs its
    // documented content type. An array where an object is expected throws as well, for clear and
    // for delete. Unpin answered 204 is "undocumented", since having no content does not make a
    // status a known success.
    run({
        { "list: a GET with no query and no body",
            call(&Client::listWmItemsApiAgentWorkingMemoryGet, {},
                [](const List::Output& out) { EXPECT_TRUE(out.ok().body.json.items.isEmpty()); }),
            json(200, R"({"items": []})"), "GET", "/api/agent/working-memory", std::nullopt, "ok" },
        { "pin created",
            call(&Client::pinWmItemApiAgentWorkingMemoryPost, pin,
                [](const Pin::Output& out) {
                    // Half a second written as ".500" must arrive as 500 milliseconds, through the
                    // 201 case and its own accessor, created().
                    EXPECT_EQ(out.created().body.json.pinnedAt.time().msec(), 500);
                }),
            json(201, item), "POST", "/api/agent/working-memory", pinBody, "created" },
        { "pin answered 200 is no creation",
            call(&Client::pinWmItemApiAgentWorkingMemoryPost, pin,
                [](const Pin::Output& out) {
                    // The body is a valid item, so only the status 200 keeps this from being a
                    // creation. The call itself returns normally with an undocumented output; the
                    // exception comes when created() is asked for a case the output does not hold.
                    // Code using the client therefore has to know which case it has before it
                    // reads one.
                    EXPECT_THROW(out.created(), Vorix::OpenAPI::UnexpectedResponseStatusError);
                }),
            json(200, item), "POST", "/api/agent/working-memory", pinBody, "undocumented" },
        { "clear with confirmation, empty free-form answer",
            call(&Client::clearWmApiAgentWorkingMemoryClearPost, clear,
                [](const Clear::Output& out) {
                    // An empty object is a valid free-form answer and decodes to no members. It
                    // must not be confused with the array "[]", which the next row expects to
                    // throw.
                    EXPECT_TRUE(out.ok().body.json.additionalProperties.isEmpty());
                }),
            json(200, "{}"), "POST", "/api/agent/working-memory/clear",
            QJsonValue(object(R"({"confirm": true})")), "ok" },
        { "clear answered with an array", call(&Client::clearWmApiAgentWorkingMemoryClearPost),
            json(200, "[]"), "POST", "/api/agent/working-memory/clear", QJsonValue(QJsonObject()),
            "throws" },
        { "reorder keeps the order given",
            call(&Client::reorderWmItemsApiAgentWorkingMemoryReorderPatch, reorder),
            json(200, R"({"n": 2})"), "PATCH", "/api/agent/working-memory/reorder",
            QJsonValue(object(R"({"item_ids": ["b", "a"]})")), "ok" },
        { "item update always sends {}", update(QStringLiteral("i 1")), json(200, item), "PATCH",
            "/api/agent/working-memory/i%201", QJsonValue(QJsonObject()), "ok" },
        { "item update of an empty id is refused before sending", update(QString()),
            json(200, item), "", "", std::nullopt, "throws" },
        { "delete: no body", call(&Client::deleteWmItemApiAgentWorkingMemoryItemIdDelete, remove),
            json(200, "{}"), "DELETE", "/api/agent/working-memory/i1", std::nullopt, "ok" },
        { "delete answered with an array",
            call(&Client::deleteWmItemApiAgentWorkingMemoryItemIdDelete, remove), json(200, "[]"),
            "DELETE", "/api/agent/working-memory/i1", std::nullopt, "throws" },
        { "re-pin: a POST with no body",
            call(&Client::repinWmItemApiAgentWorkingMemoryItemIdPinPost, repin), json(200, item),
            "POST", "/api/agent/working-memory/i1/pin", std::nullopt, "ok" },
        { "scope change always sends {}",
            call(&Client::updateWmScopeApiAgentWorkingMemoryItemIdScopePatch, scope),
            json(422, validation), "PATCH", "/api/agent/working-memory/i%2F1/scope",
            QJsonValue(QJsonObject()), "unprocessableContent" },
        { "scope change answered 422 as a problem report",
            call(&Client::updateWmScopeApiAgentWorkingMemoryItemIdScopePatch, scope),
            json(422, validation, "application/problem+json"), "PATCH",
            "/api/agent/working-memory/i%2F1/scope", QJsonValue(QJsonObject()), "throws" },
        { "continuation skipped while running",
            call(&Client::triggerContinuationApiAgentWorkingMemoryItemIdTriggerContinuationPost,
                trigger,
                [](const Trigger::Output& out) {
                    // The raw text "skipped_running" has to map to the case skippedRunning.
                    // Checking the decoded value catches a mapping to the wrong case, which the
                    // outcome "ok" alone would let through.
                    EXPECT_EQ(out.ok().body.json.status,
                        Schemas::WmTriggerContinuationResponse::StatusPayload::skippedRunning);
                }),
            json(200, triggered), "POST", "/api/agent/working-memory/i1/trigger-continuation",
            triggerBody, "ok" },
        { "continuation status in another letter case",
            call(&Client::triggerContinuationApiAgentWorkingMemoryItemIdTriggerContinuationPost,
                trigger),
            json(200, QByteArray(triggered).replace("skipped_running", "Skipped_Running")), "POST",
            "/api/agent/working-memory/i1/trigger-continuation", triggerBody, "throws" },
        { "unpin: a POST with no body, answered 204",
            call(&Client::unpinWmItemApiAgentWorkingMemoryItemIdUnpinPost, unpin), json(204, ""),
            "POST", "/api/agent/working-memory/i1/unpin", std::nullopt, "undocumented" },
    });
}

// Concentrates on what request bodies do with dates and nested objects, and on answers whose
// members are not declared in advance. The dates are built in UTC, so the expected texts do not
// depend on the time zone of the machine that runs the test.
TEST(GeneratedOperationFamilies, BillingAndPromotionAdministration)
{
    namespace Billing = Ops::UpdateBillingAccessApiAdminBillingAccessPut;
    namespace Campaign = Ops::AdminCreateCampaignApiAdminCampaignsPost;
    namespace Coupon = Ops::AdminImportCouponApiAdminCouponsPost;
    namespace Deal = Ops::AdminCreateDealApiAdminDealsPost;
    namespace Promo = Ops::AdminImportPromoCodeApiAdminPromoCodesPost;

    Billing::Input billing;
    billing.body.json.accessState = QStringLiteral("granted");
    billing.body.json.ownerId = QStringLiteral("o");
    // Holds the members that both campaign rows share and leaves the dates unset. Sent as it
    // stands, it must be refused before a request goes out, so its row has an empty verb and path
    // and the prepared 200 answer plays no part in the result.
    Campaign::Input undated;
    undated.body.json.displayName = QStringLiteral("Spring");
    undated.body.json.slug = QStringLiteral("spring");
    // The copy is taken before the dates are set, so undated stays without them. The two campaign
    // requests then differ in nothing but the dates, which pins the refusal on their absence.
    Campaign::Input campaign = undated;
    // Midnight has no fraction of a second, yet the expected text is "2026-03-01T00:00:00.000Z":
    // the three digits are written even when they are zero.
    campaign.body.json.startsAt = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC);
    // This is the last millisecond of 31 March, expected as "23:59:59.999Z". Rounding to whole
    // seconds would move the end into April, and cutting the fraction would lose 999 milliseconds.
    campaign.body.json.endsAt = QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999), Qt::UTC);
    Coupon::Input coupon;
    coupon.body.json.stripeCouponId = QStringLiteral("c1");
    Deal::Input deal;
    deal.body.json.displayName = QStringLiteral("d");
    deal.body.json.userId = QStringLiteral("u");
    // Five milliseconds must be padded to three digits and written ".005Z". Without the padding,
    // ".5Z" would mean half a second.
    deal.body.json.effectiveFrom = QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 5), Qt::UTC);
    // The coupon is an object inside the request, so its identifier goes out one level down, as
    // {"coupon": {"stripe_coupon_id": "c1"}}, and not beside the code.
    Promo::Input promo;
    promo.body.json.code = QStringLiteral("SAVE");
    promo.body.json.coupon.stripeCouponId = QStringLiteral("c1");
    promo.body.json.stripePromotionCodeId = QStringLiteral("p1");
    // Shared by two rows that send the same request and get "[]" and "null". Both expect "throws":
    // a free-form answer may have whatever members it likes, but it has to be an object.
    const QJsonValue promoBody(object(R"({"code": "SAVE", "coupon": {"stripe_coupon_id": "c1"},
        "stripe_promotion_code_id": "p1"})"));
    // Mixes an object, an array, a number and a null at several depths. A decoder that kept only
    // the top level, or dropped members whose value is null, would give back something different.
    const QByteArray nested = R"({"a": {"b": [1, {"c": null}]}, "d": "e"})";

    // Status and body are judged separately. The coupon import gets "{}", a body that other rows
    // accept with 200, but under 201 it is "undocumented". The deal row ends in 422 and still
    // checks the request, including its date, because the expected verb, path and body apply
    // whatever the answer is.
    run({
        { "billing access, empty answer",
            call(&Client::updateBillingAccessApiAdminBillingAccessPut, billing,
                [](const Billing::Output& out) {
                    // The answer "{}" must decode to an object with no members, not to a failure.
                    EXPECT_TRUE(out.ok().body.json.additionalProperties.isEmpty());
                }),
            json(200, "{}"), "PUT", "/api/admin/billing-access",
            QJsonValue(object(R"({"access_state": "granted", "owner_id": "o"})")), "ok" },
        { "campaign dates are written in UTC with milliseconds; the answer comes back whole",
            call(&Client::adminCreateCampaignApiAdminCampaignsPost, campaign,
                [nested](const Campaign::Output& out) {
                    // Compares the whole decoded object with a fresh parse of the same text, so a
                    // member lost or altered at whatever depth fails the check, the null inside
                    // the array included.
                    EXPECT_EQ(out.ok().body.json.additionalProperties, object(nested));
                }),
            json(200, nested), "POST", "/api/admin/campaigns",
            QJsonValue(object(R"({"display_name": "Spring", "slug": "spring",
                "starts_at": "2026-03-01T00:00:00.000Z", "ends_at": "2026-03-31T23:59:59.999Z"})")),
            "ok" },
        { "campaign without its dates is refused before sending",
            call(&Client::adminCreateCampaignApiAdminCampaignsPost, undated), json(200, "{}"), "",
            "", std::nullopt, "throws" },
        { "coupon import answered 201", call(&Client::adminImportCouponApiAdminCouponsPost, coupon),
            json(201, "{}"), "POST", "/api/admin/coupons",
            QJsonValue(object(R"({"stripe_coupon_id": "c1"})")), "undocumented" },
        { "deal", call(&Client::adminCreateDealApiAdminDealsPost, deal), json(422, validation),
            "POST", "/api/admin/deals", QJsonValue(object(R"({"display_name": "d", "user_id": "u",
                "effective_from": "2026-01-01T12:00:00.005Z"})")),
            "unprocessableContent" },
        { "promotion code answered with an array",
            call(&Client::adminImportPromoCodeApiAdminPromoCodesPost, promo), json(200, "[]"),
            "POST", "/api/admin/promo-codes", promoBody, "throws" },
        { "promotion code answered with null",
            call(&Client::adminImportPromoCodeApiAdminPromoCodesPost, promo), json(200, "null"),
            "POST", "/api/admin/promo-codes", promoBody, "throws" },
    });
}

// Exercises decision answers that appear both bare and wrapped, a list at the top level of an
// answer, and POST operations with and without a body. Identifiers with a slash or a space are
// used again, since each operation renders its own path.
TEST(GeneratedOperationFamilies, DecisionsGoalsGuidance)
{
    namespace History = Ops::ListDecisionHistoryApiAgentDecisionsHistoryGet;
    namespace Next = Ops::RecommendNextActionApiAgentDecisionsNextActionPost;
    namespace Commit = Ops::GetDecisionCommitApiAgentDecisionsDecisionIdGet;
    namespace Log = Ops::GetExecutionLogApiAgentGoalsGoalWmItemIdExecutionLogGet;
    namespace Inbox = Ops::ListGuidanceInboxApiAgentGuidanceInboxGet;
    namespace Deliver
        = Ops::DeliverGuidanceInboxToMainSessionApiAgentGuidanceInboxDeliverMainSessionPost;
    namespace Action = Ops::ApplyGuidanceInboxActionApiAgentGuidanceInboxInterventionIdActionsPost;
    namespace Respond = Ops::RespondToAttentionCardApiAgentGuidanceInboxInterventionIdRespondPost;

    // The limit 0 must be sent, after the view: "view=planning&limit=0". Leaving it out would turn
    // this into a different request, one without a limit.
    History::Input history;
    history.query.view = History::Input::Query::ViewPayload::planning;
    history.query.limit = 0;
    Next::Input next;
    next.body.json.refresh = true;
    next.body.json.view = Schemas::NextActionRequest::ViewPayload::planning;
    // One text serves two operations: the single decision returns it bare, and the next action
    // returns it under the member "commit". The row with an unknown route swaps "guidance" for
    // "elsewhere" in a copy and expects "throws", so an unlisted value is not passed through as
    // plain text.
    const QByteArray commit = R"({"chosen_action_type": "continue_goal",
        "created_at": "2026-04-05T06:07:08.009Z", "decision_id": "d/1", "owner": "o",
        "route": "guidance", "snapshot_id": "s", "view": "planning"})";
    // The slash is escaped only in the URL, which ends in "d%2F1". Inside the JSON answer the same
    // identifier stays "d/1", and it is decoded as it stands.
    Commit::Input decision;
    decision.path.decisionId = QStringLiteral("d/1");
    // Sets the goal identifier for both rows, so that they differ only in the limit: nullopt gives
    // a URL without a query and -1 gives "?limit=-1".
    const auto log = [](std::optional<qint64> limit) {
        Log::Input input;
        input.path.goalWmItemId = QStringLiteral("g1");
        input.query.limit = limit;
        return call(&Client::getExecutionLogApiAgentGoalsGoalWmItemIdExecutionLogGet, input);
    };
    // The enum value snoozed has to be written as the text "snoozed", and the space in the
    // identifier as %20 in front of "/actions".
    Action::Input action;
    action.path.interventionId = QStringLiteral("i 1");
    action.body.json.action = Schemas::ApplyInboxActionRequest::ActionPayload::snoozed;
    Respond::Input respond;
    respond.path.interventionId = QStringLiteral("i1");
    respond.body.json.attachedToSessionId = QStringLiteral("s");
    respond.body.json.responseText = QStringLiteral("yes");
    // Both rows that answer an intervention send this body. One gets an array with 200 and throws
    // while decoding; the other gets 404 and ends as "undocumented".
    const QJsonValue respondBody(
        object(R"({"attached_to_session_id": "s", "response_text": "yes"})"));

    // The inbox is a bare array, so "[{}]" counts as one entry with no members. The same kind of
    // body under 201 is not decoded as an inbox but gives "undocumented". Delivery to the main
    // session is a POST that sends no body at all, which the nullopt in both of its rows states;
    // {} would be a different request.
    run({
        { "decision history without narrowing",
            call(&Client::listDecisionHistoryApiAgentDecisionsHistoryGet), json(200, "{}"), "GET",
            "/api/agent/decisions/history", std::nullopt, "ok" },
        { "decision history, view before limit 0",
            call(&Client::listDecisionHistoryApiAgentDecisionsHistoryGet, history),
            json(422, validation), "GET", "/api/agent/decisions/history?view=planning&limit=0",
            std::nullopt, "unprocessableContent" },
        { "next action holds one commit",
            call(&Client::recommendNextActionApiAgentDecisionsNextActionPost, next,
                [](const Next::Output& out) {
                    // The decision sits one level down in this answer, so the check goes through
                    // commit. The bare form of the same text is covered by the row for one
                    // decision.
                    EXPECT_EQ(out.ok().body.json.commit.decisionId, QStringLiteral("d/1"));
                    // The text ends in "08.009Z", which is 9 milliseconds. Ignoring the leading
                    // zeros of the fraction would read it as 900.
                    EXPECT_EQ(out.ok().body.json.commit.createdAt.time().msec(), 9);
                }),
            json(200, R"({"commit": )" + commit + "}"), "POST", "/api/agent/decisions/next-action",
            QJsonValue(object(R"({"refresh": true, "view": "planning"})")), "ok" },
        { "next action answered 201",
            call(&Client::recommendNextActionApiAgentDecisionsNextActionPost, next),
            json(201, "{}"), "POST", "/api/agent/decisions/next-action",
            QJsonValue(object(R"({"refresh": true, "view": "planning"})")), "undocumented" },
        { "one decision, its identifier one segment",
            call(&Client::getDecisionCommitApiAgentDecisionsDecisionIdGet, decision),
            json(200, commit), "GET", "/api/agent/decisions/d%2F1", std::nullopt, "ok" },
        { "one decision answered with an unknown route",
            call(&Client::getDecisionCommitApiAgentDecisionsDecisionIdGet, decision),
            json(200, QByteArray(commit).replace("\"guidance\"", "\"elsewhere\"")), "GET",
            "/api/agent/decisions/d%2F1", std::nullopt, "throws" },
        { "execution log without a limit", log(std::nullopt), json(200, R"({"steps": [1]})"), "GET",
            "/api/agent/goals/g1/execution-log", std::nullopt, "ok" },
        { "execution log, negative limit sent", log(-1), json(422, validation), "GET",
            "/api/agent/goals/g1/execution-log?limit=-1", std::nullopt, "unprocessableContent" },
        { "inbox of one empty object",
            call(&Client::listGuidanceInboxApiAgentGuidanceInboxGet, {},
                [](const Inbox::Output& out) {
                    // The size has to be asserted, not just expected: ASSERT_EQ leaves the check
                    // at once on a mismatch, and first() on the next line must not be called on an
                    // empty list.
                    ASSERT_EQ(out.ok().body.json.size(), 1);
                    EXPECT_TRUE(out.ok().body.json.first().additionalProperties.isEmpty());
                }),
            json(200, "[{}]"), "GET", "/api/agent/guidance/inbox", std::nullopt, "ok" },
        { "inbox answered 201", call(&Client::listGuidanceInboxApiAgentGuidanceInboxGet),
            json(201, "[]"), "GET", "/api/agent/guidance/inbox", std::nullopt, "undocumented" },
        { "delivery to the main session: a POST with no body",
            call(&Client::
                     deliverGuidanceInboxToMainSessionApiAgentGuidanceInboxDeliverMainSessionPost,
                {},
                [](const Deliver::Output& out) {
                    // The answer also carries delivered_count, but only the session identifier is
                    // looked at, which comes from the answer because the request sends nothing.
                    EXPECT_EQ(out.ok().body.json.sessionId, QStringLiteral("main"));
                }),
            json(200, R"({"session_id": "main", "delivered_count": 2})"), "POST",
            "/api/agent/guidance/inbox/deliver-main-session", std::nullopt, "ok" },
        { "delivery answered 204",
            call(&Client::
                     deliverGuidanceInboxToMainSessionApiAgentGuidanceInboxDeliverMainSessionPost),
            json(204, ""), "POST", "/api/agent/guidance/inbox/deliver-main-session", std::nullopt,
            "undocumented" },
        { "inbox action",
            call(&Client::applyGuidanceInboxActionApiAgentGuidanceInboxInterventionIdActionsPost,
                action),
            json(200, "{}"), "POST", "/api/agent/guidance/inbox/i%201/actions",
            QJsonValue(object(R"({"action": "snoozed"})")), "ok" },
        { "answer to an intervention answered with an array",
            call(&Client::respondToAttentionCardApiAgentGuidanceInboxInterventionIdRespondPost,
                respond),
            json(200, "[]"), "POST", "/api/agent/guidance/inbox/i1/respond", respondBody,
            "throws" },
        { "answer to an intervention answered 404",
            call(&Client::respondToAttentionCardApiAgentGuidanceInboxInterventionIdRespondPost,
                respond),
            json(404, "{}"), "POST", "/api/agent/guidance/inbox/i1/respond", respondBody,
            "undocumented" },
    });

    // This view type belongs to the decision history and is separate from the one of the
    // world-state history, although both accept just "planning". Each needs its own check, since
    // one can change without the other.
    expectClosedSet(&History::viewPayloadFromRaw, &History::viewPayloadAllCases,
        { QStringLiteral("planning") });
}

// Ends with the loosest answers: free-form objects, arrays of them, and a stream operation whose
// JSON answer may be a value of whatever kind. It also shows that 422 is not a case of every
// operation. Recent instructions and the ticket report it as "undocumented", while messages and
// the stream have a case for it.
TEST(GeneratedOperationFamilies, Activity)
{
    namespace Instructions = Ops::RecentInstructionsApiActivityAgentRecentInstructionsGet;
    namespace Messages = Ops::RecentMessagesApiActivityMessagesGet;
    namespace Ticket = Ops::MintSseTicketApiActivitySseTicketPost;
    namespace Observations = Ops::HalvornObservationsApiActivityHalvornObservationsGet;
    namespace Stream = Ops::HalvornObservationsStreamApiActivityHalvornObservationsStreamGet;

    // Serves three rows with the limits nullopt, 0 and -2. The first sends no query, and the
    // others send "limit=0" and "limit=-2" unchanged, so the range is left for the answer to
    // reject.
    const auto messages = [](std::optional<qint64> limit) {
        Messages::Input input;
        input.query.limit = limit;
        return call(&Client::recentMessagesApiActivityMessagesGet, input);
    };
    // The limit 0 is only sent, not applied by the client: the prepared answer holds two
    // observations, and both are expected in the output.
    Observations::Input observations;
    observations.query.limit = 0;
    // Builds the call together with the JSON value its answer should decode to. Rows that expect
    // no decoded value pass {}, which is a null QJsonValue; it is not compared there, because
    // those rows end in an exception or in the 422 case.
    const auto stream = [](QJsonValue expected) {
        return call(&Client::halvornObservationsStreamApiActivityHalvornObservationsStreamGet, {},
            [expected](const Stream::Output& out) {
                // The same check is attached to the 422 row, whose output does not hold Ok.
                // Reading ok() without this test would ask for a case that is not there, as the
                // created() check in the working memory table shows.
                if (std::holds_alternative<Stream::Output::Ok>(out.value)) {
                    // Null and 3 must come back as exactly those values. A body that is JSON null
                    // is a valid answer here, unlike the promotion code, where null throws.
                    EXPECT_EQ(out.ok().body.json, expected);
                }
            });
    };

    // The last rows show that the content type counts as much as the body. The stream operation
    // accepts "null" and "3" as plain JSON, but a 200 sent as text/event-stream or
    // application/problem+json throws, even though the latter carries well-formed JSON. Messages
    // need an array of objects: "[]" passes and "[1, 2]" throws because of its elements.
    run({
        { "recent instructions keep every member",
            call(&Client::recentInstructionsApiActivityAgentRecentInstructionsGet, {},
                [](const Instructions::Output& out) {
                    // Both "items" and "n" must turn up among the additional properties, with the
                    // nested object intact.
                    EXPECT_EQ(out.ok().body.json.additionalProperties,
                        object(R"({"items": [{"t": "x"}], "n": 1})"));
                }),
            json(200, R"({"items": [{"t": "x"}], "n": 1})"), "GET",
            "/api/activity/agent/recent-instructions", std::nullopt, "ok" },
        { "recent instructions answered 422 has no case",
            call(&Client::recentInstructionsApiActivityAgentRecentInstructionsGet),
            json(422, validation), "GET", "/api/activity/agent/recent-instructions", std::nullopt,
            "undocumented" },
        { "recent messages without a limit, empty", messages(std::nullopt), json(200, "[]"), "GET",
            "/api/activity/messages", std::nullopt, "ok" },
        { "recent messages, limit 0, answered with numbers", messages(0), json(200, "[1, 2]"),
            "GET", "/api/activity/messages?limit=0", std::nullopt, "throws" },
        { "recent messages, 422", messages(-2), json(422, validation), "GET",
            "/api/activity/messages?limit=-2", std::nullopt, "unprocessableContent" },
        { "ticket: a POST with no body, answered with a free-form object",
            call(&Client::mintSseTicketApiActivitySseTicketPost, {},
                [](const Ticket::Output& out) {
                    // Looks the member up by its name. If the key were absent, the lookup would
                    // give a value unequal to "t", so the check would fail without a separate test
                    // for presence.
                    EXPECT_EQ(
                        out.ok().body.json.additionalProperties.value(QStringLiteral("ticket")),
                        QStringLiteral("t"));
                }),
            json(200, R"({"ticket": "t"})"), "POST", "/api/activity/sse-ticket", std::nullopt,
            "ok" },
        { "ticket answered 422 has no case", call(&Client::mintSseTicketApiActivitySseTicketPost),
            json(422, validation), "POST", "/api/activity/sse-ticket", std::nullopt,
            "undocumented" },
        { "observations keep their order",
            call(&Client::halvornObservationsApiActivityHalvornObservationsGet, observations,
                [](const Observations::Output& out) {
                    // Stops the check unless there are two elements, since at(1) on the next line
                    // needs a second one.
                    ASSERT_EQ(out.ok().body.json.size(), 2);
                    // The second element must be {"b": 2}. If the order were reversed, {"a": 1}
                    // would stand at index 1.
                    EXPECT_EQ(out.ok().body.json.at(1).additionalProperties, object(R"({"b": 2})"));
                }),
            json(200, R"([{"a": 1}, {"b": 2}])"), "GET",
            "/api/activity/halvorn/observations?limit=0", std::nullopt, "ok" },
        { "observation stream answered with null", stream(QJsonValue(QJsonValue::Null)),
            json(200, "null"), "GET", "/api/activity/halvorn/observations/stream", std::nullopt,
            "ok" },
        { "observation stream answered with a number", stream(QJsonValue(3)), json(200, "3"), "GET",
            "/api/activity/halvorn/observations/stream", std::nullopt, "ok" },
        { "observation stream answered as events", stream({}),
            json(200, "data: {}\n\n", "text/event-stream"), "GET",
            "/api/activity/halvorn/observations/stream", std::nullopt, "throws" },
        { "observation stream answered as problem JSON", stream({}),
            json(200, R"({"type": "about:blank"})", "application/problem+json"), "GET",
            "/api/activity/halvorn/observations/stream", std::nullopt, "throws" },
        { "observation stream, 422", stream({}), json(422, validation), "GET",
            "/api/activity/halvorn/observations/stream", std::nullopt, "unprocessableContent" },
    });
}
