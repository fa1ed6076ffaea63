// The vault module as the right panel builds it: registered for the vault route, it shows the
// manager page on the controller that the inputs carry and keeps that page across new inputs.
#include "Core/Vault/LiveVaultManagementProvider.h"
#include "Core/Vault/VaultManagementController.h"

#include "VorixUI/RightPanel/ExtraModule.h"
#include "VorixUI/RightPanel/RightPanelModuleRegistry.h"
#include "VorixUI/RightPanel/RightPanelModulesView.h"
#include "VorixUI/Vault/VaultManagerView.h"
#include "VorixUI/Vault/VaultPanelModule.h"

#include "support/Screenshot.h"
#include "support/TestBackend.h"

#include <QTest>

#include <gtest/gtest.h>

using VorixTest::BackendReply;
using VorixTest::TestBackend;

namespace {

TestBackend& moduleBackend() { return TestBackend::shared(); }

std::unique_ptr<VaultManagementController> liveModuleController()
{
    return std::make_unique<VaultManagementController>(
        std::make_shared<LiveVaultManagementProvider>(
            Vorix::VorixURLSessionAPI(moduleBackend().baseUrl())),
        QStringLiteral("http://127.0.0.1:8787"), QStringLiteral("a"));
}

RightPanelModuleInputs vaultInputs(QObject* controller)
{
    RightPanelModuleInputs inputs;
    inputs.route = AppRoute::vault();
    inputs.vaultController = controller;
    return inputs;
}

} // namespace

TEST(VaultPanelModule, ShowsTheManagerOnTheShellsControllerAndKeepsItsState)
{
    moduleBackend().reset();
    moduleBackend().route("GET", "/api/vault/health", BackendReply::json(R"({"status":"ok"})"));
    moduleBackend().route("GET", "/api/vault/settings", BackendReply::json("{}"));
    moduleBackend().route("GET", "/api/vault/audit/me", BackendReply::json(R"({"items":[]})"));
    moduleBackend().route("GET", "/api/vault/credentials", BackendReply::json(R"([
        {"id":"c1","service":"github.com","username":"dev@example.com","notes":"Personal token"},
        {"id":"c2","service":"console.aws.amazon.com","username":"ops-bot"}])"));
    RightPanelModuleRegistry::clear();
    RightPanelModuleRegistry::registerModule(AppRoute::Kind::vault,
        [](const RightPanelModuleInputs& inputs, QWidget* parent) -> RightPanelModule* {
            return new VaultPanelModule(inputs, parent);
        });

    auto controller = liveModuleController();
    RightPanelModulesView panel;
    panel.resize(380, 720);
    panel.show();
    panel.setInputs(vaultInputs(controller.get()));
    auto* module = qobject_cast<VaultPanelModule*>(panel.module());
    ASSERT_TRUE(module);
    QPointer<VaultManagerView> page = module->managerView();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->controller(), controller.get());
    // Showing the page loads the vault.
    QTRY_COMPARE(controller->credentials().size(), 2);
    QTRY_VERIFY(!controller->isLoading());
    EXPECT_FALSE(VorixTest::saveScreenshot(&panel, "vault-panel-module").isEmpty());

    // A new snapshot keeps the page and what the user typed.
    page->setSearchText(QStringLiteral("aws"));
    panel.setInputs(vaultInputs(controller.get()));
    EXPECT_EQ(panel.module(), module);
    EXPECT_EQ(module->managerView(), page);
    EXPECT_EQ(page->searchText(), "aws");

    // Another shell's controller gets a page of its own; without one the panel shows the plain
    // extra module again.
    auto other = liveModuleController();
    module->setInputs(vaultInputs(other.get()));
    QTRY_VERIFY(!page);
    ASSERT_TRUE(module->managerView());
    EXPECT_EQ(module->managerView()->controller(), other.get());
    panel.setInputs(vaultInputs(nullptr));
    EXPECT_TRUE(qobject_cast<ExtraModule*>(panel.module()));
    RightPanelModuleRegistry::clear();
}
