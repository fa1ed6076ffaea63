#include "VorixApp.h"

#include "LanguageChangeRelay.h"
#include "LocalAgentBootstrap.h"
#include "MainWindow.h"
#include "ShellFactory.h"
#include "StartupEnd.h"
#include "GeneratedAuthAPIClient.h"

#include "Core/Auth/AgentCredentialMirror.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/KeychainTokenStore.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Core/LocalAgent/LocalAgentController.h"
#include "Core/Platform/CommandRunner.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Controls/ScriptFontCover.h"
#include "VorixUI/Controls/VorixWheelGuard.h"
#include "VorixUI/Shell/PlaceholderShell.h"
#include "VorixUI/Shell/ShellModules.h"
#include "VorixUI/Shell/VorixRootView.h"

#include "Support/BundleInfo.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixStyle.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QApplication>

VorixApp::VorixApp()
    : VorixApp(std::make_unique<KeychainTokenStore>())
{
}

VorixApp::VorixApp(std::unique_ptr<TokenStore> tokenStore)
{
    const Vorix::BundleInfo& bundle = Vorix::BundleInfo::main();
    // One session for the process: the token in the slot's secret-store item, mirrored for the
    // local agent daemon, and the base URL of the signed-in session kept in the user defaults.
    // Made first, so the stored token is asked for before the window is built.
    m_auth = new AuthController(&GeneratedAuthAPIClient::make, std::move(tokenStore),
        VorixBaseURL::normalize(bundle.apiBaseUrl), AgentCredentialMirror(),
        &Vorix::UserDefaults::standard(), this);
    m_window = std::make_unique<MainWindow>();
    m_window->setWindowTitle(bundle.effectiveDisplayName());
    // The local agent daemon is registered only from the installed application, through the
    // user's service manager.
    m_commandRunner = std::make_unique<ProcessCommandRunner>();
    m_localAgent = new LocalAgentController(
        LocalAgentController::installedLocations(QStringLiteral(VORIX_INSTALL_BINDIR)),
        m_commandRunner.get(), &Vorix::UserDefaults::standard(), this);
    // The token is mirrored for the daemon only once the user has approved the daemon.
    m_auth->setAgentApproved(m_localAgent->isApproved());
    connect(m_localAgent, &LocalAgentController::approvalChanged, m_auth,
        [auth = m_auth, agent = m_localAgent] { auth->setAgentApproved(agent->isApproved()); });
    // A change of language relabels every open window at once.
    new LanguageChangeRelay(this);
    ShellModules::registerAll();
    auto* root = new VorixRootView(m_auth, [this](AuthController* auth) -> QWidget* {
        QWidget* shell = ShellFactory::makeShell(auth);
        if (m_startupEnd)
            m_startupEnd->watchShell(qobject_cast<PlaceholderShell*>(shell));
        return new LocalAgentBootstrap(auth, m_localAgent, shell);
    });
    m_window->setRootContent(root);
    // What start-up used and let go of goes back to the system once the window shows where it led.
    m_startupEnd = new StartupEnd(m_window.get(), root, m_auth, this);
}

VorixApp::~VorixApp() = default;

void VorixApp::show()
{
    // Everything that follows the session is connected by now: a stored session goes to the
    // backend for checking before the first frame is painted, not after it.
    m_auth->startInitialRestore();
    m_window->show();
}

void VorixApp::applyAppearance()
{
    // Qt 6.4 has no colour-scheme switch: the one dark look is the Fusion style with a palette
    // built from the theme's roles, whatever the desktop's appearance, and the theme's own
    // combo boxes and scroll bars.
    QApplication::setStyle(new VorixStyle);
    QApplication::setPalette(VorixTheme::palette());
    VorixFont::installSubstitutions();
    // Which scripts Qt would search every font for, read off this thread before any text comes.
    ScriptFontCover::learn();
    QApplication::setFont(VorixFont::system(13));
    VorixWheelGuard::install();
}
