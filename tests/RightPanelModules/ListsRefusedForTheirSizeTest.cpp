// An answer the service sends past its cap, for any read of the panel's background refresh: the
// panel keeps what it showed and says, where the lists are shown, that it may not be current and
// why, never an empty list in its place.
#include "ModulesOverBackend.h"

#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"
#include "support/Screenshot.h"

using namespace modulesOverBackend;

TEST_F(ModulesOverBackend, AListRefusedForItsSizeSaysSoWhereItIsShown)
{
    const auto panel = controller();
    const RightPanelSnapshot loaded = panel->snapshot();
    ASSERT_TRUE(loaded.isLoaded);
    ASSERT_FALSE(loaded.isOutOfDate);
    ASSERT_FALSE(loaded.dashboard.cronJobs.isEmpty());
    ASSERT_FALSE(loaded.attention.isEmpty());
    const auto pane = paneFor(panel.get(), AppRoute::toolkit(ToolkitTab::skills));
    auto* notice = pane->findChild<VorixOutOfDateNotice*>();
    ASSERT_NE(notice, nullptr);
    const QString tooLarge = VorixL10n::text(VorixL10n::Key::errorTooLarge);
    // Every read of a refresh that can be refused (the usage's credit reads are read as empty
    // one by one, the backend's health never fails), the required ones and those that would
    // otherwise read as empty.
    for (const char* path : { "/api/agent/working-memory", "/api/agent/skills",
             "/api/devices/tools-summary", "/api/heartbeat/summary", "/api/heartbeat/tasks",
             "/api/agent/sessions/count", "/api/cron/jobs", "/api/attention/feed" }) {
        SCOPED_TRACE(path);
        // Far past every cap, an ordinary call's included.
        backend.route("GET", path,
            BackendReply::endless(R"({"items":[{"id":"x","pad":")", QByteArray(64 * 1024, 'x'),
                qint64(1024) * 1024 * 1024));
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
