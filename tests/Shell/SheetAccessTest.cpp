// Every sheet as assistive technology meets it: each field has a name, the first focus lands on
// the sheet's first control (never on a scroll area), a scroll area is a Tab stop only when
// nothing inside can take the focus and then has a name, and no accessible text carries markup.
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/RightPanel/CronJobsCard.h"
#include "VorixUI/RightPanel/DashboardPanel.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"
#include "VorixUI/RightPanel/WorkingMemoryPanel.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Vault/VaultAuditView.h"
#include "VorixUI/Vault/VaultEnrollmentSheet.h"
#include "VorixUI/Vault/VaultManagerView.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A signed-in shell with the previews' data in every controller.
struct SheetAccessShell
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/sheets.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<VorixTest::ChatBackendRoutes> routes;
    QPointer<PlaceholderShell> shell;

    explicit SheetAccessShell(int width)
    {
        backend.reset();
        VorixTest::ChatBackendRoutes::Options options;
        options.activity = false;
        routes = std::make_unique<VorixTest::ChatBackendRoutes>(options);
        routes->install(backend);
        ShellControllers controllers
            = VorixTest::backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
        controllers.toolProviders = ToolProvidersController::preview();
        controllers.vault = VaultManagementController::preview();
        controllers.devices = DevicesController::preview();
        shell = new PlaceholderShell(controllers, &defaults);
        shell->resize(width, 900);
        shell->show();
        shell->activateWindow();
        (void)QTest::qWaitForWindowActive(shell);
        (void)QTest::qWaitFor(
            [&] { return !shell->controllers().chat->sessionListStore()->sessions().isEmpty(); },
            5000);
    }
    ~SheetAccessShell()
    {
        delete shell;
        backend.reset();
    }

    void settle() const
    {
        QTest::qWait(30);
        if (shell->desktop())
            shell->desktop()->finishAnimations();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }

    VorixSheet* openSheet() const
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* sheet = qobject_cast<VorixSheet*>(window); sheet && sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }

    void closeSheets() const
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* sheet = qobject_cast<VorixSheet*>(window); sheet && sheet->isVisible())
                sheet->reject();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

QString describeWidget(const QObject* object)
{
    if (!object)
        return QStringLiteral("(none)");
    return QString::fromLatin1(object->metaObject()->className()) + u':' + object->objectName();
}

bool takesInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

struct AccessFaults
{
    QStringList unnamed;
    QStringList markup;
};

// Walks the tree under `iface`: focusable fields and controls without a name, and names or
// descriptions with markup in them.
void collectAccessFaults(QAccessibleInterface* iface, AccessFaults& faults, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QString name = iface->text(QAccessible::Name);
    const QString where = describeWidget(iface->object());
    const bool focusable = state.focusable
        || (iface->object() && iface->object()->isWidgetType()
            && (static_cast<QWidget*>(iface->object())->focusPolicy() & Qt::TabFocus));
    if (focusable && (takesInput(iface->role()) || iface->role() == QAccessible::ScrollBar
            || qobject_cast<QAbstractScrollArea*>(iface->object()))
        && name.trimmed().isEmpty())
        faults.unnamed << where + QStringLiteral(" role ") + QString::number(int(iface->role()));
    // Markup a reader would speak: HTML tags (a placeholder such as "<tool>" is text).
    static const QRegularExpression tag(QStringLiteral(
        "</?(?:p|br|b|i|u|em|strong|qt|html|body|div|span|a|ul|ol|li|h[1-6]|code|pre)\\b[^<>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& text : { name, iface->text(QAccessible::Description) }) {
        if (text.contains(tag))
            faults.markup << where + QStringLiteral(": ") + text.left(80);
    }
    // A list's rows are named by its model.
    if (iface->role() == QAccessible::List)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectAccessFaults(iface->child(i), faults, depth + 1);
}

// The scroll areas under `root` that Tab stops on, and whether each has a name.
QStringList unnamedScrollStops(QWidget* root)
{
    QStringList unnamed;
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(root) || !(area->focusPolicy() & Qt::TabFocus))
            continue;
        if (area->accessibleName().trimmed().isEmpty())
            unnamed << describeWidget(area);
    }
    return unnamed;
}

class SheetAccessTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
};

// Opens each sheet the way the user does and checks it as assistive technology sees it.
TEST_F(SheetAccessTest, EverySheetNamesItsFieldsAndStartsOnItsFirstControl)
{
    SheetAccessShell shell(1600);
    ShellViewModel* model = shell.shell->model();
    const auto on = [&](const AppRoute& route) {
        model->navigate(route);
        shell.settle();
    };
    const std::pair<const char*, std::function<void()>> openings[] = {
        { "cron-editor",
            [&] {
                on(AppRoute::dashboard());
                auto* card = shell.shell->findChild<CronJobsCard*>();
                ASSERT_NE(card, nullptr);
                card->openCreate();
            } },
        { "attention-detail",
            [&] {
                on(AppRoute::dashboard());
                auto* row = shell.shell->findChild<AttentionRow*>();
                ASSERT_NE(row, nullptr);
                row->openDetail();
            } },
        { "attention-inbox",
            [&] {
                on(AppRoute::dashboard());
                auto* dashboard = shell.shell->findChild<DashboardPanel*>();
                ASSERT_TRUE(dashboard && dashboard->showAllButton());
                dashboard->showAllButton()->click();
            } },
        { "skill-editor",
            [&] {
                on(AppRoute::toolkit(ToolkitTab::skills));
                auto* skills = shell.shell->findChild<ToolkitSkillsView*>();
                ASSERT_NE(skills, nullptr);
                skills->beginCreateSkill();
            } },
        { "working-memory-editor",
            [&] {
                on(AppRoute::workingMemory(WorkingMemoryTab::all));
                auto* panel = shell.shell->findChild<WorkingMemoryPanel*>();
                ASSERT_TRUE(panel && !panel->cards().isEmpty());
                panel->openEditor(panel->cards().first()->item());
            } },
        { "mcp-add-server",
            [&] {
                on(AppRoute::toolkit(ToolkitTab::mcp));
                auto* pane = shell.shell->findChild<ToolProvidersPane*>();
                ASSERT_NE(pane, nullptr);
                pane->openAddSheet();
            } },
        { "mcp-import",
            [&] {
                on(AppRoute::toolkit(ToolkitTab::mcp));
                auto* pane = shell.shell->findChild<ToolProvidersPane*>();
                ASSERT_NE(pane, nullptr);
                pane->openImportSheet();
            } },
        { "vault-enrollment",
            [&] {
                on(AppRoute::vault());
                auto* vault = shell.shell->findChild<VaultManagerView*>();
                ASSERT_NE(vault, nullptr);
                vault->openEnrollment();
            } },
        { "vault-audit",
            [&] {
                on(AppRoute::vault());
                auto* vault = shell.shell->findChild<VaultManagerView*>();
                ASSERT_NE(vault, nullptr);
                vault->openAudit();
            } },
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        open();
        shell.settle();
        VorixSheet* sheet = shell.openSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        shell.settle();

        AccessFaults faults;
        collectAccessFaults(QAccessible::queryAccessibleInterface(sheet), faults);
        EXPECT_TRUE(faults.unnamed.isEmpty()) << faults.unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(faults.markup.isEmpty()) << faults.markup.join(u'\n').toStdString();
        EXPECT_TRUE(unnamedScrollStops(sheet).isEmpty())
            << unnamedScrollStops(sheet).join(u'\n').toStdString();

        // The first focus is the first control in reading order, never a scroll area.
        QWidget* focused = QApplication::focusWidget();
        QList<QWidget*> order;
        for (QWidget* widget : VorixTabOrder::readingOrder(sheet)) {
            if (widget->isVisible() && widget->isEnabled()
                && (widget->focusPolicy() & Qt::TabFocus))
                order.append(widget);
        }
        ASSERT_FALSE(order.isEmpty());
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(focused)
            && !qobject_cast<QAbstractScrollArea*>(order.first()))
            << describeWidget(focused).toStdString();
        EXPECT_EQ(focused, order.first())
            << describeWidget(focused).toStdString() << " instead of "
            << describeWidget(order.first()).toStdString();
        VorixTest::saveScreenshot(sheet, QStringLiteral("sheet-access-") + QString::fromLatin1(name));
        shell.closeSheets();
    }
}

// The compact layout's sheets (sessions, session context) and the main views' scroll areas.
TEST_F(SheetAccessTest, CompactSheetsAndViewsTakeNoUnnamedScrollStop)
{
    SheetAccessShell shell(420);
    MobileShellView* compact = shell.shell->compact();
    ASSERT_NE(compact, nullptr);
    const std::pair<const char*, std::function<void()>> openings[] = {
        { "sessions", [&] { compact->showSessionsSheet(); } },
        { "session-context", [&] { compact->showModulesSheet(); } },
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        open();
        shell.settle();
        VorixSheet* sheet = shell.openSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        shell.settle();
        AccessFaults faults;
        collectAccessFaults(QAccessible::queryAccessibleInterface(sheet), faults);
        EXPECT_TRUE(faults.unnamed.isEmpty()) << faults.unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(unnamedScrollStops(sheet).isEmpty())
            << unnamedScrollStops(sheet).join(u'\n').toStdString();
        EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget()))
            << describeWidget(QApplication::focusWidget()).toStdString();
        shell.closeSheets();
    }
}

} // namespace
