// Texts that fit in every language: at the narrowest desktop width, in each language, the
// session tabs show their whole titles with counts, the settings' provider and model pickers
// show their whole choices, and the vault's description is not cut off. From the narrowest
// desktop window up, the sidebar never gets narrower than its own minimum.
#include "API/VorixURLSessionAPI.h"
#include "App/LanguageChangeRelay.h"
#include "App/VorixApp.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/LiveSettingsServices.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/DesktopShellLayout.h"
#include "Shell/ShellBreakpoint.h"
#include "Shell/ShellViewModel.h"
#include "Support/UserDefaults.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/ToolkitPanel.h"
#include "VorixUI/RightPanel/ToolkitSkillsView.h"
#include "VorixUI/Shell/DesktopShellView.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Sidebar/DesktopSidebar.h"
#include "VorixUI/Theme/VorixFont.h"

#include "support/ChatBackendRoutes.h"
#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "ShellTestChat.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The narrowest window that still gives the sidebar its narrowest width of its own.
constexpr int narrowestDesktop = 1100;
// The narrowest window the desktop layout is shown in.
constexpr int narrowestWindow = int(ShellBreakpoints::compactBelow);

// The signed-in desktop window at its narrowest, the sidebar at its narrowest.
VorixTest::SignedInTestShell::Options narrowShell()
{
    return { .width = narrowestDesktop,
        .height = 800,
        .sidebarWidth = DesktopShellLayout::minimumSidebarWidth };
}

// The providers and models the demo backend offers, with their longest names.
void installSettingsRoutes(VorixTest::TestBackend& backend)
{
    backend.route("GET", "/api/user/preferences",
        VorixTest::BackendReply::json(R"({"preferred_provider":"anthropic",)"
                                      R"("preferred_model":"claude-sonnet-4.5",)"
                                      R"("default_dispatch_mode":"auto"})"));
    backend.route("GET", "/api/user/available-providers",
        VorixTest::BackendReply::json(R"({"providers":[{"id":"anthropic","label":"Anthropic"},)"
                                      R"({"id":"openai","label":"OpenAI"},)"
                                      R"({"id":"google","label":"Google"}]})"));
    backend.route("GET", "/api/user/available-models",
        VorixTest::BackendReply::json(
            R"({"models":[{"id":"claude-sonnet-4.5","label":"Claude Sonnet 4.5"},)"
            R"({"id":"gpt-5.4","label":"GPT-5.4"},)"
            R"({"id":"gemini-2.5-pro","label":"Gemini 2.5 Pro"}]})"));
}

// The signed-in window at `width` with the window-proportional sidebar, whose settings pages
// load their preferences and choices from the backend as the application's do: the choices
// arrive after the page was first laid out.
struct SettingsTestShell
{
    VorixTest::TestBackend& backend = VorixTest::TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults { VorixTest::temporaryFolder() + QStringLiteral("/fit.ini") };
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<VorixTest::ChatBackendRoutes> routes;
    QPointer<PlaceholderShell> shell;

    explicit SettingsTestShell(int width)
    {
        backend.reset();
        VorixTest::ChatBackendRoutes::Options chat;
        chat.activity = false;
        routes = std::make_unique<VorixTest::ChatBackendRoutes>(chat);
        routes->install(backend);
        installSettingsRoutes(backend);
        ShellControllers controllers
            = VorixTest::backendShellControllers(auth.get(), backend.baseUrl(), pending.path());
        controllers.toolProviders = ToolProvidersController::preview();
        controllers.vault = VaultManagementController::preview();
        controllers.devices = DevicesController::preview();
        // The shell owns its controllers.
        const auto settings = std::make_shared<LiveSettingsServices>(Vorix::VorixURLSessionAPI(
            backend.baseUrl(), std::optional<QString>(QStringLiteral("t"))));
        controllers.preferences
            = new UserPreferencesController(settings, UserPreferences::defaultPreferences());
        controllers.availableOptions = new AvailableOptionsController(settings, {}, {});
        shell = new PlaceholderShell(controllers, &defaults);
        shell->resize(width, 800);
        shell->show();
        (void)QTest::qWaitFor(
            [&] { return !shell->controllers().chat->sessionListStore()->sessions().isEmpty(); },
            60000);
        settle();
    }
    ~SettingsTestShell()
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
    // Also lets the page scroll to where it was sent.
    void settleScroll() const
    {
        settle();
        QTest::qWait(350);
        settle();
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

// Every session tab shows its whole title with its count, inside the sidebar.
void expectWholeTabs(DesktopSidebar* sidebar)
{
    for (const char* tabName : { "tab_my", "tab_agent", "tab_archived" }) {
        auto* tab = sidebar->findChild<QAbstractButton*>(QLatin1String(tabName));
        ASSERT_NE(tab, nullptr);
        EXPECT_TRUE(
            tab->text().contains(QRegularExpression(QStringLiteral("[(\uFF08]\\d+[)\uFF09]"))))
            << tab->text().toStdString();
        // The whole title in the selected (bolder) face fits the tab, and the tab lies inside
        // the sidebar.
        const int needed
            = QFontMetrics(VorixFont::system(12, QFont::DemiBold)).horizontalAdvance(tab->text());
        EXPECT_GE(tab->width() - 4, needed) << tabName << ": " << tab->text().toStdString();
        const QRect inSidebar(tab->mapTo(sidebar, QPoint(0, 0)), tab->size());
        EXPECT_TRUE(sidebar->rect().contains(inSidebar)) << tabName;
    }
}

// Whether every choice of `combo` fits its text field, where the label keeps a pixel clear on
// either side.
void expectWholeChoices(QComboBox* combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QRect field = combo->style()->subControlRect(
        QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    for (int i = 0; i < combo->count(); ++i) {
        EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 2, field.width())
            << combo->objectName().toStdString() << ": " << combo->itemText(i).toStdString()
            << " in " << field.width();
    }
}

// Whether `widget` lies inside the visible width of `viewport`.
void expectWithinWidth(QWidget* widget, QWidget* viewport)
{
    const QPoint at = widget->mapTo(viewport, QPoint(0, 0));
    EXPECT_GE(at.x(), 0) << widget->objectName().toStdString();
    EXPECT_LE(at.x() + widget->width(), viewport->width()) << widget->objectName().toStdString();
}

// Every button shown in `panel` shows its whole text, inside the panel's visible width. A chip
// draws its text between its side paddings (after its symbol), eliding what does not fit.
void expectWholeButtons(QWidget* panel, QWidget* visibleArea)
{
    int checked = 0;
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(panel) || button->text().isEmpty())
            continue;
        ++checked;
        const std::string what
            = button->objectName().toStdString() + " \"" + button->text().toStdString() + "\"";
        if (auto* chip = qobject_cast<ModuleChipButton*>(button)) {
            const QFontMetrics metrics(chip->font());
            const int symbol = chip->symbol().isEmpty() ? 0 : metrics.height() + 5;
            EXPECT_LE(metrics.horizontalAdvance(chip->text()) + symbol
                    + 2 * chip->look().horizontalPadding,
                chip->width())
                << what;
        } else {
            EXPECT_GE(button->width(), button->sizeHint().width()) << what;
        }
        const QPoint at = button->mapTo(visibleArea, QPoint(0, 0));
        EXPECT_GE(at.x(), 0) << what;
        EXPECT_LE(at.x() + button->width(), visibleArea->width()) << what;
    }
    EXPECT_GT(checked, 0);
}

class TextFitTest : public ::testing::Test
{
protected:
    // The application's own style, palette and font: a style measures its controls.
    static void SetUpTestSuite() { VorixApp::applyAppearance(); }
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }
    LanguageChangeRelay relay;
};

TEST_F(TextFitTest, SessionTabsShowTheirWholeTitlesInEveryLanguage)
{
    VorixTest::SignedInTestShell window(narrowShell());
    ASSERT_TRUE(window.shell->desktop());
    auto* sidebar = window.shell->findChild<DesktopSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    for (const auto& [locale, name] : everyLanguage) {
        SCOPED_TRACE(name);
        LocaleSetting::instance().setLocale(locale);
        window.settle();
        EXPECT_LE(sidebar->width(), int(DesktopShellLayout::minimumSidebarWidth) + 1);
        expectWholeTabs(sidebar);
        VorixTest::saveScreenshot(
            window.shell, QStringLiteral("fit-narrowest-sidebar-") + QString::fromLatin1(name));
    }
}

// Around the breakpoint of the compact layout and up to where the window-proportional sidebar
// reaches its minimum, in every language: whenever the sidebar shows, it has at least its
// minimum width (the right panel gives way), and its tabs their whole titles with counts.
TEST_F(TextFitTest, TheSidebarNeverShowsNarrowerThanItsMinimum)
{
    VorixTest::SignedInTestShell window({ .width = narrowestWindow, .height = 800 });
    for (const int width : { narrowestWindow - 1, narrowestWindow, narrowestWindow + 1, 800, 960,
             narrowestDesktop - 1, narrowestDesktop, 1400 }) {
        SCOPED_TRACE(width);
        window.shell->resize(width, 800);
        window.settle();
        const bool compact = width < narrowestWindow;
        EXPECT_EQ(window.shell->compact() != nullptr, compact);
        for (const auto& [locale, name] : everyLanguage) {
            SCOPED_TRACE(name);
            LocaleSetting::instance().setLocale(locale);
            window.settle();
            auto* sidebar = window.shell->findChild<DesktopSidebar*>();
            if (compact) {
                EXPECT_TRUE(!sidebar || !sidebar->isVisible());
                continue;
            }
            ASSERT_TRUE(sidebar && sidebar->isVisible());
            EXPECT_GE(sidebar->width(), int(DesktopShellLayout::minimumSidebarWidth));
            expectWholeTabs(sidebar);
            const QString language = QString::fromLatin1(name);
            if (width == narrowestWindow && (language == u"es" || language == u"zh"))
                VorixTest::saveScreenshot(
                    window.shell, QStringLiteral("fit-sidebar-%1-%2").arg(width).arg(language));
        }
    }
}

// At the narrowest desktop window (where the settings page leaves out its category list) and at
// the narrowest with the list: the provider and model pickers hold their longest choices, and
// the vault's description wraps to as many lines as it needs.
TEST_F(TextFitTest, SettingsPickersAndTheVaultDescriptionShowTheirWholeTextsInEveryLanguage)
{
    for (const int width : { narrowestWindow, narrowestDesktop }) {
        SCOPED_TRACE(width);
        SettingsTestShell window(width);
        ShellViewModel* model = window.shell->model();
        model->navigate(AppRoute::settings(SettingsCategory::modelsServices));
        window.settle();
        auto* provider = window.shell->findChild<QComboBox*>(QStringLiteral("providerPicker"));
        auto* modelPicker = window.shell->findChild<QComboBox*>(QStringLiteral("modelPicker"));
        auto* helper = window.shell->findChild<QLabel*>(QStringLiteral("vaultHelper"));
        auto* scroll = window.shell->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        ASSERT_TRUE(provider && modelPicker && helper && scroll);
        // Where list and page do not both fit, the header's category menu stands in for the list.
        auto* list = window.shell->findChild<QWidget*>(QStringLiteral("settingsCategoryList"));
        auto* menu
            = window.shell->findChild<QWidget*>(QStringLiteral("settingsCategoryMenuButton"));
        ASSERT_TRUE(list && menu);
        EXPECT_EQ(list->isVisible(), width == narrowestDesktop);
        EXPECT_TRUE(menu->isVisible());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return provider->count() == 3 && modelPicker->count() == 3; }));
        for (const auto& [locale, name] : everyLanguage) {
            SCOPED_TRACE(name);
            LocaleSetting::instance().setLocale(locale);
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(QLatin1String(name));
            model->navigate(AppRoute::settings(SettingsCategory::accountSecurity));
            window.settleScroll();
            EXPECT_GE(helper->height(), helper->heightForWidth(helper->width()))
                << helper->width() << " " << helper->text().toStdString();
            expectWithinWidth(helper, scroll->viewport());
            VorixTest::saveScreenshot(
                window.shell, QStringLiteral("fit-settings-account") + suffix);

            model->navigate(AppRoute::settings(SettingsCategory::modelsServices));
            window.settleScroll();
            for (QComboBox* combo : { provider, modelPicker }) {
                expectWholeChoices(combo);
                expectWithinWidth(combo, scroll->viewport());
            }
            VorixTest::saveScreenshot(window.shell, QStringLiteral("fit-settings-models") + suffix);
        }
    }
}

// The toolkit's tabs, policy chips, "Add skill" and a skill's Edit and Delete show their whole
// texts in every language: in the right panel of the narrowest desktop window that shows it, in
// a wide window, and on the compact shell's toolkit tab.
TEST_F(TextFitTest, ToolkitButtonsShowTheirWholeTextsInEveryLanguage)
{
    for (const int width : { narrowestDesktop, 1920, 500 }) {
        SCOPED_TRACE(width);
        VorixTest::SignedInTestShell window({ .width = width, .height = 900 });
        const bool compact = width < narrowestWindow;
        if (compact) {
            ASSERT_TRUE(window.shell->compact());
            window.shell->compact()->selectTab(MobileTab::toolkit);
        }
        for (const auto& [locale, name] : everyLanguage) {
            SCOPED_TRACE(name);
            LocaleSetting::instance().setLocale(locale);
            for (const ToolkitTab tab : { ToolkitTab::tools, ToolkitTab::skills }) {
                window.navigate(AppRoute::toolkit(tab));
                ToolkitPanel* toolkit = nullptr;
                for (auto* candidate : window.shell->findChildren<ToolkitPanel*>()) {
                    if (candidate->isVisible())
                        toolkit = candidate;
                }
                ASSERT_NE(toolkit, nullptr);
                toolkit->setSelectedTab(tab);
                if (tab == ToolkitTab::skills) {
                    ToolkitSkillsView* skills = toolkit->skillsView();
                    ASSERT_TRUE(skills && !skills->rows().isEmpty());
                    if (!skills->expandedName())
                        skills->toggleExpanded(skills->rows().first()->skill().name);
                }
                window.settle();
                // What the panel's scroll view shows of it.
                auto* scroll = qobject_cast<QScrollArea*>(toolkit->parentWidget());
                for (QWidget* w = toolkit; w && !scroll; w = w->parentWidget())
                    scroll = qobject_cast<QScrollArea*>(w);
                ASSERT_NE(scroll, nullptr);
                expectWholeButtons(toolkit, scroll->viewport());
                const QString language = QString::fromLatin1(name);
                if (language == u"pt" || (width == narrowestDesktop && language == u"hi"))
                    VorixTest::saveScreenshot(window.shell,
                        QStringLiteral("fit-toolkit-%1-%2-%3")
                            .arg(width)
                            .arg(tab == ToolkitTab::tools ? u"tools" : u"skills")
                            .arg(language));
            }
        }
    }
}

} // namespace
