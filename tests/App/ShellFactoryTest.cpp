#include "App/ShellFactory.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/InMemoryTokenStore.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/LastOpenSession.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/DevicesController.h"
#include "Core/Settings/AvailableOptionsController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Core/Settings/SpendingCapController.h"
#include "Core/Settings/UserPreferencesController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/ShellControllers.h"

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

// The chat of a backend keeps the session the user opens, for that backend, so the next start
// opens it again and asks for its messages together with the session list.
TEST(ShellFactory, TheChatKeepsTheOpenSessionForTheNextStart)
{
    const QString baseURL = QStringLiteral("http://127.0.0.1:9/app/");
    Vorix::UserDefaults& defaults = Vorix::UserDefaults::standard();
    defaults.remove(LastOpenSession::defaultsKey);
    AuthController auth(nullptr, std::make_unique<InMemoryTokenStore>(), baseURL, std::nullopt);
    const ShellControllers controllers = ShellFactory::makeControllers(&auth);
    controllers.chat->sessionListStore()->setSelectedSessionID(QStringLiteral("s-open"));
    EXPECT_EQ(LastOpenSession(defaults, VorixBaseURL::normalize(baseURL)).sessionID(),
        QStringLiteral("s-open"));
    qDeleteAll(controllers.owned());
    defaults.remove(LastOpenSession::defaultsKey);
}

} // namespace
