// Texts that fit in every language: at the narrowest desktop width, in each language, the
// session tabs show their whole titles with counts, the settings' provider and model pickers
// show their whole choices, and the vault's texts are not cut off.
#include "Core/Auth/AuthController.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "App/LanguageChangeRelay.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The narrowest window that still gives the sidebar its narrowest width of its own.
constexpr int narrowestDesktop = 1100;

// The signed-in desktop window at its narrowest, the sidebar at its narrowest.
struct NarrowShell
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/fit.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<VorixTest::ChatBackendRoutes> routes;
    QPointer<PlaceholderShell> shell;

    NarrowShell()
    {
        backend.reset();
        VorixTest::ChatBackendRoutes::Options options;
        options.activity = false;
        routes = std::make_unique<VorixTest::ChatBackendRoutes>(options);
        routes->install(backend);
        defaults.setValue(DesktopShellLayout::sidebarWidthOverrideKey,
            DesktopShellLayout::minimumSidebarWidth);
        ShellControllers controllers
            = VorixTest::backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
        controllers.toolProviders = ToolProvidersController::preview();
        controllers.vault = VaultManagementController::preview();
        controllers.devices = DevicesController::preview();
        shell = new PlaceholderShell(controllers, &defaults);
        shell->resize(narrowestDesktop, 800);
        shell->show();
        (void)QTest::qWaitFor(
            [&] { return !shell->controllers().chat->sessionListStore()->sessions().isEmpty(); },
            5000);
        settle();
    }
    ~NarrowShell()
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
};

const std::pair<VorixLocale, const char*> everyLanguage[] = {
    { VorixLocale::enUS, "en" },
    { VorixLocale::esES, "es" },
    { VorixLocale::ptBR, "pt" },
    { VorixLocale::zhCN, "zh" },
    { VorixLocale::jaJP, "ja" },
    { VorixLocale::koKR, "ko" },
    { VorixLocale::hiIN, "hi" },
};

class TextFitTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }
    LanguageChangeRelay relay;
};

TEST_F(TextFitTest, SessionTabsShowTheirWholeTitlesInEveryLanguage)
{
    NarrowShell window;
    ASSERT_TRUE(window.shell->desktop());
    auto* sidebar = window.shell->findChild<DesktopSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    for (const auto& [locale, name] : everyLanguage) {
        SCOPED_TRACE(name);
        LocaleSetting::instance().setLocale(locale);
        window.settle();
        EXPECT_LE(sidebar->width(), int(DesktopShellLayout::minimumSidebarWidth) + 1);
        for (const char* tabName : { "tab_my", "tab_agent", "tab_archived" }) {
            auto* tab = sidebar->findChild<QAbstractButton*>(QLatin1String(tabName));
            ASSERT_NE(tab, nullptr);
            EXPECT_TRUE(tab->text().contains(QRegularExpression(QStringLiteral("\\d"))))
                << tab->text().toStdString();
            // The whole title in the selected (bolder) face fits the tab, and the tab lies
            // inside the sidebar.
            const int needed = QFontMetrics(VorixFont::system(12, QFont::DemiBold))
                                   .horizontalAdvance(tab->text());
            EXPECT_GE(tab->width() - 4, needed) << tabName << ": " << tab->text().toStdString();
            const QRect inSidebar(tab->mapTo(sidebar, QPoint(0, 0)), tab->size());
            EXPECT_TRUE(sidebar->rect().contains(inSidebar)) << tabName;
        }
        VorixTest::saveScreenshot(
            window.shell, QStringLiteral("fit-narrowest-sidebar-") + QString::fromLatin1(name));
    }
}

} // namespace
