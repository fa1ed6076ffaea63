// An answer the service sends past its cap, for a read of the panel's background refresh. A
// required read (working memory, skills, tools) fails the refresh: the panel keeps what it showed
// and says, where the lists are shown, that it may not be current and why. An optional read
// (heartbeat, session count, cron jobs, attention) holds up nothing else: its part keeps what it
// showed and says why under it, and every other list of the same refresh is shown as read. Never
// an empty list in place of one refused.
#include "ModulesOverBackend.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "support/Screenshot.h"

using namespace modulesOverBackend;

namespace listsRefusedForTheirSize {

// Far past every cap, an ordinary call's included.
BackendReply endlessAnswer()
{
    return BackendReply::endless(
        R"({"items":[{"id":"x","pad":")", QByteArray(64 * 1024, 'x'), qint64(1024) * 1024 * 1024);
}

// The line under `card` that says its part was refused for its size, when it shows.
VorixOutOfDateNotice* refusalUnder(QWidget* pane, const char* card)
{
    auto* holder = pane->findChild<VorixCard*>(QString::fromLatin1(card));
    EXPECT_NE(holder, nullptr) << card;
    return holder ? holder->findChild<VorixOutOfDateNotice*>(QStringLiteral("refusedForSizeNotice"))
                  : nullptr;
}

bool rowShown(QWidget* pane, const QString& name)
{
    QWidget* row = pane->findChild<QWidget*>(name);
    return row && row->isVisible();
}

} // namespace listsRefusedForTheirSize

using namespace listsRefusedForTheirSize;

TEST_F(ModulesOverBackend, ARequiredListRefusedForItsSizeSaysSoWhereTheListsAreShown)
{
    const auto panel = controller();
    const RightPanelSnapshot loaded = panel->snapshot();
    ASSERT_TRUE(loaded.isLoaded);
    ASSERT_FALSE(loaded.isOutOfDate);
    ASSERT_FALSE(loaded.dashboard.cronJobs.isEmpty());
    ASSERT_FALSE(loaded.attention.isEmpty());
    const auto pane = paneFor(panel.get(), AppRoute::toolkit(ToolkitTab::skills));
    auto* notice = pane->findChild<VorixOutOfDateNotice*>(QStringLiteral("outOfDateNotice"));
    ASSERT_NE(notice, nullptr);
    const QString tooLarge = VorixL10n::text(VorixL10n::Key::errorTooLarge);
    // Every required read that can be refused (the usage's credit reads are read as empty one
    // by one).
    for (const char* path :
        { "/api/agent/working-memory", "/api/agent/skills", "/api/devices/tools-summary" }) {
        SCOPED_TRACE(path);
        backend.route("GET", path, endlessAnswer());
        QCoro::waitFor(panel->refresh(true));
        shown(pane.get());
        EXPECT_TRUE(notice->isVisible());
        EXPECT_TRUE(notice->text().contains(tooLarge)) << notice->text().toStdString();
        const RightPanelSnapshot& kept = panel->snapshot();
        EXPECT_EQ(kept.workingMemory, loaded.workingMemory);
        EXPECT_EQ(kept.skills, loaded.skills);
        EXPECT_EQ(kept.dashboard.cronJobs, loaded.dashboard.cronJobs);
        EXPECT_EQ(kept.attention, loaded.attention);
        EXPECT_EQ(kept.dashboard.nodes, loaded.dashboard.nodes);
        if (QByteArrayView(path) == "/api/agent/skills")
            VorixTest::saveScreenshot(pane.get(), QStringLiteral("toolkit-skills-too-large"));

        serveData();
        QCoro::waitFor(panel->refresh(true));
        shown(pane.get());
        EXPECT_FALSE(notice->isVisible());
    }
}

TEST_F(ModulesOverBackend, AnOptionalListRefusedForItsSizeHoldsUpNoOtherList)
{
    const auto panel = controller();
    const RightPanelSnapshot loaded = panel->snapshot();
    ASSERT_TRUE(loaded.isLoaded);
    ASSERT_EQ(loaded.dashboard.activeSessionCount, 1);
    const auto pane = paneFor(panel.get(), AppRoute::dashboard());
    shown(pane.get());
    ASSERT_TRUE(rowShown(pane.get(), QStringLiteral("attentionRow:f1")));
    ASSERT_TRUE(rowShown(pane.get(), QStringLiteral("cronRow:j1")));
    auto* outOfDate = pane->findChild<VorixOutOfDateNotice*>(QStringLiteral("outOfDateNotice"));
    ASSERT_NE(outOfDate, nullptr);
    const QString tooLarge = VorixL10n::text(VorixL10n::Key::errorTooLarge);

    // Every optional read that can be refused, with the card that shows its part. Meanwhile the
    // account gains an attention item, a cron job and a note, and the session count changes.
    const struct
    {
        const char* path;
        const char* card;
    } refusals[] = {
        { "/api/cron/jobs", "cronJobsCard" },
        { "/api/attention/feed", "attentionCard" },
        { "/api/heartbeat/summary", "heartbeatCard" },
        { "/api/heartbeat/tasks", "heartbeatCard" },
        { "/api/agent/sessions/count", "statusCard" },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.path);
        serveData();
        QCoro::waitFor(panel->refresh(true));
        shown(pane.get());
        backend.route("GET", "/api/attention/feed",
            BackendReply::json(R"({"items":[{"feed_id":"f2","source_id":"s2","title":"Deploy?",
                "interaction_type":"confirm"},{"feed_id":"f1","source_id":"s1","title":"Lunch?",
                "interaction_type":"confirm"}],"pending_count":2})"));
        backend.route("GET", "/api/cron/jobs",
            BackendReply::json(R"({"items":[{"job_id":"j1","name":"Digest","prompt":"Summarise",
                "enabled":true,"interval_seconds":3600},{"job_id":"j2","name":"Backup",
                "prompt":"Back up","enabled":true,"interval_seconds":7200}]})"));
        backend.route("GET", "/api/agent/sessions/count", BackendReply::json(R"({"count":4})"));
        backend.route("GET", "/api/agent/working-memory",
            BackendReply::json(R"({"items":[{"id":"n2","content":"New note",
                "pinned_at":"2026-01-02T00:00:00Z"}]})"));
        backend.route("GET", refusal.path, endlessAnswer());
        const QByteArrayView path(refusal.path);

        QCoro::waitFor(panel->refresh(true));
        shown(pane.get());
        const RightPanelSnapshot& now = panel->snapshot();
        EXPECT_FALSE(now.isOutOfDate);
        EXPECT_FALSE(outOfDate->isVisible()) << "the whole panel said to be out of date";
        // The refused part: what it showed, and the line under it.
        for (const char* card :
            { "cronJobsCard", "attentionCard", "heartbeatCard", "statusCard" }) {
            VorixOutOfDateNotice* line = refusalUnder(pane.get(), card);
            ASSERT_NE(line, nullptr) << card;
            const bool refused = QByteArrayView(card) == refusal.card;
            EXPECT_EQ(line->isVisible(), refused) << card;
            if (refused) {
                EXPECT_TRUE(line->text().contains(tooLarge)) << line->text().toStdString();
                EXPECT_TRUE(
                    line->text().contains(VorixL10n::text(VorixL10n::Key::commonOutOfDate)));
            }
        }
        // Every other list: as read now.
        EXPECT_EQ(
            rowShown(pane.get(), QStringLiteral("attentionRow:f2")), path != "/api/attention/feed");
        EXPECT_TRUE(rowShown(pane.get(), QStringLiteral("attentionRow:f1")));
        EXPECT_EQ(rowShown(pane.get(), QStringLiteral("cronRow:j2")), path != "/api/cron/jobs");
        EXPECT_TRUE(rowShown(pane.get(), QStringLiteral("cronRow:j1")));
        EXPECT_EQ(now.dashboard.activeSessionCount, path == "/api/agent/sessions/count" ? 1 : 4);
        ASSERT_EQ(now.workingMemory.size(), 1);
        EXPECT_EQ(now.workingMemory.first().id, QStringLiteral("n2"));
        if (path == "/api/cron/jobs")
            VorixTest::saveScreenshot(pane.get(), QStringLiteral("dashboard-cron-too-large"));
    }

    // Answered again: the line goes, the list is what was read.
    serveData();
    QCoro::waitFor(panel->refresh(true));
    shown(pane.get());
    EXPECT_FALSE(refusalUnder(pane.get(), "cronJobsCard")->isVisible());
    EXPECT_FALSE(rowShown(pane.get(), QStringLiteral("cronRow:j2")));
}

TEST_F(ModulesOverBackend, AnOptionalListRefusedFromTheFirstLoadClaimsNoEmptyList)
{
    // Refused at every refresh since the panel came up: there is no earlier list to show, and
    // the cron card says it could not load the jobs instead of "No cron jobs yet".
    backend.route("GET", "/api/cron/jobs", endlessAnswer());
    backend.route("GET", "/api/attention/feed", endlessAnswer());
    const auto panel = controller();
    ASSERT_TRUE(panel->snapshot().isLoaded);
    const auto pane = paneFor(panel.get(), AppRoute::dashboard());
    QCoro::waitFor(panel->refresh(true));
    shown(pane.get());
    for (const char* card : { "cronJobsCard", "attentionCard" }) {
        SCOPED_TRACE(card);
        VorixOutOfDateNotice* line = refusalUnder(pane.get(), card);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_TRUE(line->text().startsWith(VorixL10n::text(VorixL10n::Key::commonNotLoaded)))
            << line->text().toStdString();
    }
    EXPECT_FALSE(rowShown(pane.get(), QStringLiteral("cronEmpty")));
    EXPECT_FALSE(rowShown(pane.get(), QStringLiteral("attentionEmpty")));
    VorixTest::saveScreenshot(pane.get(), QStringLiteral("dashboard-lists-never-loaded"));

    // Once read, the lists show, empty ones as such.
    backend.route("GET", "/api/cron/jobs", BackendReply::json(R"({"items":[]})"));
    backend.route("GET", "/api/attention/feed", BackendReply::json(R"({"items":[]})"));
    QCoro::waitFor(panel->refresh(true));
    shown(pane.get());
    EXPECT_TRUE(rowShown(pane.get(), QStringLiteral("cronEmpty")));
    EXPECT_TRUE(rowShown(pane.get(), QStringLiteral("attentionEmpty")));
    EXPECT_FALSE(refusalUnder(pane.get(), "cronJobsCard")->isVisible());
}
