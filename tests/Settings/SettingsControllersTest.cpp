// The settings controllers over the live services and the local test backend: what they send,
// what they publish, and what a failure leaves behind; and the same controllers without a backend.
#include "Core/L10n/VorixL10n.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/LiveSettingsServices.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"

#include "support/AwaitResult.h"
#include "support/TestBackend.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace VorixTest;

namespace {

// Drives each settings controller through its loads and edits and compares the request sent, the
// record it then publishes and the error it keeps. A test sets a reply for a method and path on
// the shared backend, lets run() finish the controller's task, then reads the controller's state
// and, where the request matters, the body recorded by the backend. Since that backend is shared,
// it is reset before each test. The last test builds the controllers without services and expects
// no request at all.
const QByteArray kHeartbeat = "/api/heartbeat/settings";
const QByteArray kPreferences = "/api/user/preferences";
const QByteArray kCap = "/api/credits/spending-cap";
const QByteArray kProviders = "/api/user/available-providers";
const QByteArray kModels = "/api/user/available-models";

// Wraps the task in one that returns true, so awaitResult has a value to wait for. The task is
// passed as a parameter, not captured, because parameters are kept in the coroutine's own frame
// while captures live only as long as the lambda object.
void run(QCoro::Task<void> task)
{
    awaitResult([](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    }(std::move(task)));
}

// Takes the latest request to the path, so earlier loads or edits don't matter. If nothing was
// sent the result is empty and fails the comparison with the expected JSON.
QByteArray sentBody(const QByteArray& path)
{
    const auto requests = TestBackend::shared().requests(path);
    return requests.isEmpty() ? QByteArray() : requests.last().body;
}

// Parsing and printing again removes differences in spacing, so only the content is compared.
QByteArray compact(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).toJson(QJsonDocument::Compact);
}

class SettingsControllersTest : public ::testing::Test
{
protected:
    void SetUp() override { backend().reset(); }
    static TestBackend& backend() { return TestBackend::shared(); }

    std::shared_ptr<LiveSettingsServices> services = std::make_shared<LiveSettingsServices>(
        Vorix::VorixURLSessionAPI(TestBackend::shared().baseUrl(), QStringLiteral("test-token")));
};

} // namespace

TEST_F(SettingsControllersTest, HeartbeatLoadFailureKeepsRecordUntilNextSuccess)
{
    HeartbeatSettingsController controller(services, HeartbeatSettings::defaultSettings());
    QSignalSpy loading(&controller, &HeartbeatSettingsController::isLoadingChanged);

    backend().route("GET", kHeartbeat, BackendReply::json(R"({"detail":"down"})", 503));
    run(controller.load());
    EXPECT_EQ(controller.settings(), HeartbeatSettings::defaultSettings());
    // In plain words: the service's trouble, not the reply's status, body or error type.
    EXPECT_EQ(controller.lastError(), VorixL10n::text(VorixL10n::Key::errorServer));
    EXPECT_FALSE(controller.isLoading());
    // Once when loading starts and once when it ends, which must happen after a failure too.
    EXPECT_EQ(loading.count(), 2);

    // Replaces the failing reply for the same path. It carries no labels, so "Off" has to come
    // from enabled being false and "3×/day" from per_day being 3.
    backend().route("GET", kHeartbeat,
        BackendReply::json(R"({"activation":{"enabled":false},"cadence":{"per_day":3}})"));
    run(controller.load());
    EXPECT_FALSE(controller.lastError().has_value());
    EXPECT_EQ(controller.settings().statusLabel, QStringLiteral("Off"));
    EXPECT_EQ(controller.settings().cadenceLabel, QStringLiteral("3\u00D7/day"));
    EXPECT_EQ(backend().requests(kHeartbeat).last().header("Authorization"),
        QByteArray("Bearer test-token"));
}

TEST_F(SettingsControllersTest, EditsTakeTheWholeReplyAndFailedEditsChangeNothing)
{
    HeartbeatSettingsController heartbeat(services, HeartbeatSettings::defaultSettings());
    // Here the reply does carry a label, and it must win over the "Off" that the flag alone would
    // give.
    backend().route("PATCH", kHeartbeat,
        BackendReply::json(R"({"activation":{"enabled":false,"label":"Stopped by you"}})"));
    run(heartbeat.setEnabled(false));
    EXPECT_EQ(compact(sentBody(kHeartbeat)), QByteArray(R"({"enabled":false})"));
    EXPECT_EQ(heartbeat.settings().statusLabel, QStringLiteral("Stopped by you"));

    UserPreferencesController preferences(services, UserPreferences::defaultPreferences());
    backend().route("PATCH", kPreferences,
        BackendReply::json(R"({"preferred_model":"gpt-4o","default_dispatch_mode":"fixed"})"));
    // Clearing a preference sends an explicit null; leaving the key out would not tell the service
    // to clear anything.
    run(preferences.setPreferredProvider(std::nullopt));
    EXPECT_EQ(compact(sentBody(kPreferences)), QByteArray(R"({"preferred_provider":null})"));
    // Fields the reply leaves out end up unset, as the whole record is replaced and not merged.
    EXPECT_EQ(preferences.preferences(),
        (UserPreferences { std::nullopt, QStringLiteral("gpt-4o"), QStringLiteral("fixed"),
            std::nullopt, std::nullopt, {} }));

    const UserPreferences before = preferences.preferences();
    backend().route("PATCH", kPreferences, BackendReply::json("{}", 500));
    run(preferences.setDefaultDispatchMode(QStringLiteral("auto")));
    EXPECT_EQ(compact(sentBody(kPreferences)), QByteArray(R"({"default_dispatch_mode":"auto"})"));
    // The rejected mode must not linger in the record: it still equals the copy taken before the
    // edit, and only the error tells of the attempt.
    EXPECT_EQ(preferences.preferences(), before);
    EXPECT_TRUE(preferences.lastError().has_value());

    SpendingCapController cap(services, SpendingCap::sample());
    backend().route(
        "PUT", kCap, BackendReply::json(R"({"monthly_limit_zpu":12346,"monthly_limit_usd":12.35,
                               "current_spent_usd":3})"));
    // 12.3456 dollars times 1000 is 12345.6, sent rounded as 12346. The published 12.35 and the 3
    // spent are taken from the reply, not from the argument.
    run(cap.save(12.3456));
    EXPECT_EQ(compact(sentBody(kCap)), QByteArray(R"({"monthly_limit_zpu":12346})"));
    EXPECT_EQ(cap.cap(), (SpendingCap { 12346, 12.35, 0.8, false, 3 }));
}

TEST_F(SettingsControllersTest, OptionsLoadKeepsWhatArrivedBeforeAFailure)
{
    const QList<AvailableOption> oldProviders { { "old", "Old" } };
    const QList<AvailableOption> oldModels { { "m0", "M0" } };

    struct Case
    {
        int providersStatus;
        int modelsStatus;
        bool newProviders;
        bool newModels;
    };
    // Providers come first. If they fail, the models stay old even though their route would answer
    // 200; if only the models fail, the new providers are kept.
    const Case cases[] = {
        { 200, 200, true, true },
        { 500, 200, false, false },
        { 200, 500, true, false },
    };
    for (const Case& c : cases) {
        // Drops the previous row's routes and requests, so each row starts afresh.
        backend().reset();
        backend().route("GET", kProviders,
            BackendReply::json(
                R"({"providers":[{"id":"openai","label":"OpenAI"}]})", c.providersStatus));
        backend().route(
            "GET", kModels, BackendReply::json(R"({"models":[{"id":"gpt-4o"}]})", c.modelsStatus));
        AvailableOptionsController controller(services, oldProviders, oldModels);
        run(controller.load());
        EXPECT_FALSE(controller.isLoading());
        // value(0) gives a default option for an empty list, so a lost list fails the comparison
        // instead of stopping the run.
        EXPECT_EQ(controller.providers().value(0).id,
            c.newProviders ? QStringLiteral("openai") : QStringLiteral("old"));
        EXPECT_EQ(controller.models().value(0).id,
            c.newModels ? QStringLiteral("gpt-4o") : QStringLiteral("m0"));
        EXPECT_EQ(controller.lastError().has_value(), !(c.newProviders && c.newModels));
    }
}

TEST_F(SettingsControllersTest, WithoutAProviderLoadsDoNothingAndEditsApplyLocally)
{
    HeartbeatSettingsController heartbeat;
    UserPreferencesController preferences;
    AvailableOptionsController options;
    SpendingCapController cap;
    QSignalSpy heartbeatLoading(&heartbeat, &HeartbeatSettingsController::isLoadingChanged);
    QSignalSpy preferencesChanged(&preferences, &UserPreferencesController::preferencesChanged);

    run(heartbeat.load());
    run(preferences.load());
    run(options.load());
    run(cap.load());
    // Not even a brief loading state is announced, as there is nothing to load from.
    EXPECT_EQ(heartbeatLoading.count(), 0);
    EXPECT_EQ(preferencesChanged.count(), 0);
    EXPECT_EQ(options.models().size(), 2);
    EXPECT_EQ(cap.cap(), SpendingCap::sample());

    run(heartbeat.setEnabled(false));
    HeartbeatSettings expected = HeartbeatSettings::defaultSettings();
    expected.enabled = false;
    EXPECT_EQ(heartbeat.settings(), expected);

    // No change is announced for this edit, and the comparison with the defaults below expects no
    // trace of it either.
    run(preferences.setPersonaMode(QStringLiteral("concise")));
    EXPECT_EQ(preferencesChanged.count(), 0);
    run(preferences.setPreferredDevice(QStringLiteral("mac-1")));
    // Undoes the edit before it, so the pinned models are the only difference left from the
    // defaults.
    run(preferences.setPreferredDevice(std::nullopt));
    run(preferences.setPinnedChatModels({ QStringLiteral("gpt-4o") }));
    UserPreferences expectedPreferences = UserPreferences::defaultPreferences();
    expectedPreferences.pinnedChatModels = { QStringLiteral("gpt-4o") };
    EXPECT_EQ(preferences.preferences(), expectedPreferences);

    run(cap.save(10));
    // The local path uses the same factor of 1000, so 10 dollars become 10000. The 12.5 already
    // spent stays as it was, since no reply brings a new figure.
    EXPECT_EQ(cap.cap(), (SpendingCap { 10000, 10, 0.8, false, 12.5 }));
    // Zero means no cap at all, not a cap that blocks all spending.
    run(cap.save(0));
    EXPECT_TRUE(cap.cap().isUnlimited());
    // Checked last so that it covers every load and edit above.
    EXPECT_TRUE(backend().requests().isEmpty());
}
