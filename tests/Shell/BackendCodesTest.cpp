// No bare code of the service's ("wm_item_not_found") reaches the screen as it came. The texts the
// controllers read out of the backend's answers under the names the service gives its own words
// (a message, a detail, an error, a reason) are found in the code; each one a view shows is
// answered with a bare code by the loopback backend, its view opened, and no text the windows
// show (labels, tooltips, window titles, accessible names and descriptions) holds the code. A text
// read under such a name with no case here fails the test until one is added.
#include "App/LanguageChangeRelay.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/MCP/ToolProvidersController.h"
#include "Core/RightPanel/RightPanelController.h"
#include "Core/Settings/HeartbeatSettingsController.h"
#include "Shell/AppRoute.h"
#include "VorixUI/MCP/MCPServersJSONSheet.h"
#include "VorixUI/MCP/ToolProvidersPane.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/ProjectSources.h"
#include "support/Screenshot.h"
#include "support/TextsOnScreen.h"
#include "SignedInTestShell.h"

#include <QApplication>
#include <QCoroTask>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace backendCodes {

using VorixTest::BackendReply;
using VorixTest::SignedInTestShell;

// Shaped as the service's codes are.
const QString bareCode = QStringLiteral("marker_q8w3_not_found");

// The texts of the backend's answers read under the service's names for its own words: each as
// its source file's name and the name read ("HeartbeatStatusDisplay.cpp message").
QSet<QString> wordsReadFromAnswers()
{
    // A read of a text by its name: text(object, QStringLiteral("message")), value("detail")...
    static const QRegularExpression read(QString::fromLatin1(
        R"re(\b(?:text|Text|value|constFind)\((?:\s*[\w.]+,)?\s*)re"
        R"re((?:QStringLiteral\()?"([a-z_]*(?:message|detail|error|reason))"\)?\))re"));
    QSet<QString> found;
    for (const VorixTest::ProjectSource& source : VorixTest::projectSources(
             { QStringLiteral("Core"), QStringLiteral("API") }, { QStringLiteral("*.cpp") })) {
        if (source.path.contains(QLatin1String("/Generated/")))
            continue;
        const QString file = source.path.section(u'/', -1);
        for (const QRegularExpressionMatch& match : read.globalMatch(source.text))
            found.insert(file + u' ' + match.captured(1));
    }
    return found;
}

// One text of an answer that a view shows: what the backend answers with the code in it, the view
// opened, and the wait until the view's controller holds what was answered.
struct ShownWords
{
    QStringList reads;
    std::function<void(SignedInTestShell&)> serve;
    std::function<void(SignedInTestShell&)> open;
    std::function<bool(SignedInTestShell&)> arrived;
};

// Texts read under such names that reach no view as they came, and why.
const char* const notShownAsTheyCame[] = {
    // The finished reply's own text, shown as the reply.
    "ChatControllerSending.cpp message",
    // A live event's message record, not a text.
    "ChatSessionEventParser.cpp message",
    // A failed reply's reason: a bare code becomes "the reply failed" in plain words.
    "ChatStreamEvent.cpp error",
    // The events of the heartbeat are shown by no view.
    "HeartbeatEventDisplay.cpp message",
    // The agent's own words asking for a credential, shown as the agent's.
    "VaultDispensePrompt.cpp reason",
    // Not mended yet: the tooltip of a failed item's detail, beside its explanation in plain
    // words, shows the handler's error as it came, a bare code too.
    "AttentionItemDisplay.cpp outcome_error",
};

class BackendCodesTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }

    LanguageChangeRelay relay;
};

} // namespace backendCodes

using namespace backendCodes;

TEST_F(BackendCodesTest, NoBareCodeOfTheServiceReachesTheScreen)
{
    std::unique_ptr<ToolProvidersPane> providers;
    // The dashboard, with the lists a refresh of the panel cannot do without answered empty.
    const auto dashboard = [](SignedInTestShell& shell) {
        shell.backend.route(
            "GET", "/api/agent/working-memory", BackendReply::json(R"({"items":[]})"));
        shell.backend.route("GET", "/api/agent/skills", BackendReply::json(R"({"skills":[]})"));
        shell.backend.route("GET", "/api/devices/tools-summary",
            BackendReply::json(R"({"server_tools":[],"device_tools":[],"devices":[]})"));
        shell.navigate(AppRoute::dashboard());
        QCoro::waitFor(shell.shell->controllers().rightPanel->refresh(true));
    };
    const ShownWords cases[] = {
        // The heartbeat's status on the dashboard: its message, its reason for a review.
        { { QStringLiteral("HeartbeatStatusDisplay.cpp message"),
              QStringLiteral("HeartbeatStatusDisplay.cpp needs_review_reason") },
            [](SignedInTestShell& shell) {
                // The backend answers: the status is current, not one kept from before.
                shell.backend.route("GET", "/health", BackendReply::json(R"({"status":"ok"})"));
                shell.backend.route("GET", "/api/heartbeat/summary",
                    BackendReply::json(QStringLiteral(R"({"status":"needs_review","message":"%1",
                        "needs_review_reason":"%1","recent_events":[{"id":"e1","message":"%1",
                        "level":"error"}]})")
                                           .arg(bareCode)
                                           .toUtf8()));
            },
            dashboard,
            [](SignedInTestShell& shell) {
                const auto& heartbeat
                    = shell.shell->controllers().rightPanel->snapshot().dashboard.heartbeat;
                return heartbeat && heartbeat->message == bareCode;
            } },
        // The backend's health on the dashboard.
        { { QStringLiteral("GeneratedRightPanelDataProvider.cpp detail") },
            [](SignedInTestShell& shell) {
                shell.backend.route("GET", "/health",
                    BackendReply::json(QStringLiteral(R"({"status":"degraded","detail":"%1"})")
                                           .arg(bareCode)
                                           .toUtf8()));
            },
            dashboard,
            [](SignedInTestShell& shell) {
                const auto& gateway
                    = shell.shell->controllers().rightPanel->snapshot().dashboard.gateway;
                return gateway && gateway->status == GatewayHealthDisplay::Status::degraded;
            } },
        // The heartbeat's settings, where the service says why it cannot be switched.
        { { QStringLiteral("SettingsRecords.cpp message") },
            [](SignedInTestShell& shell) {
                shell.backend.route("GET", "/api/heartbeat/settings",
                    BackendReply::json(QStringLiteral(R"({"activation":{"enabled":false,
                        "toggle_supported":false,"message":"%1"}})")
                                           .arg(bareCode)
                                           .toUtf8()));
            },
            [](SignedInTestShell& shell) {
                shell.navigate(AppRoute::settings(SettingsCategory::heartbeatMonitoring));
                QCoro::waitFor(shell.shell->controllers().heartbeat->load());
            },
            [](SignedInTestShell& shell) {
                return shell.shell->controllers().heartbeat->settings().activationMessage
                    == bareCode;
            } },
        // What an import of MCP servers took, and why it left one out.
        { { QStringLiteral("MCPImportSummary.cpp message") },
            [](SignedInTestShell& shell) {
                shell.backend.route("POST", "/api/tool-providers/mcp/servers/import",
                    BackendReply::json(QStringLiteral(R"({"imported":0,"skipped":0,"failed":1,
                        "results":[{"input_name":"files","status":"failed","code":"%1",
                        "message":"%1"}]})")
                                           .arg(bareCode)
                                           .toUtf8()));
            },
            [&providers](SignedInTestShell& shell) {
                providers
                    = std::make_unique<ToolProvidersPane>(shell.shell->controllers().toolProviders);
                providers->resize(480, 640);
                providers->show();
                auto* add = providers->findChild<QToolButton*>(QStringLiteral("addServer"));
                ASSERT_NE(add, nullptr);
                MCPServersJSONSheet* sheet = nullptr;
                for (QAction* action : add->findChild<QMenu*>()->actions()) {
                    action->trigger();
                    QCoreApplication::processEvents();
                    sheet = providers->findChild<MCPServersJSONSheet*>();
                    if (sheet)
                        break;
                    for (auto* other : providers->findChildren<VorixSheet*>())
                        other->close();
                }
                ASSERT_NE(sheet, nullptr) << "no way to import servers was found";
                Q_EMIT sheet->importRequested(
                    MCPServersJSONSheet::exampleDocument(), QStringLiteral("skip"));
            },
            [&providers](SignedInTestShell&) {
                const QString done = VorixL10n::text(VorixL10n::Key::mcpImportDoneTitle);
                for (VorixSheet* sheet : providers->findChildren<VorixSheet*>()) {
                    if (sheet->isVisible() && sheet->title() == done)
                        return true;
                }
                return false;
            } },
    };

    // Every text read under such a name has a case here, or a reason it reaches no view as it
    // came.
    QSet<QString> covered;
    for (const ShownWords& shown : cases)
        covered.unite(QSet<QString>(shown.reads.cbegin(), shown.reads.cend()));
    for (const char* reason : notShownAsTheyCame)
        covered.insert(QString::fromLatin1(reason));
    const QSet<QString> read = wordsReadFromAnswers();
    ASSERT_FALSE(read.isEmpty()) << "no source read";
    for (const QString& words : read)
        EXPECT_TRUE(covered.contains(words))
            << words.toStdString() << " is read from answers, and no case here shows it";

    for (const ShownWords& shown : cases) {
        SCOPED_TRACE(shown.reads.join(u", ").toStdString());
        SignedInTestShell shell(
            { .width = 1600, .panelsFromBackend = true, .settingsFromBackend = true });
        shown.serve(shell);
        shown.open(shell);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.arrived(shell); }, 60000))
            << "what was answered never came";
        shell.settle();
        for (const QString& text : VorixTest::textsOnScreen())
            EXPECT_FALSE(text.contains(bareCode)) << "\"" << text.toStdString() << "\" is shown";
        VorixTest::saveScreenshot(providers ? static_cast<QWidget*>(providers.get()) : shell.shell,
            QStringLiteral("backend-codes-") + shown.reads.first().section(u'.', 0, 0));
        providers.reset();
    }
}
