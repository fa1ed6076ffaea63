// A failure's explanation follows a live language switch: every view that shows a controller's
// error reads it, after the switch, in the language chosen then, and no sentence of the language
// the failure happened in is left on screen.
//
// The invariant behind it: a controller keeps what failed, not a sentence; the sentence is made
// when a view shows it, and each view shows it again on a language change.
#include "App/LanguageChangeRelay.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Vault/VaultManagementController.h"
#include "Shell/ShellViewModel.h"
#include "VorixUI/MCP/MCPServerEditSheet.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QApplication>
#include <QCoroTask>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace {

using VorixL10n::Key;
using VorixTest::BackendReply;
using VorixTest::RecordedRequest;
using VorixTest::shownLabelTexts;
using VorixTest::SignedInTestShell;

// The text of a 5xx in `locale`, alone or after the failed action's words.
QString serverFailure(VorixLocale locale, std::optional<Key> action = std::nullopt)
{
    const QString reason = VorixL10n::text(Key::errorServer, locale);
    return action ? VorixL10n::text(*action, locale, { { u"reason", reason } }) : reason;
}

// One view that shows a controller's error: how it is opened, how the failure is made at the test
// backend, and the action whose words come before the reason, if any.
struct FailureView
{
    const char* name;
    std::function<void()> open;
    std::function<void(const ShellControllers&)> fail;
    std::optional<Key> action;
};

class ErrorLanguageSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }

    LanguageChangeRelay relay;
};

TEST_F(ErrorLanguageSwitchTest, EveryShownFailureReadsInTheLanguageChosenAfterIt)
{
    SignedInTestShell shell({ .width = 1600, .panelsFromBackend = true });
    std::unique_ptr<ToolProvidersPane> providers;
    // Every read and every write the panels make is answered 500.
    const auto refused = [](const RecordedRequest&) {
        return BackendReply::json(R"({"detail":"Unavailable"})", 500);
    };
    for (const QByteArray method : { "GET", "POST", "PUT", "PATCH", "DELETE" })
        shell.backend.routePrefix(method, "/", refused);

    const FailureView views[] = {
        // The right panel's failed first load stands in place of its modules.
        { "right-panel-load", [&] { shell.navigate(AppRoute::dashboard()); },
            [](const ShellControllers& c) { QCoro::waitFor(c.rightPanel->refresh(false)); },
            std::nullopt },
        // An action of the right panel that the service refused.
        { "right-panel-action", [&] { shell.navigate(AppRoute::dashboard()); },
            [](const ShellControllers& c) { QCoro::waitFor(c.rightPanel->unlockSpendingCap()); },
            Key::rightPanelFailedUnlock },
        // The right panel stands its failed load in place of the toolkit: the pane on its own.
        { "tool-providers",
            [&] {
                providers
                    = std::make_unique<ToolProvidersPane>(shell.shell->controllers().toolProviders);
                providers->resize(480, 640);
                providers->show();
            },
            [](const ShellControllers& c) { QCoro::waitFor(c.toolProviders->refresh()); },
            std::nullopt },
        { "vault", [&] { shell.navigate(AppRoute::vault()); },
            [](const ShellControllers& c) { QCoro::waitFor(c.vault->refresh()); }, std::nullopt },
    };
    // The chat pane is on screen beside every place.
    const auto chat = [&] { shell.navigate(AppRoute::dashboard()); };
    const auto firstSession = [](const ShellControllers& c) {
        return c.chat->sessionListStore()->sessions().first().id;
    };
    // The chat's own routes answer before the general ones: these are refused one by one.
    const QByteArray sessions = "/api/agent/sessions";
    shell.backend.route("GET", sessions, refused);
    shell.backend.routePrefix("PATCH", sessions + "/", refused);
    shell.backend.route("POST", "/api/agent/message-stream", refused);
    shell.backend.route("POST", "/api/agent/message", refused);
    const FailureView chatViews[] = {
        // The transcript's error: a failed load, a refused change of a session, a failed send.
        { "chat-load", chat,
            [](const ShellControllers& c) { QCoro::waitFor(c.chat->reloadSessionList(false)); },
            std::nullopt },
        { "chat-rename", chat,
            [&](const ShellControllers& c) {
                QCoro::waitFor(c.chat->renameSession(firstSession(c), QStringLiteral("Renamed")));
            },
            Key::chatFailedRename },
        { "chat-send", chat,
            [&](const ShellControllers& c) {
                QCoro::waitFor(c.chat->send(QStringLiteral("hello"), {}, firstSession(c)));
            },
            std::nullopt },
    };
    const auto& locales = VorixL10n::allLocales();
    int next = 0;
    std::vector<const FailureView*> all;
    for (const FailureView& view : views)
        all.push_back(&view);
    for (const FailureView& view : chatViews)
        all.push_back(&view);
    for (const FailureView* shownView : all) {
        const FailureView& view = *shownView;
        // Each view switches to another of the six other languages.
        const VorixLocale target = locales[1 + next++ % (locales.size() - 1)];
        SCOPED_TRACE(view.name);
        LocaleSetting::instance().setLocale(VorixLocale::enUS);
        view.open();
        view.fail(shell.shell->controllers());
        shell.settle();
        // A failure may be shown after the call that made it returned (a send's failure comes
        // with the end of its stream).
        const QString english = serverFailure(VorixLocale::enUS, view.action);
        // A chat failure is over once a later load of the session is answered (the live events'
        // reconnect loads it): then it is no longer shown, in any language.
        const auto over = [&] {
            return std::string_view(view.name).starts_with("chat")
                && !shell.shell->controllers().chat->activeTranscript()->lastError();
        };
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shownLabelTexts().contains(english) || over(); }, 60000))
            << english.toStdString() << "\nshown:\n"
            << shownLabelTexts().join(u'\n').toStdString();
        if (!shownLabelTexts().contains(english)) {
            // Over before it could be read (a busy machine): nothing is left to switch.
            providers.reset();
            continue;
        }

        LocaleSetting::instance().setLocale(target);
        shell.settle();
        const QString expected = serverFailure(target, view.action);
        ASSERT_NE(expected, english);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return shownLabelTexts().contains(expected) || over(); }, 60000))
            << expected.toStdString() << "\nshown:\n"
            << shownLabelTexts().join(u'\n').toStdString();
        const QStringList shown = shownLabelTexts();
        const QString oldReason = serverFailure(VorixLocale::enUS);
        for (const QString& text : shown)
            EXPECT_FALSE(text.contains(oldReason)) << text.toStdString();
        VorixTest::saveScreenshot(shell.shell, QStringLiteral("error-language-") + view.name);
        providers.reset();
    }
}

} // namespace
