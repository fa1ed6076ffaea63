#include "Core/RightPanel/RightPanelController.h"

#include "support/AwaitResult.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using VorixTest::awaitResult;

namespace {
// The controller's methods never throw, so a plain wait is enough.
void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
} // namespace

TEST(RightPanelController, WithoutBackendNothingHappens)
{
    RightPanelController controller;
    QSignalSpy snapshots(&controller, &RightPanelController::snapshotChanged);
    QSignalSpy loading(&controller, &RightPanelController::isLoadingChanged);
    run(controller.refresh(false));
    run(controller.deleteSkill(QStringLiteral("read_file")));
    run(controller.setDeviceToolEnabled(QStringLiteral("d"), QStringLiteral("t"), true));
    EXPECT_FALSE(awaitResult(controller.submitFeedback(QStringLiteral("hi"))).value.value());
    EXPECT_TRUE(awaitResult(controller.loadFeedbackHistory()).value->isEmpty());
    EXPECT_EQ(controller.snapshot(), RightPanelSnapshot::placeholder());
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(controller.lastError(), std::nullopt);
    EXPECT_EQ(snapshots.count(), 0);
    EXPECT_EQ(loading.count(), 0);
}

TEST(RightPanelController, PreviewShowsEveryKindOfRecord)
{
    std::unique_ptr<RightPanelController> preview(RightPanelController::preview());
    const RightPanelSnapshot& snapshot = preview->snapshot();
    QSet<AttentionItemDisplay::InteractionType> kinds;
    for (const AttentionItemDisplay& item : snapshot.attention)
        kinds.insert(item.interactionType);
    EXPECT_EQ(kinds.size(), 7);
    EXPECT_EQ(snapshot.workingMemory.size(), 4);
    EXPECT_TRUE(snapshot.workingMemory[0].taskMetadata().has_value());
    EXPECT_EQ(snapshot.dashboard.cronJobs.size(), 3);
    EXPECT_EQ(snapshot.dashboard.heartbeatEvents.size(), 4);
    EXPECT_EQ(snapshot.dashboard.nodes.size(), 2);
    EXPECT_TRUE(snapshot.usage.isAvailable);
    EXPECT_EQ(snapshot.usage.plans.size(), 2);
    EXPECT_EQ(snapshot.usage.transactions.size(), 2);
    EXPECT_TRUE(snapshot.degradedReasons.isEmpty());
}
