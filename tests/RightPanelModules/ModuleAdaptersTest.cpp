/*
 * Drives the right-panel modules through their public widgets and checks what they show and which
 * actions they send. Helper functions build the module inputs from a preview snapshot, with
 * actions that append a line to a list owned by the test, so a test can prove both that an action
 * ran and that nothing else did. Several tests fill the static module registry, switch one
 * RightPanelModulesView between routes with setInputs, and clear the registry again at the end.
 * The others build a panel, module or card directly and inspect its labels, badges and layout.
 */
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/RightPanel/ExtraModule.h"
#include "VorixUI/RightPanel/ExtraModulePanel.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/RightPanelModuleRegistry.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/ToolkitModule.h"
#include "VorixUI/RightPanel/ToolkitPanel.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/UsageModule.h"
#include "VorixUI/RightPanel/UsagePanel.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryModule.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Shell/ShellModules.h"
#include "ShowAtWidth.h"
#include "support/Screenshot.h"
#include "support/TextPrinters.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The parsed result is dereferenced without a check, so json has to be an object that
// fromJSONObject accepts. Text that does not parse reaches it as an empty object.
WorkingMemoryItemDisplay adapterItem(const QByteArray& json)
{
    return *WorkingMemoryItemDisplay::fromJSONObject(QJsonDocument::fromJson(json).object());
}

// The lambdas hold the calls pointer itself, so the list must outlive every module given these
// inputs. Only four actions are assigned; the rest keep their defaults, which is what the tests on
// missing buttons rely on.
RightPanelModuleInputs inputsFor(AppRoute route, QStringList* calls)
{
    RightPanelModuleInputs in;
    in.route = route;
    in.snapshot = RightPanelController::previewSnapshot();
    in.activeSessionId = QStringLiteral("S1");
    RightPanelActions& a = in.actions;
    // The co_return makes this lambda a coroutine: the line is recorded when the body runs, and
    // calls is read through the closure object, which must still exist at that moment. The nullopt
    // is the outcome for a pin without a problem.
    a.pinWorkingMemory = [calls](QString text) -> RightPanelActions::Outcome {
        *calls << "pin:" + text;
        co_return std::nullopt;
    };
    a.toggleSkill = [calls](QString name, bool on) {
        *calls << QStringLiteral("toggleSkill:%1:%2").arg(name).arg(on);
    };
    a.deleteSkill = [calls](QString name) { *calls << "deleteSkill:" + name; };
    a.setSpendingCapAlertThreshold
        = [calls](double v) { *calls << "threshold:" + QString::number(v); };
    return in;
}

// The search is recursive and does not look at visibility, so labels inside nested widgets and
// hidden labels are returned too. The root's own text is not included.
QStringList adapterLabels(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<VorixLabel*>())
        texts << label->text();
    return texts;
}

} // namespace

TEST(ExtraModulePanelView, BadgeFollowsTheSupport)
{
    // The empty optional stands for a module without a registered status. It shares badge and tone
    // with the unsupported row, and only the detail text tells the two apart.
    const struct
    {
        std::optional<ExtraModuleStatus> status;
        const char* badge;
        VorixBadge::Tone tone;
        const char* detail;
    } cases[] = {
        { std::nullopt, "Unsupported", VorixBadge::Tone::danger,
            "Module status is not registered." },
        { ExtraModuleStatus { "Hidden title", ExtraModuleSupport::pending, "Soon." }, "Coming soon",
            VorixBadge::Tone::neutral, "Soon." },
        { ExtraModuleStatus { "t", ExtraModuleSupport::supported, "Ready." }, "Configured",
            VorixBadge::Tone::success, "Ready." },
        { ExtraModuleStatus { "t", ExtraModuleSupport::degraded, "Partly." }, "Degraded data",
            VorixBadge::Tone::warning, "Partly." },
        { ExtraModuleStatus { "t", ExtraModuleSupport::unsupported, "No." }, "Unsupported",
            VorixBadge::Tone::danger, "No." },
    };
    for (const auto& c : cases) {
        ExtraModulePanel panel("Knowledge", c.status);
        EXPECT_EQ(panel.badge()->label(), c.badge);
        EXPECT_EQ(panel.badge()->tone(), c.tone);
        EXPECT_EQ(panel.detailLabel()->text(), c.detail);
        // The heading comes from the panel's first argument, never from the status title. The
        // pending row carries the title "Hidden title" so that the next check would catch it being
        // shown.
        EXPECT_TRUE(adapterLabels(&panel).contains("Knowledge"));
        EXPECT_FALSE(adapterLabels(&panel).contains("Hidden title"));
    }
}

TEST(ModuleAdapters, TakeEverythingFromTheInputs)
{
    QStringList calls;
    // The registry is static and outlives each test, so it is emptied before registering and again
    // at the end; otherwise factories from one test would still be in place for the next.
    RightPanelModuleRegistry::clear();
    RightPanelModuleRegistry::registerModule(
        AppRoute::Kind::workingMemory, [](const RightPanelModuleInputs& in, QWidget* p) {
            return new WorkingMemoryModule(in, p);
        });
    RightPanelModuleRegistry::registerModule(AppRoute::Kind::toolkit,
        [](const RightPanelModuleInputs& in, QWidget* p) { return new ToolkitModule(in, p); });
    RightPanelModuleRegistry::registerModule(AppRoute::Kind::usage,
        [](const RightPanelModuleInputs& in, QWidget* p) { return new UsageModule(in, p); });
    RightPanelModuleRegistry::registerModule(AppRoute::Kind::heartbeat,
        [](const RightPanelModuleInputs& in, QWidget* p) { return new ExtraModule(in, p); });

    RightPanelModulesView view;
    view.resize(400, 900);
    view.show();
    view.setInputs(inputsFor(AppRoute::workingMemory(WorkingMemoryTab::all), &calls));
    auto* memory = view.findChild<WorkingMemoryModule*>();
    ASSERT_NE(memory, nullptr);
    EXPECT_FALSE(memory->panel()->cards().isEmpty());
    // Pending layout and paint work runs here, so that the screenshot shows the finished module.
    QApplication::processEvents();
    VorixTest::saveScreenshot(&view, QStringLiteral("module-working-memory"));

    view.setInputs(inputsFor(AppRoute::toolkit(ToolkitTab::skills), &calls));
    auto* toolkit = view.findChild<ToolkitModule*>();
    ASSERT_NE(toolkit, nullptr);
    EXPECT_EQ(toolkit->panel()->selectedTab(), ToolkitTab::skills);
    ToolkitSkillsView* skills = toolkit->panel()->skillsView();
    ASSERT_NE(skills, nullptr);
    ASSERT_FALSE(skills->rows().isEmpty());
    // Create and update were not handed in: no Add, no Edit.
    EXPECT_FALSE(skills->addButton()->isEnabled());
    SkillRow* row = skills->rows().first();
    row->header()->click();
    EXPECT_EQ(row->editButton(), nullptr);
    // The confirmation is opened and then rejected. No deleteSkill line may follow from that,
    // which the exact comparison of calls at the end of the test confirms.
    row->askToDelete();
    ASSERT_NE(row->deleteConfirmation(), nullptr);
    row->deleteConfirmation()->reject();
    QApplication::processEvents();
    VorixTest::saveScreenshot(&view, QStringLiteral("module-toolkit-skills"));

    // The same row keeps the module; the route's tab moves the panel along.
    view.setInputs(inputsFor(AppRoute::toolkit(ToolkitTab::tools), &calls));
    EXPECT_EQ(view.findChild<ToolkitModule*>(), toolkit);
    EXPECT_EQ(toolkit->panel()->selectedTab(), ToolkitTab::tools);

    view.setInputs(inputsFor(AppRoute::usage(UsageMode::limitReached), &calls));
    // Objects released with deleteLater are destroyed now. A plain processEvents call without a
    // running event loop would leave them queued, and the previous module could linger as a child
    // of the view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* usage = view.findChild<UsageModule*>();
    ASSERT_NE(usage, nullptr);
    // The chip is found by its object name and must exist, since the result is used directly.
    // Clicking 50% hands the action the fraction 0.5, recorded as "threshold:0.5".
    usage->panel()->findChild<ModuleChipButton*>("usageThreshold-50%")->click();
    QApplication::processEvents();
    VorixTest::saveScreenshot(&view, QStringLiteral("module-usage"));

    view.setInputs(inputsFor(AppRoute::heartbeat(), &calls));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* extra = view.findChild<ExtraModule*>();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->panel()->badge()->label(), "Degraded data");
    EXPECT_TRUE(adapterLabels(extra).contains("Heartbeat"));
    QApplication::processEvents();
    VorixTest::saveScreenshot(&view, QStringLiteral("module-extra"));
    // Comparing the whole list shows that the chip click was the one recorded action across all
    // the route switches: no pin, toggle or delete slipped in.
    EXPECT_EQ(calls, QStringList { "threshold:0.5" });
    RightPanelModuleRegistry::clear();
}

// The module is built afresh on a language change; what the user was typing, with its
// selection and the focus, is still there in the new one, and the field speaks the new language.
TEST(ModuleAdapters, ALanguageChangeKeepsWhatTheUserTyped)
{
    QStringList calls;
    RightPanelModuleRegistry::clear();
    RightPanelModuleRegistry::registerModule(
        AppRoute::Kind::workingMemory, [](const RightPanelModuleInputs& in, QWidget* p) {
            return new WorkingMemoryModule(in, p);
        });
    // A fixed starting language makes the later switch to ptBR a real change, whatever the system
    // language is.
    LocaleSetting::instance().setLocale(VorixLocale::enUS);
    RightPanelModulesView view;
    view.resize(400, 900);
    view.show();
    view.activateWindow();
    // Qt gives a widget keyboard focus only inside the active window, so the hasFocus check near
    // the end depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setInputs(inputsFor(AppRoute::workingMemory(WorkingMemoryTab::all), &calls));
    // A QPointer turns null when its object is destroyed, which is how the test later proves that
    // the old module is really gone. The raw field pointer taken from it must not be used after
    // the rebuild.
    QPointer<WorkingMemoryModule> before = view.findChild<WorkingMemoryModule*>();
    ASSERT_TRUE(before);
    QLineEdit* field = before->panel()->pinField()->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Buy oat milk"));
    // Position 4 with length 3 in "Buy oat milk" selects "oat": the letters B, u, y and the space
    // take positions 0 to 3.
    field->setSelection(4, 3);

    // The locale is switched before the event is sent, so texts looked up while the view handles
    // it are already the new ones. sendEvent delivers at once, without waiting for the event loop.
    LocaleSetting::instance().setLocale(VorixLocale::ptBR);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&view, &change);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();

    EXPECT_TRUE(before.isNull()) << "the module was built afresh";
    auto* after = view.findChild<WorkingMemoryModule*>();
    ASSERT_NE(after, nullptr);
    QLineEdit* again = after->panel()->pinField()->lineEdit();
    EXPECT_EQ(again->text(), QStringLiteral("Buy oat milk"));
    EXPECT_EQ(again->selectedText(), QStringLiteral("oat"));
    EXPECT_TRUE(again->hasFocus());
    EXPECT_EQ(again->placeholderText(),
        VorixL10n::text(VorixL10n::Key::workingMemoryPinPlaceholder, VorixLocale::ptBR));
    EXPECT_TRUE(calls.isEmpty()) << "nothing was pinned on the way";
    // LocaleSetting is a shared instance, so the override is dropped here to keep later tests from
    // running in Portuguese.
    LocaleSetting::instance().followSystem();
    RightPanelModuleRegistry::clear();
}

// Every text field of every module the app registers, the "Pin a new item…" field among them:
// what is typed there is still there after a switch to another module and back, and nothing
// typed was sent on the way.
TEST(ModuleAdapters, WhatIsTypedSurvivesASwitchToAnotherModuleAndBack)
{
    QStringList calls;
    RightPanelModuleRegistry::clear();
    ShellModules::registerAll();
    RightPanelModulesView view;
    view.resize(420, 1600);
    view.show();
    // The editable fields a user can type in, in the order the module holds them.
    const auto fields = [&] {
        QList<QWidget*> found;
        for (QWidget* widget : view.module()->findChildren<QWidget*>()) {
            auto* line = qobject_cast<QLineEdit*>(widget);
            auto* plain = qobject_cast<QPlainTextEdit*>(widget);
            if (((line && !line->isReadOnly()) || (plain && !plain->isReadOnly()))
                && widget->isVisible() && widget->isEnabled())
                found.append(widget);
        }
        return found;
    };
    const auto text = [](QWidget* field) {
        auto* line = qobject_cast<QLineEdit*>(field);
        // The second cast is not checked because fields() returns only line edits and plain text
        // edits.
        return line ? line->text() : qobject_cast<QPlainTextEdit*>(field)->toPlainText();
    };
    const QList<AppRoute> routes = { AppRoute::dashboard(),
        AppRoute::workingMemory(WorkingMemoryTab::all), AppRoute::toolkit(ToolkitTab::skills),
        AppRoute::usage(UsageMode::default_), AppRoute::knowledge(), AppRoute::heartbeat() };
    bool pinFieldSeen = false;
    for (const AppRoute& route : routes) {
        SCOPED_TRACE(route.routeID().toStdString());
        view.setInputs(inputsFor(route, &calls));
        QApplication::processEvents();
        QStringList typed;
        for (QWidget* field : fields()) {
            field->setFocus();
            // The number is the count so far, giving "typed 0", "typed 1" and so on. Distinct
            // texts let the comparison notice two fields swapping their contents.
            typed.append(QStringLiteral("typed %1").arg(typed.size()));
            QTest::keyClicks(field, typed.last());
            auto* line = qobject_cast<QLineEdit*>(field);
            pinFieldSeen |= line
                && line->placeholderText()
                    == VorixL10n::text(VorixL10n::Key::workingMemoryPinPlaceholder);
        }
        // The detour must lead to a different kind of module, so the dashboard goes by way of
        // usage and every other route by way of the dashboard.
        const AppRoute other = route.kind() == AppRoute::Kind::dashboard
            ? AppRoute::usage(UsageMode::default_)
            : AppRoute::dashboard();
        view.setInputs(inputsFor(other, &calls));
        // The module that was typed into is destroyed before the return, so the text found
        // afterwards cannot come from surviving widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.setInputs(inputsFor(route, &calls));
        QApplication::processEvents();
        QStringList kept;
        // Empty fields are skipped, so lost text shows up as a shorter list. The match is exact,
        // which also requires each field to be empty before the test types into it.
        for (QWidget* field : fields())
            if (!text(field).isEmpty())
                kept.append(text(field));
        EXPECT_EQ(kept, typed);
    }
    // A route without editable fields passes with two empty lists. This flag makes sure that at
    // least the pin field was really found and typed into.
    EXPECT_TRUE(pinFieldSeen);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(u' ').toStdString();
    RightPanelModuleRegistry::clear();
}

TEST(ModuleAdapters, ActionsComeFromTheNewestInputs)
{
    // Two separate lists show which set of inputs an action came from: after setInputs the first
    // must stay empty.
    QStringList first;
    QStringList second;
    auto in = inputsFor(AppRoute::workingMemory(WorkingMemoryTab::all), &first);
    WorkingMemoryModule module(in);
    module.setInputs(inputsFor(AppRoute::workingMemory(WorkingMemoryTab::all), &second));
    module.panel()->pinField()->setText("remember");
    // No events are processed between this click and the checks, so the pin has to be recorded
    // during the click itself.
    module.panel()->pinButton()->click();
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(second, QStringList { "pin:remember" });

    in.actions.pinWorkingMemory = nullptr;
    WorkingMemoryModule withoutPin(in);
    // The module is never shown, so isVisible would be false in any case. isHidden tells a
    // container hidden on purpose from one whose parent is merely not on screen.
    EXPECT_TRUE(withoutPin.panel()->pinField()->parentWidget()->isHidden());
}

TEST(WorkingMemoryCardDetails, TaskSectionsInOrder)
{
    // The data mixes complete and sparse entries to exercise the fallbacks: a criterion that is a
    // bare string, a task without a status, a phase without a title, and subtasks three levels
    // deep.
    const auto task
        = adapterItem(R"({"id":"t","content":"Quarterly report\nRaw notes","kind":"task",
        "metadata":{"title":"Quarterly report","description":"Numbers for Q1",
        "subtasks":[{"id":"a","title":"Collect data","status":"completed","acceptance":true,
            "subtasks":[{"id":"a1","title":"Sales","status":"active","description":"From CRM",
                "subtasks":[{"id":"a1x","title":"EMEA","status":"active"}]}]},
            {"id":"b","title":"Write summary","status":"active"}],
        "criteria":[{"text":"Charts included","met":"YES"},"plain"],
        "tasks":[{"title":"Draft","status":"done"},{"title":"Review"}],
        "phases":[{"title":"Gather"},{"status":"in_progress"}],
        "budget":{"max_rounds":20,"max_cost_usd":2.5,"max_time_seconds":3600}}})");
    WorkingMemoryCard card(task, {});
    card.setExpanded(true);
    showAtWidth(&card, 380);
    const QStringList texts = adapterLabels(card.detailsView());
    QStringList headers;
    // Content and Raw are among the candidates so that the comparison fails if either section
    // appears for this task.
    for (const char* header :
        { "Subtasks", "Criteria", "Tasks", "Phases", "Budget", "Content", "Raw" })
        if (texts.contains(header))
            headers << header;
    EXPECT_EQ(headers, (QStringList { "Subtasks", "Criteria", "Tasks", "Phases", "Budget" }));
    EXPECT_TRUE(texts.contains("Numbers for Q1"));
    // The second phase has no title, so it is named after its position, counted from 1.
    EXPECT_TRUE(texts.contains("Phase 2"));
    // "YES" counts as met and the bare string "plain" does not, which gives 1 of 2.
    EXPECT_TRUE(adapterLabels(card.progressView()).contains("1 of 2 criteria met"));
    QStringList badges;
    for (auto* badge : card.detailsView()->findChildren<VorixBadge*>())
        badges << badge->label();
    for (const char* badge :
        { "20 rounds", "2500 credits", "60 min", "done", "todo", "in_progress" })
        EXPECT_TRUE(badges.contains(badge)) << badge;
    // Only subtask "a" has acceptance set, so exactly one marker is expected.
    EXPECT_EQ(card.detailsView()->findChildren<QWidget*>("wmAcceptanceMarker").size(), 1);

    // Each level sits inside its parent's entry, indented again: 0, 14, 14 + 28.
    QWidget* top = card.findChild<QWidget*>("wmSubtask-a");
    QWidget* third = card.findChild<QWidget*>("wmSubtask-a1x");
    ASSERT_TRUE(top && third);
    // Both positions are mapped to the card, because x() alone would be relative to each entry's
    // own parent. The card was laid out by showAtWidth, so these are real positions.
    EXPECT_EQ(third->mapTo(&card, QPoint()).x() - top->mapTo(&card, QPoint()).x(), 42);
    VorixTest::saveScreenshot(&card, QStringLiteral("working-memory-task-details"));
}
