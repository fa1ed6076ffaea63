// Every module of the right panel fits the narrowest right panel the shell gives it, and the
// modules sheet of the narrowest window, in every language, as it first shows, after its loads
// failed, and with the feedback card's failed send: no control is squeezed below what it needs
// and nothing lies past its parent's margins (see LaidOutFit).
#include "App/LanguageChangeRelay.h"
#include "App/VorixApp.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellBreakpoint.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/RightPanel/FeedbackCard.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/ModulesSheet.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/LaidOutFit.h"
#include "support/ModuleRoutes.h"
#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using VorixTest::SignedInTestShell;

QString languageOf(VorixLocale locale) { return VorixL10n::toRaw(locale).toString(); }

// Lets `window` lay `column` out wholly: a text that wraps to another height asks its layouts
// again, one level at a time.
void settled(const SignedInTestShell& window, QWidget* column)
{
    EXPECT_TRUE(QTest::qWaitFor([&] {
        window.settle();
        return !VorixTest::layoutsPending(column);
    })) << "a layout never settles";
}

// The shell without its sidebar, made as narrow as the right panel at its narrowest leaves it
// room: the right panel at the least its content needs (the window-proportional width is less).
QWidget* narrowestRightPanel(const SignedInTestShell& window)
{
    auto* column = window.shell->findChild<QWidget*>(QStringLiteral("rightPanelColumn"));
    if (!column)
        return nullptr;
    // The least width follows the module and the language: it is asked again until it holds.
    for (int round = 0; round < 5; ++round) {
        const int least = column->minimumWidth() > 0 ? column->minimumWidth()
                                                     : column->minimumSizeHint().width();
        const int width = std::max(int(ShellBreakpoints::compactBelow),
            int(std::ceil(DesktopShellLayout::minimumChatColumnWidth
                + DesktopShellLayout::rightPanelBorderWidth))
                + least);
        if (window.shell->width() == width && column->isVisible()) {
            settled(window, column);
            break;
        }
        window.shell->resize(width, window.shell->height());
        settled(window, column);
    }
    return column;
}

// Everything that does not fit in every module at the narrowest right panel, in every language.
QStringList misfitsOfEveryModule(const SignedInTestShell& window, const QString& state)
{
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        LocaleSetting::instance().setLocale(locale);
        for (const AppRoute& route : VorixTest::moduleRoutes()) {
            window.navigate(route);
            QWidget* column = narrowestRightPanel(window);
            if (!column || !column->isVisible()) {
                misfits << QStringLiteral("%1 %2 %3: no right panel shown")
                               .arg(state, languageOf(locale), route.routeID());
                continue;
            }
            misfits << VorixTest::laidOutMisfits(column,
                QStringLiteral("%1 %2 %3 (%4 px)")
                    .arg(state, languageOf(locale), route.routeID())
                    .arg(column->width()));
            if (locale == VorixLocale::hiIN)
                VorixTest::saveScreenshot(
                    column, QStringLiteral("laid-out-%1-%2").arg(state, route.routeID()));
        }
    }
    return misfits;
}

class LaidOutFitTest : public ::testing::Test
{
protected:
    // The application's own style, palette and font: a style measures its controls.
    static void SetUpTestSuite() { VorixApp::applyAppearance(); }
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }
    LanguageChangeRelay relay;
};

SignedInTestShell::Options withoutSidebar(bool fromBackend)
{
    return { .width = 1600, .height = 900, .panelsFromBackend = fromBackend };
}

void hideSidebar(const SignedInTestShell& window)
{
    SidebarState sidebar = window.shell->model()->sidebarState();
    sidebar.isVisible = false;
    window.shell->model()->setSidebarState(sidebar);
    window.settle();
}

} // namespace

TEST_F(LaidOutFitTest, EveryModuleFitsTheNarrowestRightPanelInEveryLanguage)
{
    SignedInTestShell window(withoutSidebar(false));
    hideSidebar(window);
    const QStringList misfits = misfitsOfEveryModule(window, QStringLiteral("shown"));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// Every read answered 500: each module says its load failed, and that fits too.
TEST_F(LaidOutFitTest, EveryModuleFitsAfterItsLoadsFailedInEveryLanguage)
{
    SignedInTestShell window(withoutSidebar(true));
    const auto refused = [](const VorixTest::RecordedRequest&) {
        return VorixTest::BackendReply::json(R"({"detail":"Unavailable"})", 500);
    };
    window.backend.routePrefix("GET", "/", refused);
    hideSidebar(window);
    ShellControllers controllers = window.shell->controllers();
    QCoro::waitFor(controllers.rightPanel->refresh(false));
    QCoro::waitFor(controllers.toolProviders->refresh());
    QCoro::waitFor(controllers.vault->refresh());
    ASSERT_TRUE(controllers.rightPanel->lastError().has_value());
    const QStringList misfits = misfitsOfEveryModule(window, QStringLiteral("failed"));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// A feedback the service refuses says so beside the character count: at the narrowest right
// panel the note takes more lines, not more width (the panel keeps its width, the card its
// margins and the Send button its size), in every language.
TEST_F(LaidOutFitTest, AFailedFeedbackFitsTheNarrowestRightPanelInEveryLanguage)
{
    // The shell's dashboard shows the preview's data, which has nowhere to send a feedback: a
    // send fails as one the service refused does.
    SignedInTestShell window(withoutSidebar(false));
    hideSidebar(window);
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        const QString language = languageOf(locale);
        SCOPED_TRACE(language.toStdString());
        LocaleSetting::instance().setLocale(locale);
        window.navigate(AppRoute::dashboard());
        QWidget* column = narrowestRightPanel(window);
        ASSERT_TRUE(column && column->isVisible());
        const int width = column->width();
        FeedbackCard* card = nullptr;
        for (auto* shown : window.shell->findChildren<FeedbackCard*>()) {
            if (shown->isVisible())
                card = shown;
        }
        ASSERT_NE(card, nullptr);
        card->editor()->setPlainText(QStringLiteral("The export button does nothing"));
        auto* error = card->findChild<QLabel*>(QStringLiteral("feedbackError"));
        ASSERT_NE(error, nullptr);
        card->sendButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return error->isVisible(); }, 60000));
        settled(window, column);
        EXPECT_TRUE(column->isVisible());
        EXPECT_EQ(column->width(), width) << "the note widened the panel";
        misfits << VorixTest::laidOutMisfits(
            column, QStringLiteral("send failed %1 (%2 px)").arg(language).arg(column->width()));
        VorixTest::saveScreenshot(card, QStringLiteral("laid-out-feedback-failed-") + language);
        card->editor()->clear();
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}

// Where the right panel has no room (the narrowest desktop window), its modules show in a sheet
// over the chat: each of them fits the sheet too, in every language.
TEST_F(LaidOutFitTest, EveryModuleFitsTheModulesSheetOfTheNarrowestWindowInEveryLanguage)
{
    SignedInTestShell window({ .width = int(ShellBreakpoints::compactBelow), .height = 800 });
    QStringList misfits;
    for (const VorixLocale locale : VorixL10n::allLocales()) {
        LocaleSetting::instance().setLocale(locale);
        window.settle();
        CenterChatView* chat = window.shell->desktopChat();
        ASSERT_TRUE(chat && chat->isVisible());
        QTest::mouseClick(chat->rightPanelButton(), Qt::LeftButton);
        window.settle();
        ModulesSheet* sheet = window.shell->desktopModulesSheet();
        ASSERT_TRUE(sheet && sheet->isVisible());
        for (const AppRoute& route : VorixTest::moduleRoutes()) {
            sheet->showRoute(route);
            settled(window, sheet);
            misfits << VorixTest::laidOutMisfits(sheet,
                QStringLiteral("sheet %1 %2 (%3 px)")
                    .arg(languageOf(locale), route.routeID())
                    .arg(sheet->width()));
            if (locale == VorixLocale::esES)
                VorixTest::saveScreenshot(
                    sheet, QStringLiteral("laid-out-sheet-%1").arg(route.routeID()));
        }
        window.closeExtras();
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(u'\n').toStdString();
}
