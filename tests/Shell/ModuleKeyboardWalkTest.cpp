// Each right-panel module walked from the keyboard inside the signed-in window: Tab from the
// module's first control meets every control once and then leaves the module, and Shift+Tab
// walks the same controls back in the reverse order and leaves it at the top.
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/ModuleRoutes.h"
#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include "support/KeyboardWalk.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace ModuleWalk {

using VorixTest::SignedInTestShell;

QString describeControls(const QList<QWidget*>& widgets)
{
    QStringList names;
    for (const QWidget* widget : widgets)
        names << KeyboardWalk::describe(widget);
    return names.join(QStringLiteral("\n  "));
}

// Whether `control` lies wholly in the visible part of the scroll area around it (where it fits).
bool inView(QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(control))
            continue;
        const QRect viewport = area->viewport()->rect();
        const QRect bounds(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
        if (bounds.height() <= viewport.height() && !viewport.contains(bounds))
            return false;
    }
    return true;
}

// Presses Tab (with `modifiers`) on whatever has the focus until the focus leaves `module`; what
// it met inside. Each control met is wholly in view.
QList<QWidget*> walkInside(QWidget* module, Qt::KeyboardModifiers modifiers, bool* left)
{
    QList<QWidget*> met { QApplication::focusWidget() };
    *left = false;
    for (int i = 0; i < 200; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        QTest::keyClick(focused, Qt::Key_Tab, modifiers);
        QWidget* now = QApplication::focusWidget();
        if (!now || !module->isAncestorOf(now)) {
            *left = true;
            break;
        }
        EXPECT_TRUE(inView(now)) << KeyboardWalk::describe(now).toStdString()
                                 << " is not wholly in view";
        met.append(now);
    }
    return met;
}

TEST(ModuleKeyboardWalk, TabLeavesEveryModuleAndShiftTabWalksItBack)
{
    ShellModules::registerAll();
    SignedInTestShell::Options options;
    options.activate = true;
    SignedInTestShell window(options);
    // Every module route, with each tab or mode it carries.
    const QList<AppRoute> routes = VorixTest::moduleRoutes();
    for (qsizetype index = 0; index < routes.size(); ++index) {
        const AppRoute& route = routes[index];
        const QString name = QStringLiteral("%1-%2").arg(index).arg(route.routeID());
        SCOPED_TRACE(name.toStdString());
        window.navigate(route);
        QTest::qWait(300);
        window.settle();
        auto* pane = window.shell->findChild<QWidget*>(QStringLiteral("modulesPane"));
        ASSERT_NE(pane, nullptr);
        // A search typed in the vault shows the clear button beside the field.
        if (route.kind() == AppRoute::Kind::vault) {
            auto* search = pane->findChild<VorixSearchField*>("credentialSearch");
            ASSERT_NE(search, nullptr);
            QTest::keyClicks(search->lineEdit(), QStringLiteral("git"));
            window.settle();
        }
        // The first control in the module: Tab from the right panel's close button.
        auto* close = window.shell->findChild<QWidget*>(QStringLiteral("closeRightPanel"));
        ASSERT_NE(close, nullptr);
        close->setFocus(Qt::TabFocusReason);
        QTest::keyClick(close, Qt::Key_Tab);
        QWidget* first = QApplication::focusWidget();
        ASSERT_TRUE(first && pane->isAncestorOf(first))
            << KeyboardWalk::describe(first).toStdString();
        bool left = false;
        const QList<QWidget*> forward = walkInside(pane, Qt::NoModifier, &left);
        VorixTest::saveScreenshot(window.shell, QStringLiteral("module-walk-") + name);
        EXPECT_TRUE(left) << "Tab never leaves:\n  " << describeControls(forward).toStdString();
        const QSet<QWidget*> distinct(forward.begin(), forward.end());
        EXPECT_EQ(distinct.size(), forward.size())
            << "a control met twice:\n  " << describeControls(forward).toStdString();
        if (!left)
            continue;
        // Shift+Tab from where the focus went comes back to the last control, then walks the
        // same controls back and leaves at the top.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_EQ(QApplication::focusWidget(), forward.last())
            << KeyboardWalk::describe(QApplication::focusWidget()).toStdString();
        const QList<QWidget*> backward = walkInside(pane, Qt::ShiftModifier, &left);
        EXPECT_TRUE(left) << "Shift+Tab never leaves:\n  "
                          << describeControls(backward).toStdString();
        const QList<QWidget*> reversed(forward.rbegin(), forward.rend());
        EXPECT_EQ(backward, reversed)
            << "Tab:\n  " << describeControls(forward).toStdString() << "\nShift+Tab:\n  "
            << describeControls(backward).toStdString();
    }
}

} // namespace ModuleWalk
