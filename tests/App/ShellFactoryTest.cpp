#include "App/ShellFactory.h"
#include "Core/Auth/AccountStorage.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/LastOpenSession.h"
#include "Core/Chat/PendingMessageStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Support/StateFolder.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/ShellControllers.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Without a usable base URL every controller takes its no-backend form and shows sample content;
// with one (in any spelling the normaliser accepts) every controller talks to the backend.
TEST(ShellFactory, BuildsTheBackendOrTheNoBackendFormOfEveryController)
{
    struct Case
    {
        const char* baseURL;
        bool withBackend;
    };
    for (const Case& c : { Case { "", false }, Case { "not a url", false },
             Case { "http://127.0.0.1:9/app/", true } }) {
        AuthController auth(nullptr, std::make_unique<InMemoryTokenStore>(),
            QString::fromUtf8(c.baseURL), std::nullopt);
        const ShellControllers controllers = ShellFactory::makeControllers(&auth);
        for (QObject* controller : controllers.owned())
            ASSERT_NE(controller, nullptr) << c.baseURL;
        EXPECT_EQ(controllers.heartbeat->hasProvider(), c.withBackend) << c.baseURL;
        EXPECT_EQ(controllers.preferences->hasProvider(), c.withBackend) << c.baseURL;
        EXPECT_EQ(controllers.availableOptions->hasProvider(), c.withBackend) << c.baseURL;
        EXPECT_EQ(controllers.spendingCap->hasProvider(), c.withBackend) << c.baseURL;
        EXPECT_EQ(controllers.vault->hasProvider(), c.withBackend) << c.baseURL;
        EXPECT_EQ(controllers.toolProviders->hasService(), c.withBackend) << c.baseURL;
        // Sample spend and sample devices and credentials only where no backend answers.
        EXPECT_EQ(controllers.spendingCap->cap().currentSpentUsd, c.withBackend ? 0.0 : 12.5);
        EXPECT_EQ(controllers.spendingCap->cap().monthlyLimitUsd, 50.0);
        EXPECT_EQ(controllers.devices->devices().isEmpty(), c.withBackend) << c.baseURL;
        EXPECT_EQ(controllers.vault->credentials().isEmpty(), c.withBackend) << c.baseURL;
        qDeleteAll(controllers.owned());
    }
}

// The chat keeps what it holds between runs (the open session, unsent messages, drafts) for the
// signed-in account at its backend: the next start of that account opens the same session, and
// another account of the same backend finds none of it.
TEST(ShellFactory, TheChatKeepsItsStateForTheSignedInAccount)
{
    const QString baseURL = QStringLiteral("http://127.0.0.1:9/app/");
    Vorix::UserDefaults& defaults = Vorix::UserDefaults::standard();
    defaults.remove(LastOpenSession::defaultsKey);
    const auto signedIn = [&](const char* owner) {
        auto auth = std::make_unique<AuthController>(nullptr,
            std::make_unique<InMemoryTokenStore>(
                StoredToken { QStringLiteral("tok"), baseURL, QString::fromUtf8(owner) }),
            QStringLiteral("https://bundle.example.com"), std::nullopt);
        auth->startInitialRestore();
        EXPECT_TRUE(QTest::qWaitFor([&] { return auth->isInitialRestoreDone(); }, 60000));
        return auth;
    };
    const auto ada = signedIn("user:ada");
    const ShellControllers adas = ShellFactory::makeControllers(ada.get());
    adas.chat->sessionListStore()->setSelectedSessionID(QStringLiteral("s-open"));
    const QString adaKey = AccountStorage::key(baseURL, QStringLiteral("user:ada"));
    EXPECT_EQ(LastOpenSession(defaults, adaKey).sessionID(), QStringLiteral("s-open"));
    EXPECT_EQ(adas.chat->pendingStore()->rootPath(),
        AccountStorage::folder(Vorix::StateFolder::path(), adaKey)
            + QStringLiteral("/pending-sends"));

    const auto bob = signedIn("user:bob");
    const ShellControllers bobs = ShellFactory::makeControllers(bob.get());
    const QString bobKey = AccountStorage::key(baseURL, QStringLiteral("user:bob"));
    EXPECT_NE(bobKey, adaKey);
    EXPECT_EQ(LastOpenSession(defaults, bobKey).sessionID(), std::nullopt);
    EXPECT_NE(bobs.chat->pendingStore()->rootPath(), adas.chat->pendingStore()->rootPath());
    qDeleteAll(adas.owned());
    qDeleteAll(bobs.owned());
    defaults.remove(LastOpenSession::defaultsKey);
}

} // namespace
