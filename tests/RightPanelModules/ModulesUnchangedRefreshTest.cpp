// A refresh that brings what is shown already changes nothing under the user, on every module
// route with each tab or mode it carries: no control is built anew, shown or hidden (a reader
// would hear each as news), and the control with the keyboard focus keeps it.
#include "ModulesOverBackend.h"
#include "support/KeyboardWalk.h"
#include "support/ModuleRoutes.h"
#include "support/WidgetTreeChanges.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace modulesOverBackend;

namespace {

class ModulesUnchangedRefresh : public ModulesOverBackend
{
};

} // namespace

TEST_F(ModulesUnchangedRefresh, KeepsEveryControlAndTheFocus)
{
    const QList<AppRoute> routes = VorixTest::moduleRoutes();
    for (qsizetype index = 0; index < routes.size(); ++index) {
        const std::string where
            = "route " + routes[index].routeID().toStdString() + " " + std::to_string(index);
        auto panel = controller();
        auto pane = paneFor(panel.get(), routes[index]);
        shown(pane.get());
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get())) << where;
        // Whatever showing the view started (its own reloads) has ended.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !panel->isLoading() && !vault->isLoading() && !toolProviders->isLoading();
            },
            60000))
            << where;
        QTest::qWait(0);
        const QList<QWidget*> controls = KeyboardWalk::expectedOrder(pane.get());
        ASSERT_FALSE(controls.isEmpty()) << where;
        // The last control is in the last row where a view has rows.
        QPointer<QWidget> focused = controls.last();
        focused->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), focused.data()) << where;

        QList<QPointer<QWidget>> kept;
        for (QWidget* control : controls)
            kept << control;

        VorixTest::WidgetTreeChanges changes;
        QCoro::waitFor(panel->refresh(true));
        QCoro::waitFor(vault->refresh());
        QCoro::waitFor(toolProviders->refresh());
        QTest::qWait(0);
        const QStringList changed = changes.inside(pane.get());
        EXPECT_TRUE(changed.isEmpty())
            << where << ":\n  " << changed.join(QStringLiteral("\n  ")).toStdString();
        for (qsizetype i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(kept[i]) << where << ": control " << i << " of " << kept.size()
                                 << " was built anew";
        }
        EXPECT_TRUE(focused && QApplication::focusWidget() == focused.data())
            << where << ": the focus left " << KeyboardWalk::describe(focused).toStdString();
        pane.reset();
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A row whose credential changed is built anew; the focus goes from the old row's control to
// the new row's, never through another control.
TEST_F(ModulesUnchangedRefresh, AChangedVaultRowTakesTheFocusOfTheRowItReplaces)
{
    auto panel = controller();
    auto pane = paneFor(panel.get(), AppRoute::vault());
    shown(pane.get());
    pane->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pane.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vault->isLoading(); }, 60000));
    QPointer<QWidget> revoke = pane->findChild<QWidget*>(QStringLiteral("revokeButton"));
    ASSERT_TRUE(revoke);
    revoke->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), revoke.data());

    QStringList focusedOnTheWay;
    const QMetaObject::Connection watch = QObject::connect(
        qApp, &QApplication::focusChanged, pane.get(), [&](QWidget*, QWidget* now) {
            focusedOnTheWay << (now ? KeyboardWalk::describe(now) : QStringLiteral("nothing"));
        });
    backend.route("GET", "/api/vault/credentials",
        BackendReply::json(R"([{"id":"c1","service":"github.com","username":"dev2"}])"));
    QCoro::waitFor(vault->refresh());
    QTest::qWait(0);
    QObject::disconnect(watch);
    EXPECT_FALSE(revoke) << "the row was kept although its credential changed";
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->objectName(), QStringLiteral("revokeButton"));
    EXPECT_EQ(now->property("credentialID").toString(), QStringLiteral("c1"));
    EXPECT_EQ(focusedOnTheWay.size(), 1) << focusedOnTheWay.join(u'\n').toStdString();
}
