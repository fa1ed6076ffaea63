/*
 * Drives the right panel's modules against a real backend process in demo mode, from a click in a
 * widget to the changed data coming back. The fixture starts the process, learns its port from a
 * file and refreshes a controller once. Each test then builds a module from the controller's
 * snapshot and connects it with follow(), without which the module would keep its first snapshot.
 * After a click, the tests wait until the new state shows in the module's own widgets, and each
 * ends up saving a screenshot along the way.
 */
#include "API/VorixAPIClientFactory.h"
#include "Core/RightPanel/GeneratedRightPanelDataProvider.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/SkillEditorSheet.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/ToolkitModule.h"
#include "VorixUI/RightPanel/ToolkitPanel.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/UsageModule.h"
#include "VorixUI/RightPanel/UsagePanel.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryModule.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "ShowAtWidth.h"
#include "support/Screenshot.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A bound for a hung run only: a busy machine may take far longer than a quiet one.
bool eventually(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 60000);
}

// Gathers texts from the whole subtree, hidden widgets included, with labels first and badges
// after them, so the order is not the order on screen.
QStringList labels(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<VorixLabel*>())
        texts << label->text();
    for (auto* badge : root->findChildren<VorixBadge*>())
        texts << badge->label();
    return texts;
}

// The demo backend as the run script starts it, and a controller that reads it.
class DemoBackendModules : public ::testing::Test
{
protected:
    // Declared before the process, so it is destroyed after it and the port file's directory
    // outlasts the backend.
    QTemporaryDir dir;
    QProcess demo;
    std::unique_ptr<RightPanelController> panel;

    void SetUp() override
    {
        const QString portFile = dir.filePath(QStringLiteral("port"));
        demo.start(QStringLiteral(VORIX_BUILD_DIR "/bin/vorix-test-backend"),
            { QStringLiteral("--demo"), QStringLiteral("--port-file"), portFile });
        ASSERT_TRUE(demo.waitForStarted()) << "build vorix-test-backend first";
        ASSERT_TRUE(eventually([&] { return QFile::exists(portFile); }));
        QFile file(portFile);
        // The file can exist before the port has been written to it, so existence alone is not
        // enough; reading too early would give a URL without a port.
        ASSERT_TRUE(eventually([&] { return file.size() > 0; }));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The file's bytes go into the URL unchanged, so they have to be the port number and
        // nothing else.
        const QUrl url(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(file.readAll()));
        auto provider = std::make_shared<GeneratedRightPanelDataProvider>(
            Vorix::VorixAPIClientFactory::makeClient(url, QStringLiteral("demo.token")),
            Vorix::VorixURLSessionAPI(url, QStringLiteral("demo.token")));
        panel = std::make_unique<RightPanelController>(
            provider, nullptr, RightPanelSnapshot::placeholder());
        // Runs an event loop until the coroutine is done, so the tests start from loaded data and
        // not from the placeholder. A failed refresh shows up in lastError, which is why that is
        // checked next.
        QCoro::waitFor(panel->refresh(false));
        ASSERT_EQ(panel->lastError(), std::nullopt);
    }

    void TearDown() override
    {
        // The controller goes before the backend it reads from, and the wait lets the process end
        // before its QProcess is destroyed.
        panel.reset();
        demo.terminate();
        demo.waitForFinished();
    }

    // Reads the controller's snapshot at the time of the call, so it must be called again for each
    // change; follow() does that.
    RightPanelModuleInputs inputs(AppRoute route)
    {
        RightPanelModuleInputs in;
        in.route = route;
        in.snapshot = panel->snapshot();
        in.activeSessionId = QStringLiteral("demo-main");
        in.actions = RightPanelActions::forControllers(panel.get(), nullptr);
        return in;
    }

    // Hands every new snapshot to `module`, as the module switch does.
    void follow(RightPanelModule* module, AppRoute route)
    {
        // The module is also the connection's context object: when a test's local module is
        // destroyed, the connection goes with it, and the captured pointer is not used afterwards.
        QObject::connect(panel.get(), &RightPanelController::snapshotChanged, module,
            [this, module, route] { module->setInputs(inputs(route)); });
    }
};

// Returns null when no card has the id. Tests call it again after a change instead of keeping a
// card pointer across a new snapshot.
WorkingMemoryCard* cardFor(WorkingMemoryPanel* panel, const QString& id)
{
    for (WorkingMemoryCard* card : panel->cards())
        if (card->item().id == id)
            return card;
    return nullptr;
}

} // namespace

TEST_F(DemoBackendModules, WorkingMemoryTaskPausesAndKeepsItsSections)
{
    const AppRoute route = AppRoute::workingMemory(WorkingMemoryTab::all);
    WorkingMemoryModule module(inputs(route));
    follow(&module, route);
    WorkingMemoryCard* card = cardFor(module.panel(), QStringLiteral("wm-launch"));
    ASSERT_NE(card, nullptr);
    card->setExpanded(true);
    for (const char* text : { "Criteria", "Tasks", "Phases", "Budget", "Staged rollout",
             "Rollback plan written", "30 rounds" })
        EXPECT_TRUE(labels(card->detailsView()).contains(text)) << text;
    showAtWidth(&module, 380);
    VorixTest::saveScreenshot(&module, QStringLiteral("demo-working-memory"));

    ASSERT_NE(card->statusButton(), nullptr);
    // The click only starts the change. The wait passes once the status has travelled through the
    // backend and a new snapshot into the card, and on a timeout the controller's last error is
    // printed.
    card->statusButton()->click();
    ASSERT_TRUE(eventually([&] {
        const auto* c = cardFor(module.panel(), QStringLiteral("wm-launch"));
        return c && c->item().statusText() == QLatin1String("paused");
    })) << panel->lastErrorText().toStdString();
    // Held by value, so the checks below do not depend on the card staying alive.
    const WorkingMemoryItemDisplay paused = cardFor(module.panel(), "wm-launch")->item();
    // Pausing rewrote only the status: the sections the user sees are all still there.
    for (const char* key : { "criteria", "tasks", "phases", "active_phase_index", "budget" })
        EXPECT_TRUE(paused.metadata.contains(key)) << key;
}

TEST_F(DemoBackendModules, SkillsAreToggledCreatedAndEdited)
{
    const AppRoute route = AppRoute::toolkit(ToolkitTab::skills);
    ToolkitModule module(inputs(route));
    follow(&module, route);
    ToolkitSkillsView* skills = module.panel()->skillsView();
    ASSERT_NE(skills, nullptr);
    SkillRow* planner = skills->row(QStringLiteral("Travel planner"));
    ASSERT_NE(planner, nullptr);
    skills->toggleExpanded(QStringLiteral("Travel planner"));
    planner->enabledSwitch()->click();
    // The row is looked up on every poll and may be missing for a moment. The demo skill has to
    // start out enabled, since one click must leave it disabled.
    ASSERT_TRUE(eventually([&] {
        SkillRow* row = skills->row(QStringLiteral("Travel planner"));
        return row && !row->skill().enabled;
    })) << panel->lastErrorText().toStdString();

    skills->addButton()->click();
    SkillEditorSheet* editor = skills->editor();
    ASSERT_NE(editor, nullptr);
    // The name is typed key by key, as a user would enter it, while the longer texts are set
    // directly.
    QTest::keyClicks(editor->nameField(), "weekly-review");
    editor->instructionsField()->setPlainText("Summarise the week in five bullets.");
    editor->saveButton()->click();
    ASSERT_TRUE(eventually([&] { return skills->row(QStringLiteral("weekly-review")) != nullptr; }))
        << panel->lastErrorText().toStdString();

    // Editing starts from the skill as the row now holds it, after the round trip, and the editor
    // is fetched again because the earlier pointer belongs to the sheet used for adding.
    skills->beginEditSkill(skills->row(QStringLiteral("weekly-review"))->skill());
    editor = skills->editor();
    editor->descriptionField()->setPlainText("Fridays at five");
    editor->saveButton()->click();
    ASSERT_TRUE(eventually([&] {
        SkillRow* row = skills->row(QStringLiteral("weekly-review"));
        return row && row->skill().description == QLatin1String("Fridays at five");
    })) << panel->lastErrorText().toStdString();
    showAtWidth(&module, 380);
    VorixTest::saveScreenshot(&module, QStringLiteral("demo-toolkit-skills"));
}

TEST_F(DemoBackendModules, UsageShowsCreditsAndTakesTheThreshold)
{
    const AppRoute route = AppRoute::usage(UsageMode::default_);
    UsageModule module(inputs(route));
    follow(&module, route);
    UsagePanel* usage = module.panel();
    EXPECT_TRUE(usage->snapshot().isAvailable);
    EXPECT_TRUE(usage->buyCreditsButton()->isEnabled());
    // filter() matches substrings, so one text containing the unit is enough.
    EXPECT_FALSE(labels(usage->body()).filter(QStringLiteral("ZPU")).isEmpty());
    usage->body()->findChild<ModuleChipButton*>(QStringLiteral("usageThreshold-50%"))->click();
    // Comparing with == is exact here, because 0.5 has an exact binary form.
    ASSERT_TRUE(eventually([&] { return usage->snapshot().spendingCapAlertThreshold == 0.5; }))
        << panel->lastErrorText().toStdString();
    // The chip is found anew after the update, and its fill has to mark it as the chosen
    // threshold.
    EXPECT_EQ(usage->body()
                  ->findChild<ModuleChipButton*>(QStringLiteral("usageThreshold-50%"))
                  ->look()
                  .fill,
        VorixTheme::ColorRole::successMuted);
    showAtWidth(&module, 380);
    VorixTest::saveScreenshot(&module, QStringLiteral("demo-usage"));
}
