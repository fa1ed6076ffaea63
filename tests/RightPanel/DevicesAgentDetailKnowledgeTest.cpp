/*
 * Checks how device, agent detail and knowledge records are read from JSON, and what the
 * controllers built on them keep, drop or report when the backend's answers succeed or fail. The
 * plain tests hand JSON straight to the records' readers. The fixture tests give the test backend
 * canned answers, run a controller's coroutine to its end and then look at its lists, its last
 * error and the requests the backend recorded. Steps within a fixture test build on each other,
 * because a controller's lists outlive a failed load and the later steps rely on what earlier ones
 * left there.
 */
#include "RightPanelFixture.h"

#include "Core/RightPanel/AgentDetailController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/KnowledgeController.h"

using VorixL10n::Key;
using VorixTest::BackendReply;

namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }
// Blocks on the coroutine while an event loop runs, so that network replies can still arrive. The
// task can only be moved, hence the std::move.
void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

// Dereferences without a check, so it is for JSON that does give a record; where none is expected
// the test calls fromJSON() itself.
DeviceRecord device(const char* json) { return *DeviceRecord::fromJSON(object(json)); }

Vorix::VorixURLSessionAPI rawClient()
{
    return Vorix::VorixURLSessionAPI(
        VorixTest::TestBackend::shared().baseUrl(), QStringLiteral("tok"));
}

} // namespace

TEST(DeviceRecord, ReadingAndKinds)
{
    // With nothing but an id, the name falls back to that id and the device counts as enabled.
    const DeviceRecord bare = device(R"({"id":"a"})");
    EXPECT_EQ(bare.name, "a");
    EXPECT_TRUE(bare.enabled);
    EXPECT_EQ(bare.status, "unknown");
    EXPECT_EQ(bare.toolCount, 0);
    // A `device_id` that is a number does not count: the reader goes on to `id`, and without one
    // there is no record. A non-string `device_name` gives way to `name` in the same manner.
    EXPECT_EQ(device(R"({"device_id":7,"id":"x"})").id, "x");
    EXPECT_FALSE(DeviceRecord::fromJSON(object(R"({"device_id":7})")));
    EXPECT_EQ(device(R"({"id":"a","device_name":5,"name":"N"})").name, "N");
    // Without a `tool_count` the descriptors that are objects are counted; a given count wins over
    // them, 9 against the 2 listed.
    EXPECT_EQ(device(R"({"id":"a","tool_descriptors":[{},{}]})").toolCount, 2);
    EXPECT_EQ(device(R"({"id":"a","tool_descriptors":[{},{}],"tool_count":9})").toolCount, 9);
    EXPECT_EQ(device(R"({"id":"a","tool_descriptors":["x"]})").toolCount, 0);
    EXPECT_TRUE(device(R"({"id":"a","last_seen_at":"2026-01-01T00:00:00.5Z"})").lastSeenAt);
    EXPECT_FALSE(device(R"({"id":"a","last_seen_at":"2026-01-01"})").lastSeenAt);

    // The kind is matched whatever its case, an empty one gives way to `device_type`, and a stated
    // kind outweighs the platform (`computer` on `ios` is a computer). Tools turn a tablet or an
    // android platform into a computer, but not a device whose kind is `mobile`: with 4 tools it
    // stays in the other group.
    const struct
    {
        const char* json;
        bool computer, mobileWithoutTools;
    } kinds[] = {
        { R"({"id":"a","kind":"Desktop"})", true, false },
        { R"({"id":"a","kind":"","device_type":"mobile"})", false, true },
        { R"({"id":"a","kind":"tablet","tool_count":3})", true, false },
        { R"({"id":"a"})", false, false },
        { R"({"id":"a","kind":"mobile","tool_count":4})", false, true },
        { R"({"id":"a","platform":"iPadOS"})", false, true },
        { R"({"id":"a","platform":"android","tool_count":1})", true, false },
        { R"({"id":"a","kind":"computer","platform":"ios"})", true, false },
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(device(k.json).isComputer(), k.computer) << k.json;
        EXPECT_EQ(device(k.json).isMobileWithoutTools(), k.mobileWithoutTools) << k.json;
    }
    // Unlike the kind, the status is compared with its case.
    EXPECT_FALSE(device(R"({"id":"a","status":"Online"})").isOnline());
    EXPECT_TRUE(device(R"({"id":"a","status":"online"})").isOnline());
}

TEST_F(RightPanelBackendTest, DevicesControllerKeepsTheListOnFailure)
{
    std::unique_ptr<DevicesController> preview(DevicesController::preview());
    run(preview->refresh());
    EXPECT_EQ(preview->devices().size(), 2);

    DevicesController devices(std::make_shared<LiveDevicesProvider>(rawClient()), {});
    // Three entries, of which the one without an id is dropped, leave two devices.
    answer("GET", "/api/devices", R"({"items":[{"id":"a"},{"name":"no id"},{"device_id":"b"}]})");
    run(devices.refresh());
    EXPECT_EQ(devices.devices().size(), 2);
    answer("GET", "/api/devices", "down", 502);
    run(devices.refresh());
    EXPECT_EQ(devices.devices().size(), 2);
    EXPECT_EQ(devices.lastError(), VorixL10n::text(Key::errorServer));
    EXPECT_FALSE(devices.isLoading());
    // This answer succeeds but has no `items`, so it counts as an empty list: it replaces the two
    // devices kept through the 502 and clears the error.
    answer("GET", "/api/devices", R"({"devices":[{"id":"a"}]})");
    run(devices.refresh());
    EXPECT_TRUE(devices.devices().isEmpty());
    EXPECT_EQ(devices.lastError(), std::nullopt);
}

TEST(AgentDetailRecords, Readers)
{
    EXPECT_EQ(RetainedSubjectDisplay::fromJSON(object(R"({"subject_id":3,"id":"s"})"))->id, "s");
    EXPECT_FALSE(RetainedSubjectDisplay::fromJSON(object(R"({"subject_id":3})")));
    // Without a name of its own a subject shows its id.
    EXPECT_EQ(*RetainedSubjectDisplay::fromJSON(object(R"({"id":"s"})")),
        (RetainedSubjectDisplay { "s", "s", std::nullopt, std::nullopt }));
    // The goal takes its title from `content` and, without a status, is active; a time with a zone
    // offset is read too.
    const GoalDisplay goal = *GoalDisplay::fromJSON(
        object(R"({"goal_id":"g","content":"Do","last_executed_at":"2026-01-01T10:00:00+02:00"})"));
    EXPECT_EQ(goal.id, "g");
    EXPECT_EQ(goal.title, "Do");
    EXPECT_EQ(goal.status, "active");
    EXPECT_TRUE(goal.lastExecutedAt);
}

TEST_F(RightPanelBackendTest, AgentDetailLoadsAndChangesTags)
{
    answer("GET", "/api/agent/tags",
        R"({"tags":[{"tag_id":"t","name":"n","created_at":"2026-01-01T00:00:00Z"}]})");
    // Both keys are present, but `subjects` has a number among its entries; the one subject that
    // comes out is `i`, from `items`.
    answer("GET", "/api/agent/sessions/subjects",
        R"({"subjects":[{"id":"s"},3],"items":[{"id":"i"}]})");
    // Of the three items one becomes a goal: the scope must be exactly `goal`, so `Goal` and a
    // missing scope are passed over. Its title falls back to the id.
    answer("GET", "/api/agent/working-memory",
        R"({"items":[{"id":"a","scope":"goal"},{"id":"b","scope":"Goal"},{"id":"c"}]})");
    const auto provider = std::make_shared<LiveAgentDetailProvider>(
        Vorix::VorixAPIClientFactory::makeClient(backend().baseUrl(), QStringLiteral("tok")),
        rawClient());
    AgentDetailController detail(provider);
    run(detail.load());
    EXPECT_EQ(detail.tags(), (QList<TagDisplay> { { "t", "n", std::nullopt, false, true, 0 } }));
    EXPECT_EQ(detail.retainedSubjects().size(), 1);
    EXPECT_EQ(detail.retainedSubjects()[0].id, "i");
    ASSERT_EQ(detail.goals().size(), 1);
    EXPECT_EQ(detail.goals()[0].title, "a");

    // The parts of a load stand alone: the empty tag list replaces the old one, while the failed
    // subjects keep theirs and supply the error.
    answer("GET", "/api/agent/tags", R"({"tags":[]})");
    answer("GET", "/api/agent/sessions/subjects", "no", 500);
    run(detail.load());
    EXPECT_TRUE(detail.tags().isEmpty());
    EXPECT_EQ(detail.retainedSubjects().size(), 1);
    EXPECT_EQ(detail.goals().size(), 1);
    EXPECT_EQ(detail.lastError(), VorixL10n::text(Key::errorServer));

    // The subjects' route was last set to fail with 500, yet the error shown is the one from the
    // tags.
    answer("GET", "/api/agent/tags", R"({"detail":[]})", 422);
    run(detail.load());
    EXPECT_EQ(detail.lastError(), VorixL10n::text(Key::errorRejected));

    backend().routePrefix("PATCH", "/api/agent/tags/",
        [](const VorixTest::RecordedRequest&) { return BackendReply::json("x", 409); });
    // The slash in the id must be sent as `%2F`, or it would split the path into one more segment.
    run(detail.applyTag("t/1", "s1"));
    EXPECT_EQ(detail.lastError(), "Apply tag failed: " + VorixL10n::text(Key::errorRejected));
    EXPECT_EQ(sentBody("/api/agent/tags/t%2F1/apply"), object(R"({"session_id":"s1"})"));

    std::unique_ptr<AgentDetailController> preview(AgentDetailController::preview());
    run(preview->removeTag("tag1", "s"));
    EXPECT_EQ(preview->tags().size(), 2);
    EXPECT_EQ(preview->lastError(), std::nullopt);
}

TEST(KnowledgeRecords, Readers)
{
    EXPECT_EQ(*KnowledgeBelief::fromJSON(object(R"({"id":"b"})")),
        (KnowledgeBelief { "b", "—", "", 0, false }));
    // A confidence counts when it is a JSON number, whole or not; the string "1" gives 0.
    EXPECT_EQ(KnowledgeBelief::fromJSON(object(R"({"id":"b","confidence":1})"))->confidence, 1.0);
    EXPECT_EQ(KnowledgeBelief::fromJSON(object(R"({"id":"b","confidence":"1"})"))->confidence, 0);
    EXPECT_EQ(KnowledgeBelief::fromJSON(object(R"({"belief_id":"x","id":"b"})"))->id, "x");
    EXPECT_EQ(KnowledgeSearchHit::fromJSON(object(R"({"id":"h","source_id":"s"})"))->id, "h");
    EXPECT_EQ(*KnowledgeSearchHit::fromJSON(object(R"({"source_id":"s"})")),
        (KnowledgeSearchHit { "s", "s", "", "result" }));
    EXPECT_EQ(*KnowledgeObservation::fromJSON(object(R"({"observation_id":"o"})")),
        (KnowledgeObservation { "o", "o", std::nullopt }));
}

TEST_F(RightPanelBackendTest, KnowledgeIsForStaffOnly)
{
    // The first key wins even when its list is empty, so `i` never shows as a belief. Below,
    // `hits` is a number and no list, so `results` is read instead.
    answer("GET", "/knowledge/beliefs", R"({"beliefs":[],"items":[{"id":"i"}]})");
    answer("GET", "/knowledge/observations", R"({"observations":[{"id":"o"}]})");
    answer("GET", "/knowledge/search", R"({"hits":3,"results":[{"id":"r"}]})");
    bool staff = false;
    // The controller asks the callback again at later calls, which lets the test switch `staff` on
    // without building a new one.
    KnowledgeController knowledge(
        std::make_shared<LiveKnowledgeProvider>(rawClient()), nullptr, [&] { return staff; });
    run(knowledge.load());
    run(knowledge.search("x"));
    run(knowledge.retract("b"));
    EXPECT_TRUE(backend().requests().isEmpty());

    staff = true;
    run(knowledge.load());
    EXPECT_TRUE(knowledge.beliefs().isEmpty());
    EXPECT_EQ(knowledge.observations().size(), 1);
    // A single space is still sent as a search, encoded as `%20`; an empty text leaves the hits of
    // the search before it in place.
    run(knowledge.search(" "));
    EXPECT_EQ(backend().requests("/knowledge/search").last().query, "q=%20");
    EXPECT_EQ(knowledge.searchHits().size(), 1);
    run(knowledge.search(""));
    EXPECT_EQ(knowledge.searchHits().size(), 1);

    answer("GET", "/knowledge/search", "bad", 500);
    run(knowledge.search("y"));
    EXPECT_EQ(knowledge.lastError(), "Search failed: " + VorixL10n::text(Key::errorServer));
    EXPECT_EQ(knowledge.searchHits().size(), 1);
    backend().routePrefix("PATCH", "/knowledge/beliefs/",
        [](const VorixTest::RecordedRequest&) { return BackendReply::json("no", 403); });
    // A 403 is told as being signed out, and the retraction sends an empty object as its body.
    run(knowledge.retract("b 1"));
    EXPECT_EQ(knowledge.lastError(), "Retract failed: " + VorixL10n::text(Key::errorSignedOut));
    EXPECT_EQ(sentBody("/knowledge/beliefs/b%201/retract"), QJsonObject());

    // Here the observations fail and the beliefs succeed: the new belief is taken, the old
    // observation stays and the error is still reported.
    answer("GET", "/knowledge/observations", "gone", 500);
    answer("GET", "/knowledge/beliefs", R"({"beliefs":[{"id":"n"}]})");
    run(knowledge.load());
    EXPECT_EQ(knowledge.beliefs().size(), 1);
    EXPECT_EQ(knowledge.observations().size(), 1);
    EXPECT_EQ(knowledge.lastError(), VorixL10n::text(Key::errorServer));
}
