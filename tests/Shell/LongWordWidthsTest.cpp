// A text from the backend or the user never takes more room than the window gives it: with every
// text of the right panel a word no line can break (a commit hash, a token, an encoded blob) or
// a long address, every module shows in the docked panel at the width it has with ordinary
// texts, the composer beside it keeps its width, and where the window is too narrow for the
// panel, the modules sheet stays within the screen with its buttons on it.
#include "App/VorixApp.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellBreakpoint.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/LaidOutFit.h"
#include "support/LongPanelTexts.h"
#include "support/ModuleRoutes.h"
#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScreen>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

namespace {

using VorixTest::SignedInTestShell;

class LongWordWidthsTest : public ::testing::Test
{
protected:
    // The application's own style, palette and font: a style measures its controls.
    static void SetUpTestSuite() { VorixApp::applyAppearance(); }
    void SetUp() override { ShellModules::registerAll(); }
};

// The panel's texts read again from the backend, and the layouts settled after them.
void reloadPanel(const SignedInTestShell& window)
{
    ShellControllers controllers = window.shell->controllers();
    QCoro::waitFor(controllers.rightPanel->refresh(false));
    QCoro::waitFor(controllers.toolProviders->refresh());
    QCoro::waitFor(controllers.vault->refresh());
    window.settle();
}

void settledLayouts(const SignedInTestShell& window)
{
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.settle();
        return !VorixTest::layoutsPending(window.shell);
    })) << "a layout never settles";
}

// What the user sees of the columns: the docked right panel (0 where it is left out) and the
// composer.
struct ColumnWidths
{
    int panel = 0;
    int composer = 0;
};

ColumnWidths columnWidths(const SignedInTestShell& window)
{
    auto* column = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
    CenterChatView* chat = window.shell->desktopChat();
    return { column && column->isVisible() ? column->width() : 0,
        chat && chat->composer() ? chat->composer()->width() : 0 };
}

// Whether `widget` lies in a view below `root` that scrolls sideways.
bool scrollsSidewaysInSheet(const QWidget* widget, const QWidget* root)
{
    for (const QWidget* up = widget->parentWidget(); up && up != root; up = up->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(up);
            area && area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            return true;
    return false;
}

} // namespace

TEST_F(LongWordWidthsTest, ALongWordNeverWidensTheRightPanelOrNarrowsTheComposer)
{
    for (const VorixTest::LongWord& word : VorixTest::longWords()) {
        if (QByteArray(word.name) != "url") {
            EXPECT_FALSE(VorixTest::hasBreakOpportunity(word.text)) << word.name;
        }
    }
    SignedInTestShell window({ .width = 1600, .height = 900, .panelsFromBackend = true });
    const QList<AppRoute> routes = VorixTest::moduleRoutes();
    for (const int width : { 1280, 1600, 1100 }) {
        window.shell->resize(width, 900);
        window.settle();
        ASSERT_EQ(window.shell->width(), width);
        // The widths each module has with ordinary texts.
        VorixTest::serveLongPanelTexts(window.backend, QStringLiteral("Ship the release notes"));
        reloadPanel(window);
        QList<ColumnWidths> ordinary;
        for (const AppRoute& route : routes) {
            window.navigate(route);
            settledLayouts(window);
            ordinary << columnWidths(window);
            ASSERT_GT(ordinary.last().panel, 0) << route.routeID().toStdString();
            ASSERT_GT(ordinary.last().composer, 0) << route.routeID().toStdString();
        }
        for (const VorixTest::LongWord& word : VorixTest::longWords()) {
            VorixTest::serveLongPanelTexts(window.backend, word.text);
            reloadPanel(window);
            for (qsizetype i = 0; i < routes.size(); ++i) {
                SCOPED_TRACE(QStringLiteral("%1 px, %2, %3")
                                 .arg(width)
                                 .arg(QString::fromLatin1(word.name), routes[i].routeID())
                                 .toStdString());
                window.navigate(routes[i]);
                settledLayouts(window);
                const ColumnWidths shown = columnWidths(window);
                EXPECT_EQ(shown.panel, ordinary[i].panel)
                    << "the panel " << (shown.panel ? "changed its width" : "was left out");
                EXPECT_EQ(shown.composer, ordinary[i].composer) << "the composer's width";
                if (width == 1600 && routes[i] == AppRoute::workingMemory(WorkingMemoryTab::all))
                    VorixTest::saveScreenshot(
                        window.shell, QStringLiteral("long-word-panel-") + word.name);
            }
        }
    }
}

TEST_F(LongWordWidthsTest, TheModulesSheetStaysWithinTheScreen)
{
    SignedInTestShell window(
        { .width = int(ShellBreakpoints::compactBelow), .height = 800, .panelsFromBackend = true });
    const QRect screen = window.shell->screen()->availableGeometry();
    for (const VorixTest::LongWord& word : VorixTest::longWords()) {
        VorixTest::serveLongPanelTexts(window.backend, word.text);
        reloadPanel(window);
        ModulesSheet* sheet = window.openModulesSheetFromChat();
        ASSERT_TRUE(sheet);
        for (const AppRoute& route : VorixTest::moduleRoutes()) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QString::fromLatin1(word.name), route.routeID())
                             .toStdString());
            sheet->showRoute(route);
            EXPECT_TRUE(QTest::qWaitFor([&] {
                window.settle();
                return !VorixTest::layoutsPending(sheet);
            }));
            EXPECT_LE(sheet->width(), screen.width());
            EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
                << "the sheet stands at " << sheet->frameGeometry().x() << ","
                << sheet->frameGeometry().y() << " " << sheet->frameGeometry().width() << "x"
                << sheet->frameGeometry().height() << " on a screen of " << screen.width() << "x"
                << screen.height();
            // Its buttons (Close among them) and everything else it shows stand within it.
            for (QWidget* widget : sheet->findChildren<QWidget*>()) {
                if (!widget->isVisibleTo(sheet) || scrollsSidewaysInSheet(widget, sheet))
                    continue;
                const int right = widget->mapTo(sheet, QPoint(widget->width(), 0)).x();
                if (right > sheet->width())
                    ADD_FAILURE() << widget->metaObject()->className() << " "
                                  << widget->objectName().toStdString() << " ends at " << right
                                  << " in a sheet " << sheet->width() << " wide";
            }
            if (route == AppRoute::workingMemory(WorkingMemoryTab::all))
                VorixTest::saveScreenshot(sheet, QStringLiteral("long-word-sheet-") + word.name);
        }
        window.closeExtras();
    }
}
