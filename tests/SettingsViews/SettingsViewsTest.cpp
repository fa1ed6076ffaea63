// The settings page, its sections, the detached settings view and the compact settings tab,
// rendered offscreen over real controllers: without a backend, and over the local test backend
// where a refused change must show the old value with the error.
#include "App/LanguageChangeRelay.h"
#include "Core/Auth/AuthController.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/LocalAgent/LoginItemController.h"
#include "Core/Platform/XdgAutostartEntry.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/LiveSettingsServices.h"
#include "Core/Settings/SettingsDiagnosticsController.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Shell/ShellViewModel.h"

#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Settings/CompactSettingsTab.h"
#include "VorixUI/Settings/SettingsCategoryButton.h"
#include "VorixUI/Settings/MobileSettingsCatalog.h"
#include "VorixUI/Settings/SettingsContentView.h"
#include "VorixUI/Settings/SettingsDetachedView.h"
#include "VorixUI/Settings/SettingsHeartbeatSection.h"
#include "VorixUI/Settings/SettingsStorageSection.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "Support/UserDefaults.h"

#include "support/Screenshot.h"
#include "support/TestBackend.h"
#include "support/TestFiles.h"
#include "support/TextPrinters.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

using namespace VorixTest;

namespace {

TestBackend& backend() { return TestBackend::shared(); }

// Collects the text of hidden labels too, since findChildren does not look at visibility.
QStringList texts(const QWidget* root, const QString& name)
{
    QStringList result;
    for (const QLabel* label : root->findChildren<QLabel*>(name))
        result << label->text();
    return result;
}

// Several widgets may share an object name, so the first one that is not hidden is taken.
// isVisibleTo asks about the state within the window, which also works while the window itself is
// not shown; null means none is visible.
QLabel* visibleLabel(const QWidget* root, const QString& name)
{
    for (QLabel* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root->window()))
            return label;
    }
    return nullptr;
}

// Parsing and printing again removes differences in spacing and key order, so a request body can
// be compared with a literal. A body that is not JSON does not survive this.
QByteArray compact(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact);
}

// Every controller the page takes, without a backend: the shell's no-backend forms.
struct LocalControllers
{
    // Must stay declared before loginItem, whose initialiser reads this path; members are
    // initialised in the order of their declaration.
    QTemporaryDir autostart;
    SettingsDiagnosticsController diagnostics;
    // preview() hands out a plain pointer that this struct owns and deletes in its destructor, as
    // it does for devices.
    AuthController* auth = AuthController::preview();
    HeartbeatSettingsController heartbeat;
    UserPreferencesController preferences;
    AvailableOptionsController options;
    SpendingCapController spendingCap;
    DevicesController* devices = DevicesController::preview();
    LoginItemController loginItem { XdgAutostartEntry(
                                        QStringLiteral("vorix.desktop"), autostart.path()),
        QStringLiteral("Vorix"), { QStringLiteral("/usr/bin/vorix") } };

    // A page keeps plain pointers to these controllers, so a test declares this struct before its
    // page, and the page is destroyed first.
    ~LocalControllers()
    {
        delete auth;
        delete devices;
    }

    // Bundles the controllers as pointers without passing on ownership, so several views can share
    // one set and see each other's edits.
    SettingsPageControllers page(const QString& folder)
    {
        SettingsPageControllers result;
        result.diagnostics = &diagnostics;
        result.auth = auth;
        result.heartbeat = &heartbeat;
        result.preferences = &preferences;
        result.availableOptions = &options;
        result.spendingCap = &spendingCap;
        result.devices = devices;
        result.loginItem = &loginItem;
        // The folders are only named here, not created. A test that needs files in them has to
        // make them itself.
        result.stateFolder = folder + QStringLiteral("/state");
        result.cacheFolder = folder + QStringLiteral("/cache");
        // The cache folder lies inside this one, which clearing the caches requires; a later test
        // shows the refusal when it does not.
        result.userCacheFolder = folder;
        return result;
    }
};

class SettingsViewsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The style and the palette belong to the whole application, so setting them once for the
        // suite is enough and keeps the rendering independent of the desktop's own style.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(VorixTheme::palette());
    }
    void SetUp() override
    {
        // Clears the routes and requests left by the previous test, since the request counts below
        // start from nothing.
        backend().reset();
        ASSERT_TRUE(folder.isValid());
    }
    // The language is one setting for the whole process. Without this step a test that switches it
    // would leave the next one reading labels in another language.
    void TearDown() override { LocaleSetting::instance().followSystem(); }

    // Built together with the fixture, before SetUp resets the backend, so the tests count on the
    // base URL staying the same through reset().
    std::shared_ptr<LiveSettingsServices> services = std::make_shared<LiveSettingsServices>(
        Vorix::VorixURLSessionAPI(TestBackend::shared().baseUrl(), QStringLiteral("t")));
    QTemporaryDir folder;
};

} // namespace

TEST_F(SettingsViewsTest, MissingControllersShowNotAvailableAndThePageKeepsItsSections)
{
    // The controller members are left unset, and only the two folders are given, since the storage
    // section works from paths.
    SettingsPageControllers none;
    none.stateFolder = folder.filePath("state");
    none.cacheFolder = folder.filePath("cache");
    SettingsContentView page(none, {});
    page.resize(800, 900);
    page.show();

    // No edition modules: Advanced is missing; Storage is this application's own.
    EXPECT_EQ(page.sections(),
        (QList<SettingsCategory> { SettingsCategory::accountSecurity, SettingsCategory::language,
            SettingsCategory::modelsServices, SettingsCategory::devices,
            SettingsCategory::heartbeatMonitoring, SettingsCategory::about,
            SettingsCategory::storage }));
    const auto notices
        = page.findChildren<VorixStateNotice*>(QStringLiteral("settingsUnavailable"));
    // Four of the seven sections have nothing to show without their controllers and put a notice
    // in place of their content, while the section titles checked below are still complete.
    ASSERT_EQ(notices.size(), 4);
    for (const VorixStateNotice* notice : notices)
        EXPECT_EQ(notice->title(), QStringLiteral("Not available"));
    EXPECT_EQ(texts(&page, "settingsSectionTitle"),
        (QStringList { "Account & Security", "Language", "Models & Services", "Devices",
            "Heartbeat & Monitoring", "About", "Storage" }));
    // Without a login item controller there is no switch to offer.
    EXPECT_FALSE(page.findChild<QWidget*>("openAtLoginRow")->isVisibleTo(&page));
}

// Without a backend there is no reply to wait for, so the tests read the controller and the widget
// directly after each click, with no event loop in between.
TEST_F(SettingsViewsTest, LocalControllersApplyEveryEditAtOnce)
{
    LocalControllers c;
    SettingsContentView page(c.page(folder.path()), {});
    // Tall enough to lay out the sections without relying on scrolling.
    page.resize(900, 2400);
    page.show();

    auto* provider = page.findChild<QComboBox*>("providerPicker");
    auto* model = page.findChild<QComboBox*>("modelPicker");
    ASSERT_TRUE(provider && model);
    EXPECT_EQ(provider->currentText(), QStringLiteral("OpenAI"));
    EXPECT_EQ(model->currentText(), QStringLiteral("GPT-5.4"));
    // No preference is stored yet: choosing the entry already shown stores it.
    provider->activated(0);
    EXPECT_EQ(c.preferences.preferences().preferredProvider, QStringLiteral("openai"));
    // A user's choice does two things that code has to do separately: setCurrentIndex changes the
    // shown entry, but activated, the signal for a user's choice, is not emitted by it and must be
    // raised by hand.
    model->setCurrentIndex(1);
    model->activated(1);
    EXPECT_EQ(c.preferences.preferences().preferredModel, QStringLiteral("gpt-4o"));
    EXPECT_EQ(model->currentText(), QStringLiteral("GPT-4o"));

    auto* dispatch = page.findChild<VorixSwitch*>("dispatchSwitch");
    EXPECT_TRUE(dispatch->isChecked());
    // The switch starts on because the local preferences begin in automatic mode; turning it off
    // stores "fixed" and does not clear the mode.
    dispatch->click();
    EXPECT_EQ(c.preferences.preferences().defaultDispatchMode, QStringLiteral("fixed"));
    EXPECT_FALSE(dispatch->isChecked());

    // The clicks below go by position, so the order of the chips is checked first: 3 is $100 and 5
    // is Unlimited.
    const auto chips = page.findChildren<QAbstractButton*>("costBudgetChip");
    ASSERT_EQ(chips.size(), 6);
    QStringList labels;
    for (const QAbstractButton* chip : chips)
        labels << chip->text();
    EXPECT_EQ(labels, (QStringList { "$5", "$10", "$50", "$100", "$200", "Unlimited" }));
    chips[3]->click();
    EXPECT_EQ(c.spendingCap.cap().monthlyLimitUsd, 100);
    chips[5]->click();
    EXPECT_TRUE(c.spendingCap.cap().isUnlimited());

    auto* heartbeat = page.findChild<VorixSwitch*>("heartbeatSwitch");
    EXPECT_TRUE(heartbeat->isChecked());
    EXPECT_EQ(page.findChild<QLabel*>("heartbeatEnabledText")->text(),
        QStringLiteral("Ready to watch your checklist"));
    // The one click must reach both the stored setting and the sentence beside the switch.
    heartbeat->click();
    EXPECT_FALSE(c.heartbeat.settings().enabled);
    EXPECT_EQ(page.findChild<QLabel*>("heartbeatEnabledText")->text(),
        QStringLiteral("Heartbeat is paused"));
    // "system_default" has no caption.
    EXPECT_FALSE(page.findChild<QLabel*>("heartbeatCadenceSource")->isVisibleTo(&page));

    auto* openAtLogin = page.findChild<VorixSwitch*>("openAtLoginSwitch");
    EXPECT_FALSE(openAtLogin->isChecked());
    // Turning the switch on writes a real desktop entry, here into the temporary autostart folder
    // and not the user's own.
    openAtLogin->click();
    EXPECT_TRUE(openAtLogin->isChecked());
    EXPECT_TRUE(QFile::exists(c.autostart.filePath("vorix.desktop")));
}

// The preview devices are a computer and a phone. Turning the computer's switch on stores its id
// as the preference, and turning it off clears the preference instead of moving it to another
// device.
TEST_F(SettingsViewsTest, DeviceSwitchChoosesThePreferredComputer)
{
    LocalControllers c;
    SettingsContentView page(c.page(folder.path()), {});
    page.resize(900, 2400);
    page.show();

    auto* toggle = page.findChild<VorixSwitch*>("preferredDeviceSwitch");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(page.findChildren<VorixSwitch*>("preferredDeviceSwitch").size(), 1)
        << "the phone gets the status word, not a switch";
    // The phone's row is the only one with a status word, so the list has exactly one entry.
    EXPECT_EQ(texts(&page, "deviceStatus"), QStringList { "online" });
    EXPECT_FALSE(toggle->isChecked());
    toggle->click();
    // Lets queued updates of the device rows run before they are read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.preferences.preferences().preferredDeviceID, QStringLiteral("dev-mac"));
    // Looked up anew, because the update after the click may have replaced the row that the old
    // pointer belonged to.
    toggle = page.findChild<VorixSwitch*>("preferredDeviceSwitch");
    EXPECT_TRUE(toggle->isChecked());
    // The badges are read by their accessible names, which also checks that they say something to
    // a screen reader. The order is that of the rows: the computer's badge, then the phone's.
    QStringList badges;
    for (const QWidget* badge : page.findChildren<QWidget*>("deviceBadge"))
        badges << badge->accessibleName();
    EXPECT_EQ(badges, (QStringList { "Active", "Mobile \u00B7 no local tools" }));
    toggle->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.preferences.preferences().preferredDeviceID, std::nullopt);
}

TEST_F(SettingsViewsTest, RefusedChangesShowTheOldValueWithTheError)
{
    // The routes have to be in place before the page is shown, because showing it starts the
    // loads.
    backend().route("GET", "/api/heartbeat/settings",
        BackendReply::json(R"({"activation":{"enabled":true,"label":"Watching"},)"
                           R"("cadence":{"label":"Hourly","source":"Deployment"}})"));
    backend().route("PATCH", "/api/heartbeat/settings",
        BackendReply::json(R"({"detail":"locked by policy"})", 403));
    backend().route("GET", "/api/user/preferences",
        BackendReply::json(R"({"preferred_provider":"openai","default_dispatch_mode":"auto"})"));
    // The reply deliberately does not do what will be asked: the provider stays openai. The
    // changed dispatch mode serves as the sign that this reply has been applied.
    backend().route("PATCH", "/api/user/preferences",
        BackendReply::json(R"({"preferred_provider":"openai","default_dispatch_mode":"fixed"})"));
    // Anthropic stands first and OpenAI second, which gives the positions 0 and 1 that the test
    // activates later.
    backend().route("GET", "/api/user/available-providers",
        BackendReply::json(R"({"providers":[{"id":"anthropic","label":"Anthropic"},)"
                           R"({"id":"openai","label":"OpenAI"}]})"));
    backend().route("GET", "/api/user/available-models",
        BackendReply::json(R"({"models":[{"id":"gpt-5.4","label":"GPT-5.4"}]})"));

    HeartbeatSettingsController heartbeat(services, HeartbeatSettings::defaultSettings());
    UserPreferencesController preferences(services, UserPreferences::defaultPreferences());
    // Started with empty lists, so the pickers have nothing to offer until the options arrive.
    AvailableOptionsController options(services, {}, {});
    SettingsPageControllers controllers;
    controllers.heartbeat = &heartbeat;
    controllers.preferences = &preferences;
    controllers.availableOptions = &options;
    controllers.stateFolder = folder.filePath("state");
    controllers.cacheFolder = folder.filePath("cache");
    SettingsContentView page(controllers, {});
    page.resize(900, 2000);

    auto* provider = page.findChild<QComboBox*>("providerPicker");
    EXPECT_FALSE(provider->isEnabled()) << "no options before the first load";
    page.show(); // starts the loads
    // The options and the preferences arrive by separate requests, so both are waited for. The
    // wait returns as soon as the condition holds; the minute is only the limit for a slow
    // machine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return options.models().size() == 1 && preferences.preferences().preferredProvider; },
        60000));
    // The heartbeat loads on its own and may finish before or after the rest, so it gets its own
    // wait.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return heartbeat.settings().statusLabel == "Watching"; }, 60000));
    EXPECT_TRUE(provider->isEnabled());
    EXPECT_EQ(provider->currentText(), QStringLiteral("OpenAI"));
    // The backend wrote "Deployment" with a capital letter, so this also checks on screen that the
    // source's letter case is ignored.
    EXPECT_EQ(page.findChild<QLabel*>("heartbeatCadenceSource")->text(),
        QStringLiteral("Set by deployment policy"));

    // The stored provider chosen again sends nothing.
    provider->activated(1);
    // That something is not sent cannot be waited for, so a request sent by mistake gets a short
    // time to arrive before the count is taken.
    QTest::qWait(50);
    // The one request is the load at the start; the change that follows makes it two, and last()
    // is then the PATCH.
    EXPECT_TRUE(backend().requests("/api/user/preferences").size() == 1);
    provider->activated(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return backend().requests("/api/user/preferences").size() == 2; }, 60000));
    // Only the changed field travels, so the stored dispatch mode is not written back along with
    // it.
    EXPECT_EQ(compact(backend().requests("/api/user/preferences").last().body),
        QByteArray(R"({"preferred_provider":"anthropic"})"));
    // The reply still names openai: the picker follows the reply, not the click.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return preferences.preferences().defaultDispatchMode == "fixed"; }, 60000));
    // If the picker kept the clicked entry, it would show Anthropic here although the backend
    // still holds openai.
    EXPECT_EQ(provider->currentText(), QStringLiteral("OpenAI"));

    auto* toggle = page.findChild<VorixSwitch*>("heartbeatSwitch");
    toggle->click();
    EXPECT_TRUE(toggle->isChecked()) << "the switch waits for the controller";
    // The error marks the end of the refused request. Only after it does the next check show that
    // the switch kept its old position, and not merely that the reply was still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return heartbeat.lastError().has_value(); }, 60000));
    EXPECT_TRUE(toggle->isChecked());
    // Searched within the heartbeat section, because error lines share one object name and another
    // section's line must not be mistaken for this one. The result is null when the line is
    // hidden.
    QLabel* error = visibleLabel(
        page.section(SettingsCategory::heartbeatMonitoring), QStringLiteral("settingsErrorLine"));
    ASSERT_TRUE(error);
    // The refusal in plain words, without the reply's status or body.
    EXPECT_EQ(error->text(), VorixL10n::text(VorixL10n::Key::errorSignedOut));
    // Shows that the change really went out and was refused by the backend, not stopped on the
    // way.
    EXPECT_EQ(compact(backend().requests("/api/heartbeat/settings").last().body),
        QByteArray(R"({"enabled":false})"));
}

// Covers a category chosen before the page is shown, one chosen while it is open, and one that has
// no section.
TEST_F(SettingsViewsTest, PageScrollsToTheSelectedCategory)
{
    LocalControllers c;
    SettingsContentView page(c.page(folder.path()), {});
    // Low enough that the content does not fit, since otherwise the scroll bar would have no range
    // and stay at 0.
    page.resize(900, 500);
    // Chosen before the first layout, when the sections have no final positions yet, so the page
    // has to remember it and scroll once it is shown.
    page.setCategory(SettingsCategory::heartbeatMonitoring);
    page.show();
    QScrollBar* bar = page.scrollArea()->verticalScrollBar();
    // The expected position is the section's top less a margin of 24, but never beyond the end of
    // the bar. With a section at 1000 and a maximum of 900, the bar can only reach 900, not 976.
    const auto top = [&](SettingsCategory category) {
        return qMin(bar->maximum(),
            page.section(category)->mapTo(page.scrollArea()->widget(), QPoint()).y() - 24);
    };
    // The target is compared as soon as the bar has left 0, so this first scroll must arrive in
    // one step. The later change of category is allowed to take its time and is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 0; }, 60000));
    EXPECT_EQ(bar->value(), top(SettingsCategory::heartbeatMonitoring));

    page.setCategory(SettingsCategory::language);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar->value() == top(SettingsCategory::language); }, 60000));
    // A category without a section leaves the position alone.
    page.setCategory(SettingsCategory::advanced);
    // Gives an unwanted scroll time to start before the position is compared again.
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), top(SettingsCategory::language));
}

// The view keeps no route of its own: its rows and buttons navigate the shell model, and the page
// follows the route.
TEST_F(SettingsViewsTest, DetachedViewNavigatesThroughTheShellModel)
{
    LocalControllers c;
    // Declared before the view, which only receives a plain pointer to it, so the model is
    // destroyed after the view.
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    // Gives the model a place outside settings before they are opened the first time, so the check
    // at the end can tell an old way back from the latest one.
    model->navigate(AppRoute::toolkit(ToolkitTab::mcp));
    model->navigate(AppRoute::settings(SettingsCategory::devices));
    int sidebarRequests = 0;
    SettingsDetachedView view(model.get(), c.page(folder.path()), [&] { ++sidebarRequests; });
    view.resize(1200, 800);
    view.show();

    const auto rows = view.findChildren<QAbstractButton*>("settingsCategoryRow");
    QStringList titles;
    for (const QAbstractButton* row : rows)
        titles << row->text();
    EXPECT_EQ(titles,
        (QStringList { "Account & Security", "Language", "Models & Services", "Devices",
            "Heartbeat & Monitoring", "About", "Storage" }));
    EXPECT_EQ(view.page()->category(), SettingsCategory::devices);

    // Row 4 is Heartbeat & Monitoring in the list checked above; the click must change the route
    // and the page together.
    rows[4]->click();
    EXPECT_EQ(model->route(), AppRoute::settings(SettingsCategory::heartbeatMonitoring));
    EXPECT_EQ(view.page()->category(), SettingsCategory::heartbeatMonitoring);

    auto* showSidebar = view.findChild<QAbstractButton*>("showSidebarButton");
    EXPECT_FALSE(showSidebar->isVisibleTo(&view)) << "the sidebar is visible";
    // Hiding the sidebar in the model is what brings the button out. Its click calls the function
    // given to the view, which is counted here.
    model->setSidebarState({ false });
    EXPECT_TRUE(showSidebar->isVisibleTo(&view));
    showSidebar->click();
    EXPECT_EQ(sidebarRequests, 1);

    view.findChild<QAbstractButton*>("openVaultButton")->click();
    EXPECT_EQ(model->route(), AppRoute::vault());
    // Settings are opened a second time, now from the vault. Closing must lead back there and not
    // to the toolkit, from which they were opened first.
    model->navigate(AppRoute::settings(SettingsCategory::about));
    view.findChild<QAbstractButton*>("closeSettingsButton")->click();
    EXPECT_EQ(model->route(), AppRoute::vault()) << "back to where settings were opened from";
}

TEST_F(SettingsViewsTest, CompactTabChipsFollowTheSharedCategory)
{
    LocalControllers c;
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    CompactSettingsTab tab(model.get(), c.page(folder.path()));
    tab.resize(420, 800);
    tab.show();
    const auto chips = tab.findChildren<QAbstractButton*>("settingsCategoryChip");
    // The number matches the seven sections of a page without edition modules.
    ASSERT_EQ(chips.size(), 7);
    // Every chip whole inside the window: they wrap instead of running past its edge.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The pending layout requests were delivered just above, so the chips have their final places
    // and need no waiting.
    for (QAbstractButton* chip : chips) {
        // A chip's position is relative to its parent, so it is mapped into the tab before being
        // compared with the tab's own rectangle.
        const QRect inTab(chip->mapTo(&tab, QPoint(0, 0)), chip->size());
        EXPECT_TRUE(tab.rect().contains(inTab)) << chip->text().toStdString();
    }
    // The click goes through the model's route, and the page takes its category from there.
    chips[2]->click();
    EXPECT_EQ(model->route(), AppRoute::settings(SettingsCategory::modelsServices));
    EXPECT_EQ(tab.page()->category(), SettingsCategory::modelsServices);
    QTest::qWait(400); // the scroll to the category is animated
    EXPECT_FALSE(VorixTest::saveScreenshot(&tab, "settings-compact-tab").isEmpty());
}

TEST_F(SettingsViewsTest, TheHeaderChevronOffersTheCategories)
{
    LocalControllers c;
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    SettingsDetachedView detached(model.get(), c.page(folder.path()), {});
    detached.resize(900, 700);
    detached.show();
    auto* chevron = detached.findChild<QAbstractButton*>("settingsCategoryMenuButton");
    ASSERT_TRUE(chevron);
    EXPECT_FALSE(chevron->accessibleName().isEmpty());
    // The click has to return while the menu is still open, so the menu must not be shown with a
    // blocking exec(); otherwise the test would never get to the lines below.
    chevron->click();
    auto* menu = detached.findChild<QMenu*>("settingsCategoryMenu");
    ASSERT_TRUE(menu);
    // The menu offers the same items as the catalogue, so position 1 below is the language
    // category.
    ASSERT_EQ(menu->actions().size(), MobileSettingsCatalog::visibleItems(false).size());
    menu->actions().at(1)->trigger();
    EXPECT_EQ(model->route(), AppRoute::settings(SettingsCategory::language));
    // trigger() runs an action without closing its menu, so the popup is closed here before the
    // view is destroyed.
    menu->close();
}

TEST_F(SettingsViewsTest, LanguageSwitchRelabelsEveryOpenWindow)
{
    // Nothing here calls the relay; it only has to exist while the language changes. Declared
    // first, it is destroyed after the windows.
    LanguageChangeRelay relay;
    LocalControllers c;
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    SettingsDetachedView detached(model.get(), c.page(folder.path()), {});
    // The second window shares the model and the controllers with the first, and it must be
    // relabelled although the language is chosen in the other.
    CompactSettingsTab compact(model.get(), c.page(folder.path()));
    detached.show();
    compact.show();

    auto* picker = detached.findChild<QComboBox*>("languagePicker");
    QStringList entries;
    for (int i = 0; i < picker->count(); ++i)
        entries << picker->itemText(i);
    const QStringList native { "English", "中文", "Español", "हिन्दी", "Português", "日本語",
        "한국어" };
    EXPECT_EQ(entries, native);

    // Entry 2 is Spanish in the list above. As in the other picker tests, setting the index is not
    // enough and activated stands for the user's choice.
    picker->setCurrentIndex(2);
    picker->activated(2);
    // The choice is stored as the locale's own text, in the exact spelling that the picker later
    // needs to mark it again.
    EXPECT_EQ(Vorix::UserDefaults::standard().string("vorix.ui.locale"), QStringLiteral("es-ES"));
    EXPECT_EQ(detached.findChild<QLabel*>("settingsSectionTitle")->text(),
        QStringLiteral("Cuenta y seguridad"));
    // Only the change away from English is checked, so the translation can be reworded without
    // touching this test.
    EXPECT_NE(detached.findChild<QLabel*>("heartbeatEnabledText")->text(),
        QStringLiteral("Ready to watch your checklist"));
    EXPECT_EQ(compact.findChild<QLabel*>("settingsSectionTitle")->text(),
        QStringLiteral("Cuenta y seguridad"));
    // Equal texts show that both windows were updated, and the next check shows that they did not
    // simply both stay in English.
    EXPECT_EQ(compact.findChild<QAbstractButton*>("signOutButton")->text(),
        detached.findChild<QAbstractButton*>("signOutButton")->text());
    EXPECT_NE(
        compact.findChild<QAbstractButton*>("signOutButton")->text(), QStringLiteral("Sign out"));

    // The picker still names each language in its own language, whatever the interface uses.
    LocaleSetting::instance().setLocale(VorixLocale::jaJP);
    entries.clear();
    for (int i = 0; i < picker->count(); ++i)
        entries << picker->itemText(i);
    EXPECT_EQ(entries, native);
    // The language was changed through the setting this time, not through the picker, so the
    // picker must have followed it: position 5 is Japanese.
    EXPECT_EQ(picker->currentIndex(), 5);
    // The catalogue's titles follow the language.
    EXPECT_EQ(MobileSettingsCatalog::items().first().title,
        VorixL10n::text(VorixL10n::Key::settingsCategoryAccountSecurity));
    EXPECT_NE(MobileSettingsCatalog::items().first().title, QStringLiteral("Account & Security"));
    // And so do both category lists on screen.
    for (QWidget* view : { static_cast<QWidget*>(&detached), static_cast<QWidget*>(&compact) }) {
        QStringList shown;
        // Found by their type, because the two views give their category buttons different object
        // names.
        for (auto* button : view->findChildren<SettingsCategoryButton*>())
            shown << button->text();
        QStringList expected;
        for (const auto& item : MobileSettingsCatalog::visibleItems(false))
            expected << item.title;
        EXPECT_EQ(shown, expected) << view->objectName().toStdString();
    }
}

// Sizes and the heartbeat's state read in each of the seven languages once the language is
// switched while they are on screen: a size under a kilobyte and one of kilobytes, written from
// the texts' own tables, and the states the backend names in English ("Watching", "Paused").
TEST_F(SettingsViewsTest, SizesAndTheHeartbeatStateFollowALiveLanguageSwitch)
{
    // Kept alive for the whole test so that the language switches in the loop reach the sections
    // on screen.
    LanguageChangeRelay relay;
    SettingsDiagnosticsSnapshot snapshot = SettingsDiagnosticsSnapshot::placeholder();
    // The three sizes cover a plural number of bytes, a size in kilobytes and the singular. Only
    // the byte counts are set, so the section has to build the texts from them and not from
    // ready-made strings in the snapshot.
    snapshot.storage.applicationSupportBytes = 512;
    snapshot.storage.logsBytes = 2000;
    snapshot.storage.cachesBytes = 1;
    // Without a provider the controller keeps the snapshot it was given, so these sizes stay fixed
    // when the section is shown.
    SettingsDiagnosticsController diagnostics(nullptr, snapshot);
    const QString state = folder.filePath("state");
    QDir().mkpath(state);
    // The state folder is measured from disk, unlike the three sizes above. Its 700 bytes keep
    // that row distinguishable from the 512 of the data row.
    ASSERT_TRUE(VorixTest::writeFilled(state + "/pending.json", 700));
    SettingsStorageSection storage(&diagnostics, state, folder.filePath("cache"), folder.path());
    storage.resize(700, 400);
    QSignalSpy measured(&storage, &SettingsStorageSection::storageMeasured);
    storage.show();
    // The measuring may end while the section is shown, before anything waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !measured.isEmpty(); }, 60000));
    HeartbeatSettings watching = HeartbeatSettings::defaultSettings();
    watching.statusLabel = QStringLiteral("Watching");
    HeartbeatSettingsController heartbeat(nullptr, watching);
    SettingsHeartbeatSection heartbeatSection(&heartbeat);
    heartbeatSection.resize(700, 400);
    heartbeatSection.show();
    HeartbeatSettings paused = watching;
    // Written in lower case on purpose: the label is recognised regardless of letter case and
    // shown as "Paused" in English.
    paused.statusLabel = QStringLiteral("paused");
    HeartbeatSettingsController pausedHeartbeat(nullptr, paused);
    SettingsHeartbeatSection pausedSection(&pausedHeartbeat);
    pausedSection.show();

    // The rows use the same name for their size label, so the row is found first and the label
    // inside it.
    const auto size = [&](const char* row) {
        return storage.findChild<QWidget*>(QString::fromLatin1(row))
            ->findChild<QLabel*>("folderSize")
            ->text();
    };
    // Spanish and Portuguese write the kilobytes with a decimal comma, the others with a point, so
    // the number has to follow the language as well as the unit.
    const struct
    {
        VorixLocale locale;
        const char16_t* bytes;
        const char16_t* kilobytes;
        const char16_t* oneByte;
        const char16_t* watching;
        const char16_t* paused;
    } languages[] = {
        { VorixLocale::esES, u"512 bytes", u"2,0 kB", u"1 byte", u"Vigilando", u"En pausa" },
        { VorixLocale::zhCN, u"512 字节", u"2.0 kB", u"1 字节", u"关注中", u"已暂停" },
        { VorixLocale::hiIN, u"512 बाइट", u"2.0 kB", u"1 बाइट", u"निगरानी में", u"रुका हुआ" },
        { VorixLocale::ptBR, u"512 bytes", u"2,0 kB", u"1 byte", u"Monitorando", u"Pausado" },
        { VorixLocale::jaJP, u"512 バイト", u"2.0 kB", u"1 バイト", u"見守り中", u"一時停止中" },
        { VorixLocale::koKR, u"512 바이트", u"2.0 kB", u"1 바이트", u"감시 중", u"일시 중지됨" },
        { VorixLocale::enUS, u"512 bytes", u"2.0 kB", u"1 byte", u"Watching", u"Paused" },
    };
    // English comes last, so the loop also checks the way back from a translated state.
    for (const auto& language : languages) {
        SCOPED_TRACE(VorixL10n::toRaw(language.locale).toString().toStdString());
        LocaleSetting::instance().setLocale(language.locale);
        // Runs the events that the language change may have queued before the labels are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(size("storageDataRow"), QString::fromUtf16(language.bytes));
        EXPECT_EQ(size("storageLogsRow"), QString::fromUtf16(language.kilobytes));
        EXPECT_EQ(size("storageCachesRow"), QString::fromUtf16(language.oneByte));
        // 700 bytes take the same wording as 512 in these languages, so the expected text comes
        // from the same column with the number exchanged.
        EXPECT_EQ(
            size("storageStateRow"), QString::fromUtf16(language.bytes).replace("512", "700"));
        EXPECT_EQ(heartbeatSection.findChild<QLabel*>("heartbeatStatus")->text(),
            QString::fromUtf16(language.watching));
        EXPECT_EQ(pausedSection.findChild<QLabel*>("heartbeatStatus")->text(),
            QString::fromUtf16(language.paused));
    }
    // A label the tables do not know is shown as the backend wrote it.
    paused.statusLabel = QStringLiteral("Checking hourly");
    // Built while English is in use, and with a label that is not among the translated states, so
    // the text must pass through unchanged.
    HeartbeatSettingsController other(nullptr, paused);
    SettingsHeartbeatSection otherSection(&other);
    EXPECT_EQ(otherSection.findChild<QLabel*>("heartbeatStatus")->text(), "Checking hourly");
}

TEST_F(SettingsViewsTest, ClearingTheCachesAsksFirst)
{
    const QString state = folder.filePath("state");
    const QString cache = folder.filePath("cache");
    QDir().mkpath(state);
    QDir().mkpath(cache + "/images");
    // The hidden file is the only content of the state folder, so its row can reach the kilobytes
    // only if hidden entries are counted. The diagnostics folder size leaves them out.
    QFile hidden(state + "/.credentials.json");
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write(QByteArray(2000, 'x'));
    hidden.close();
    QFile image(cache + "/images/one.png");
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write("png");
    image.close();

    // No diagnostics controller is needed: the section measures and clears these folders by
    // itself.
    SettingsStorageSection section(nullptr, state, cache, folder.path());
    section.resize(700, 400);
    section.show();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return section.findChild<QWidget*>("storageStateRow")
                ->findChild<QLabel*>("folderSize")
                ->text()
                .contains(QStringLiteral("kB"));
        },
        60000))
        << "the hidden file counts";

    // The click opens only the question, which the first round answers with cancel and the second
    // with confirm.
    section.findChild<QAbstractButton*>("clearCachesButton")->click();
    ASSERT_TRUE(section.clearConfirmation());
    EXPECT_TRUE(QFile::exists(cache + "/images/one.png")) << "nothing goes before the answer";
    EXPECT_FALSE(
        VorixTest::saveScreenshot(section.clearConfirmation(), "settings-clear-caches").isEmpty());
    section.clearConfirmation()->findChild<QAbstractButton*>("clearCachesCancel")->click();
    // Lets anything the cancel button may have queued run, so that a late deletion would be
    // noticed by the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(QFile::exists(cache + "/images/one.png"));

    // Asks the same question without the button, which shows that the cancelled confirmation does
    // not block a new one.
    section.requestClearCaches();
    section.clearConfirmation()->findChild<QAbstractButton*>("clearCachesConfirm")->click();
    // The section must already be busy when the click on confirm returns; otherwise this wait
    // would end before the clearing has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.isBusy(); }, 60000));
    // The contents go, but the cache folder itself stays for later use.
    EXPECT_FALSE(QFile::exists(cache + "/images"));
    EXPECT_TRUE(QDir(cache).exists());
    EXPECT_TRUE(QFile::exists(state + "/.credentials.json")) << "the state folder is never cleared";
    EXPECT_FALSE(section.findChild<QLabel*>("settingsErrorLine")->isVisible());
}

TEST_F(SettingsViewsTest, ACacheFolderOutsideTheUserCacheFolderIsRefusedAndSaysSo)
{
    // The bundle identifier can lead the cache folder anywhere; what it names is never emptied.
    const QString documents = folder.filePath("documents");
    ASSERT_TRUE(VorixTest::writeFilled(documents + "/precious.txt", 10));
    // The cache path starts with the user cache folder as text but leads out of it through "..",
    // so comparing the beginnings of the two paths is not enough; the path has to be resolved
    // first.
    SettingsStorageSection section(nullptr, folder.filePath("state"),
        folder.filePath("user-cache/../documents"), folder.filePath("user-cache"));
    // The folder must exist for the path through it to lead to the documents on disk, so that the
    // file would really be within reach.
    QDir().mkpath(folder.filePath("user-cache"));
    section.resize(700, 400);
    section.show();
    // Called directly, without the confirmation, because the refusal has to be part of the
    // clearing itself and not of the question before it.
    section.clearCaches();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section.isBusy(); }, 60000));
    EXPECT_TRUE(QFile::exists(documents + "/precious.txt"));
    auto* error = section.findChild<QLabel*>("settingsErrorLine");
    ASSERT_TRUE(error);
    // A refusal must not look like a finished clearing, so the line has to be visible and not just
    // filled.
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), VorixL10n::text(VorixL10n::Key::settingsStorageClearRefused));
}

TEST_F(SettingsViewsTest, SectionScreenshots)
{
    LocalControllers c;
    SettingsPageControllers controllers = c.page(folder.path());
    SettingsContentView page(controllers, {});
    page.resize(860, 900);
    page.show();
    QCoreApplication::processEvents();
    for (const SettingsCategory category : page.sections()) {
        QWidget* section = page.section(category);
        // The picture is named after the last part of the title's key, so the file name does not
        // change with the language. A key "a.b.devices" would give "settings-section-devices".
        const QString name = VorixL10n::toRaw(MobileSettingsCatalog::titleKey(category)).toString();
        EXPECT_FALSE(VorixTest::saveScreenshot(
            section, QStringLiteral("settings-section-") + name.section(u'.', -1))
                         .isEmpty());
    }

    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    model->navigate(AppRoute::settings(SettingsCategory::modelsServices));
    // A second view over the same controllers while the first page is still open, as several
    // windows may have.
    SettingsDetachedView view(model.get(), c.page(folder.path()), {});
    view.resize(1280, 820);
    view.show();
    QTest::qWait(50);
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, "settings-detached").isEmpty());
}

TEST_F(SettingsViewsTest, SettingsInTheirOwnWindowCloseWithoutLosingAnything)
{
    LocalControllers c;
    std::unique_ptr<ShellViewModel> model(ShellViewModel::createInitial());
    // Gives the model a place to return to when the settings window closes.
    model->navigate(AppRoute::workingMemory(WorkingMemoryTab::overdue));
    model->navigate(AppRoute::settings(SettingsCategory::modelsServices));
    // Created with new because the attribute below makes the window delete itself on closing; a
    // window on the stack would be destroyed twice.
    auto* window = new SettingsDetachedView(model.get(), c.page(folder.path()), {});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    // Chip 1 is the $10 budget. The edit is made through the window but belongs to the controller,
    // which has to outlive it.
    window->findChildren<QAbstractButton*>("costBudgetChip")[1]->click();

    // Becomes null when the window is destroyed, so the deletion can be checked without touching
    // the dead pointer.
    const QPointer<SettingsDetachedView> guard(window);
    window->findChild<QAbstractButton*>("closeSettingsButton")->click();
    // Closing only schedules the deletion, which normally waits for the event loop. The test does
    // not return to one, so the deferred deletion is sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(model->route(), AppRoute::workingMemory(WorkingMemoryTab::overdue));
    EXPECT_EQ(c.spendingCap.cap().monthlyLimitUsd, 10) << "the shell's controller kept the edit";
}

TEST_F(SettingsViewsTest, PickersAreNamedByTheirLabelAndBudgetChipsAreToggles)
{
    LocalControllers c;
    SettingsContentView page(c.page(folder.path()), {});
    page.resize(900, 2400);
    page.show();

    // Linux names a combo box only through its buddy label, whatever its accessible name is.
    const QList<QComboBox*> pickers = page.findChildren<QComboBox*>();
    // At least the language, provider and model pickers must be there, or the loop below could
    // pass without checking anything.
    ASSERT_GE(pickers.size(), 3);
    for (QComboBox* picker : pickers) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(picker);
        ASSERT_NE(iface, nullptr);
        // Asks for the widgets related to the picker as its labels. Exactly one is expected, and
        // its text must equal the picker's own accessible name, so the two cannot drift apart.
        const auto labels = iface->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1) << picker->objectName().toStdString();
        EXPECT_EQ(labels.first().first->text(QAccessible::Name), picker->accessibleName())
            << picker->objectName().toStdString();
        EXPECT_FALSE(picker->accessibleName().isEmpty()) << picker->objectName().toStdString();
    }
    auto* language = page.findChild<QComboBox*>("languagePicker");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(language)
                  ->relations(QAccessible::Label)
                  .value(0)
                  .first->text(QAccessible::Name),
        QStringLiteral("Language"));

    // The budget chips read as toggle buttons, the stored cap's chip on; a click asks for the
    // amount, and only the stored answer turns a chip on.
    const auto chips = page.findChildren<QAbstractButton*>("costBudgetChip");
    ASSERT_EQ(chips.size(), 6);
    chips[1]->click();
    // The loop below compares against chip 1, so the stored cap must be $10 before it makes sense.
    ASSERT_EQ(c.spendingCap.cap().monthlyLimitUsd, 10);
    // The whole row is checked, not just the clicked chip, because no more than one budget can be
    // on at a time.
    for (qsizetype i = 0; i < chips.size(); ++i) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(chips[i]);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::Button) << i;
        EXPECT_TRUE(iface->state().checkable) << i;
        EXPECT_EQ(bool(iface->state().checked), i == 1) << i;
        EXPECT_EQ(iface->text(QAccessible::Name), chips[i]->text()) << i;
    }
    // A click on a checkable button normally switches it off. The cap is still $10, so the chip
    // has to be on again afterwards.
    chips[1]->click();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(chips[1])->state().checked);

    // Reached from the keyboard, the picker and a chip show where the focus is.
    page.activateWindow();
    // Keyboard focus belongs to the active window, so the focus checks would fail before the
    // activation has taken effect.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    chips[0]->setFocus(Qt::TabFocusReason);
    // One Tab must lead from the first chip to the second, which means that each of them is a stop
    // of its own for the keyboard.
    QTest::keyClick(chips[0], Qt::Key_Tab);
    EXPECT_TRUE(chips[1]->hasFocus());
    // The picture takes in the surroundings two levels up, so that the focus mark is not cut off
    // at the chip's edge. Its result is not checked here.
    VorixTest::saveScreenshot(chips[1]->parentWidget()->parentWidget(),
        QStringLiteral("settings-budget-chip-keyboard-focus"));
    language->setFocus(Qt::TabFocusReason);
    VorixTest::saveScreenshot(language->parentWidget()->parentWidget(),
        QStringLiteral("settings-language-keyboard-focus"));
}
