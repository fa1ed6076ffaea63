// The two generic shell containers: ShellView lays out the columns the navigation model asks for
// at the widths it is given; AdaptiveShellView builds the layout of its width class with the
// scaled column widths.
#include "Shell/ShellViewModel.h"
#include "VorixUI/Shell/AdaptiveShellView.h"
#include "VorixUI/Shell/ShellView.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

QWidget* named(const char* name)
{
    auto* widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The names of the shown parts, left to right, with their widths.
QStringList shownColumns(const QWidget& view)
{
    QList<QWidget*> parts;
    for (QObject* child : view.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isVisible())
            parts.append(widget);
    }
    std::sort(parts.begin(), parts.end(),
        [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    QStringList out;
    for (const QWidget* part : parts)
        out.append(part->objectName() + u' ' + QString::number(part->width()));
    return out;
}

TEST(ShellView, ColumnsFollowTheRouteAndTheRightPanel)
{
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    ShellView view(
        model.get(), ShellColumnWidths::figmaSpec(), [] { return named("sidebar"); },
        [] { return named("center"); }, [] { return named("rightPanel"); },
        [] { return named("detached"); });
    view.resize(1920, 900);
    view.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(shownColumns(view), QStringList({ "sidebar 274", "center 870", "rightPanel 776" }));

    // Settings: the sidebar and one detached column of centre plus right panel.
    model->navigate(AppRoute::settings(SettingsCategory::about));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(shownColumns(view), QStringList({ "sidebar 274", "detached 1646" }));
    EXPECT_EQ(view.centerContent(), nullptr);
    EXPECT_EQ(view.rightPanelContent(), nullptr);

    // Back on an anchored route with the right panel hidden: sidebar and centre only. The
    // sidebar state is not read: a hidden sidebar still has its column.
    model->returnToSessionAnchoredRoute();
    RightPanelState panel = model->rightPanelState();
    panel.isVisible = false;
    model->setRightPanelState(panel);
    SidebarState sidebar = model->sidebarState();
    sidebar.isVisible = false;
    model->setSidebarState(sidebar);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(shownColumns(view), QStringList({ "sidebar 274", "center 870" }));
    EXPECT_EQ(view.detachedContent(), nullptr);

    // Scaled widths frame the columns at their rounded sizes.
    view.setWidths(ShellColumnWidths::resolve(960));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(shownColumns(view), QStringList({ "sidebar 137", "center 435" }));
}

TEST(AdaptiveShellView, BuildsTheLayoutOfItsWidthWithTheScaledColumns)
{
    QStringList calls;
    std::optional<ShellColumnWidths> widths;
    const auto pane = [&](const char* name) {
        return [&calls, name](ShellBreakpoint breakpoint) {
            calls.append(QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(int(breakpoint)));
            return named(name);
        };
    };
    AdaptiveShellView view(
        pane("single"), pane("twoPane"), [&](ShellColumnWidths given, ShellBreakpoint breakpoint) {
            calls.append(QStringLiteral("threeColumn %1").arg(int(breakpoint)));
            widths = given;
            return named("threeColumn");
        });
    view.resize(1200, 800);
    view.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(calls, QStringList { "threeColumn 2" });
    EXPECT_EQ(*widths, (ShellColumnWidths { 171.25, 543.75, 485 }));
    EXPECT_EQ(view.breakpoint(), ShellBreakpoint::threeColumnScaled);
    ASSERT_TRUE(view.content());
    EXPECT_EQ(view.content()->objectName(), "threeColumn");

    const struct
    {
        int width;
        QString call;
    } cases[] = {
        { 699, "single 0" },
        { 700, "twoPane 1" },
        { 1099, "twoPane 1" },
        { 1100, "threeColumn 2" },
        { 1499, "threeColumn 2" },
        { 1500, "threeColumn 3" },
        { 2560, "threeColumn 3" },
    };
    for (const auto& c : cases) {
        calls.clear();
        view.resize(c.width, 800);
        QCoreApplication::processEvents();
        // Within one width class the panes are kept; three columns follow every new width.
        if (c.width == 1099)
            EXPECT_TRUE(calls.isEmpty()) << c.width;
        else
            EXPECT_EQ(calls, QStringList { c.call }) << c.width;
    }
    EXPECT_EQ(*widths, ShellColumnWidths::figmaSpec());
}

} // namespace
