// Every module route of the right panel, with each tab or mode it carries, and every window a
// press in it shows (a sheet, a confirmation, a picker), walked from the keyboard alone (see
// KeyboardWalk): Tab meets every control in reading order and cycles, Shift+Tab walks back, each
// control shows its focus and has a name; a sheet's Return presses nothing destructive and its
// Escape closes it without a write.
#include "ModulesOverBackend.h"
#include "support/ControlWalk.h"
#include "support/KeyboardWalk.h"
#include "support/ModuleRoutes.h"

#include "VorixUI/Controls/VorixTabOrder.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace modulesKeyboard {

using namespace modulesOverBackend;

class ModulesKeyboardWalk : public ModulesOverBackend
{
protected:
    KeyboardWalk::AppLook look;

    // The pane of `route` as the window holds it: its Tab chain kept in reading order.
    std::unique_ptr<ModulesPane> keptPane(RightPanelController* panel, const AppRoute& route)
    {
        auto pane = paneFor(panel, route);
        VorixTabOrder::keep(pane.get());
        shown(pane.get());
        VorixTabOrder::follow(pane.get());
        return pane;
    }
};

} // namespace modulesKeyboard

using namespace modulesKeyboard;

TEST_F(ModulesKeyboardWalk, EveryRouteAndEveryWindowItShowsWalkFromTheKeyboard)
{
    gate.setOpen(true);
    QStringList kindsMet;
    const QList<AppRoute> routes = VorixTest::moduleRoutes();
    for (qsizetype index = 0; index < routes.size(); ++index) {
        const AppRoute& route = routes[index];
        const std::string where
            = "route " + route.routeID().toStdString() + " " + std::to_string(index);
        {
            auto panel = controller();
            auto pane = keptPane(panel.get(), route);
            pane->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get())) << where;
            KeyboardWalk::checkWindow(pane.get(), where,
                QStringLiteral("keyboard-route-%1-%2").arg(index).arg(route.routeID()));
            pane.reset();
            panel.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        OpenPane open;
        ControlWalk::View view
            = paneView(open, [&](RightPanelController* panel) { return keptPane(panel, route); });
        ControlWalk::eachWindowShown(view, where, [&](QWidget* window, const std::string& at) {
            const QString kind = ControlWalk::kindOf(window);
            if (kindsMet.contains(kind))
                return;
            kindsMet << kind;
            KeyboardWalk::checkShown(
                window, at, [this] { return writeTargets().size(); },
                [this, &open] { settle(open.panel.get()); });
        });
        if (HasFatalFailure())
            return;
    }
    // The walk met the sheets a press opens.
    const QString met = kindsMet.join(u'\n');
    for (const char* sheet : { "CronJobEditorSheet", "SkillEditorSheet", "WorkingMemoryEditSheet",
             "MCPServerEditSheet", "MCPServersJSONSheet", "VaultEnrollmentSheet" })
        EXPECT_TRUE(met.contains(QLatin1String(sheet))) << sheet << " not reached:\n"
                                                        << met.toStdString();
}
