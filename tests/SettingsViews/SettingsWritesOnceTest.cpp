// Every control of the settings page, in both layouts (the page of the desktop window and the
// compact layout's settings tab), pressed twice while its write is held at the loopback backend
// starts one write, is busy meanwhile and answers no assistive press (see ControlWalk): the
// preferred device's switch, the provider and model lists, the dispatch switch, the cost budget
// chips, the heartbeat switch, and whatever else the page shows.
#include "Core/Auth/AuthController.h"
#include "Core/L10n/LocaleSetting.h"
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
#include "VorixUI/Settings/CompactSettingsTab.h"
#include "VorixUI/Settings/SettingsContentView.h"

#include "support/ControlWalk.h"
#include "support/TestBackend.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace settingsWritesOnce {

using VorixTest::BackendReply;
using VorixTest::TestBackend;

// The settings page over the loopback backend (`compact`: the compact layout's settings tab),
// every write held at `gate`, with controllers of its own that have read what the page shows.
struct HeldSettings
{
    QTemporaryDir folder;
    QTemporaryDir autostart;
    std::shared_ptr<LiveSettingsServices> services = std::make_shared<LiveSettingsServices>(
        Vorix::VorixURLSessionAPI(TestBackend::shared().baseUrl(), QStringLiteral("t")));
    SettingsDiagnosticsController diagnostics;
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    HeartbeatSettingsController heartbeat { services, HeartbeatSettings::defaultSettings() };
    UserPreferencesController preferences { services, UserPreferences::defaultPreferences() };
    AvailableOptionsController options { services, {}, {} };
    SpendingCapController spendingCap { services, SpendingCap::sample() };
    std::unique_ptr<DevicesController> devices { DevicesController::preview() };
    LoginItemController loginItem { XdgAutostartEntry(
                                        QStringLiteral("vorix.desktop"), autostart.path()),
        QStringLiteral("Vorix"), { QStringLiteral("/usr/bin/vorix") } };
    std::unique_ptr<ShellViewModel> model { ShellViewModel::createInitial() };
    std::unique_ptr<QWidget> view;

    explicit HeldSettings(bool compact)
    {
        SettingsPageControllers page;
        page.diagnostics = &diagnostics;
        page.auth = auth.get();
        page.heartbeat = &heartbeat;
        page.preferences = &preferences;
        page.availableOptions = &options;
        page.spendingCap = &spendingCap;
        page.devices = devices.get();
        page.loginItem = &loginItem;
        page.stateFolder = folder.filePath(QStringLiteral("state"));
        page.cacheFolder = folder.filePath(QStringLiteral("cache"));
        page.userCacheFolder = folder.path();
        if (compact) {
            view = std::make_unique<CompactSettingsTab>(model.get(), page);
            view->resize(520, 2600);
        } else {
            view = std::make_unique<SettingsContentView>(page, [] {});
            view->resize(900, 2600);
        }
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        // The page's own loads, as it starts them when shown.
        ControlWalk::heldEventually([&] {
            return !options.providers().isEmpty() && !options.models().isEmpty()
                && preferences.preferences().preferredProvider && !heartbeat.isLoading()
                && !spendingCap.isLoading();
        });
        QCoreApplication::processEvents();
    }

    void reload()
    {
        QCoro::waitFor(preferences.load());
        QCoro::waitFor(spendingCap.load());
        QCoro::waitFor(heartbeat.load());
        QCoreApplication::processEvents();
    }
};

class SettingsWritesOnce : public testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        TestBackend& backend = TestBackend::shared();
        backend.reset();
        backend.route("GET", "/api/user/preferences",
            BackendReply::json(R"({"preferred_provider":"openai","preferred_model":"gpt-5.4",)"
                               R"("default_dispatch_mode":"auto"})"));
        backend.route("GET", "/api/user/available-providers",
            BackendReply::json(R"({"providers":[{"id":"anthropic","label":"Anthropic"},)"
                               R"({"id":"openai","label":"OpenAI"}]})"));
        backend.route("GET", "/api/user/available-models",
            BackendReply::json(R"({"models":[{"id":"gpt-5.4","label":"GPT-5.4"},)"
                               R"({"id":"claude","label":"Claude"}]})"));
        backend.route("GET", "/api/heartbeat/settings",
            BackendReply::json(R"({"activation":{"enabled":true,"label":"Watching"},)"
                               R"("cadence":{"label":"Hourly","source":"Deployment"}})"));
        backend.route("GET", "/api/credits/spending-cap",
            BackendReply::json(R"({"alert_threshold":0.8,"hard_stop":false,)"
                               R"("monthly_limit_usd":50,"monthly_limit_zpu":50000})"));
        for (const char* method : { "POST", "PUT", "PATCH", "DELETE" })
            backend.routePrefix(
                method, "/", [this](const VorixTest::RecordedRequest&) { return gate.pass(); });
    }
    void TearDown() override
    {
        gate.setOpen(true);
        TestBackend::shared().reset();
        // The walk picks another language too.
        LocaleSetting::instance().followSystem();
    }

    ControlWalk::WriteGate gate;
};

INSTANTIATE_TEST_SUITE_P(DesktopAndCompact, SettingsWritesOnce, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) { return info.param ? "compact" : "desktop"; });

} // namespace settingsWritesOnce

using namespace settingsWritesOnce;

TEST_P(SettingsWritesOnce, EveryControlOfThePageSendsOneWritePerPress)
{
    const bool compact = GetParam();
    std::unique_ptr<HeldSettings> shown;
    ControlWalk::View view;
    view.open = [&]() -> QWidget* {
        shown.reset();
        shown = std::make_unique<HeldSettings>(compact);
        return shown->view.get();
    };
    view.close = [&] {
        gate.setOpen(true);
        ASSERT_TRUE(ControlWalk::heldEventually([&] { return gate.held() == 0; }));
        shown.reset();
    };
    view.shown = [] { QCoreApplication::processEvents(); };
    view.settle = [&] { shown->reload(); };
    view.idle = [&] {
        return !shown->preferences.isLoading() && !shown->spendingCap.isLoading()
            && !shown->heartbeat.isLoading();
    };
    view.writes = [] {
        QStringList targets;
        for (const VorixTest::RecordedRequest& request : TestBackend::shared().requests()) {
            if (ControlWalk::isWrite(request))
                targets << QString::fromUtf8(request.method + ' ' + request.target);
        }
        return targets;
    };
    ControlWalk::Reach reach;
    ControlWalk::walk(view, gate, compact ? "compact settings" : "settings", reach);
    // The walk reached every control of the page that writes to the backend.
    const QString wrote = reach.wroteFrom.join(u'\n');
    for (const char* control : { "preferredDeviceSwitch", "providerPicker", "modelPicker",
             "dispatchSwitch", "costBudgetChip", "heartbeatSwitch" })
        EXPECT_TRUE(wrote.contains(QLatin1String(control))) << control << " not reached";
}

// Edits of different settings are each saved, also when one is made while another is still on
// its way: every control of the page whose press starts a write (found by pressing each alone)
// is pressed in turn with every write held at the backend, and each one that still takes a press
// then (one of the same setting as an earlier press is busy) shows that it is busy; once the
// backend answers, it took every one of their writes. A page that
// refused the second edit while the first was on its way would lose that setting silently.
TEST_P(SettingsWritesOnce, EditsOfDifferentSettingsAreEachSavedWhileOthersAreOnTheirWay)
{
    HeldSettings shown(GetParam());
    QWidget* root = shown.view.get();
    TestBackend& backend = TestBackend::shared();
    const auto writes = [&] {
        qsizetype count = 0;
        for (const VorixTest::RecordedRequest& request : backend.requests())
            count += ControlWalk::isWrite(request) ? 1 : 0;
        return count;
    };
    const auto allTakePresses = [&](const QList<ControlWalk::Control>& controls) {
        for (const ControlWalk::Control& control : controls)
            if (!ControlWalk::pressable(control, root))
                return false;
        return true;
    };
    // Alone: the controls whose press starts a write, and how many writes each sends.
    struct Writer
    {
        ControlWalk::Control control;
        qsizetype writes = 0;
    };
    QList<Writer> writers;
    for (const ControlWalk::Control& control : ControlWalk::controlsOf(root)) {
        if (!ControlWalk::pressable(control, root))
            continue;
        const qsizetype before = writes();
        ControlWalk::Press::once(control);
        QCoreApplication::processEvents();
        const bool busy = !ControlWalk::pressable(control, root);
        ControlWalk::closeMenus();
        gate.setOpen(true);
        ASSERT_TRUE(ControlWalk::heldEventually(
            [&] { return gate.held() == 0 && ControlWalk::pressable(control, root); }))
            << control.what.toStdString() << " takes presses again once its write is answered";
        shown.reload();
        gate.setOpen(false);
        if (busy && writes() > before)
            writers.append({ control, writes() - before });
    }
    ASSERT_GE(writers.size(), 3) << "the page shows controls that write different settings";

    // Together, each pressed while the writes of those before it are held.
    const qsizetype first = writes();
    qsizetype expected = 0;
    QStringList pressed;
    for (const Writer& writer : writers) {
        if (!ControlWalk::pressable(writer.control, root))
            continue; // of the same setting as an earlier press, which is on its way
        ControlWalk::Press::once(writer.control);
        QCoreApplication::processEvents();
        ControlWalk::closeMenus();
        EXPECT_FALSE(ControlWalk::pressable(writer.control, root))
            << writer.control.what.toStdString() << ", pressed while " << pressed.size()
            << " other edits were on their way, shows no write of its own: "
            << pressed.join(QStringLiteral(", ")).toStdString();
        // Its write may wait for one of the same record's before it goes out: what counts is
        // that it is taken, and saved once the backend answers.
        expected += writer.writes;
        pressed << writer.control.what;
    }
    EXPECT_GE(pressed.size(), 3) << "edits of different settings were on their way together";
    gate.setOpen(true);
    QList<ControlWalk::Control> all;
    for (const Writer& writer : writers)
        all << writer.control;
    EXPECT_TRUE(ControlWalk::heldEventually([&] {
        return gate.held() == 0 && allTakePresses(all) && writes() - first >= expected;
    })) << "every edit saved";
    EXPECT_EQ(writes() - first, expected) << "every edit saved once";
}
