#include "VorixApp.h"

#include "MainWindow.h"
#include "SignedInFrame.h"
#include "GeneratedAuthAPIClient.h"

#include "Core/Auth/AgentCredentialMirror.h"
#include "Core/Auth/AuthController.h"
#include "Core/Auth/KeychainTokenStore.h"
#include "Core/Auth/VorixBaseURL.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/VorixRootView.h"

#include "Support/BundleInfo.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QApplication>
#include <QStyleFactory>

VorixApp::VorixApp()
    : VorixApp(std::make_unique<KeychainTokenStore>())
{
}

VorixApp::VorixApp(std::unique_ptr<TokenStore> tokenStore)
    : m_window(std::make_unique<MainWindow>())
{
    const Vorix::BundleInfo& bundle = Vorix::BundleInfo::main();
    m_window->setWindowTitle(bundle.effectiveDisplayName());
    // One session for the process: the token in the slot's secret-store item, mirrored for the
    // local agent daemon, and the base URL of the signed-in session kept in the user defaults.
    m_auth = new AuthController(&GeneratedAuthAPIClient::make, std::move(tokenStore),
        VorixBaseURL::normalize(bundle.apiBaseUrl), AgentCredentialMirror(),
        &Vorix::UserDefaults::standard(), this);
    m_window->setRootContent(new VorixRootView(
        m_auth, [](AuthController* auth) -> QWidget* { return new SignedInFrame(auth); }));
}

VorixApp::~VorixApp() = default;

void VorixApp::show() { m_window->show(); }

void VorixApp::applyAppearance()
{
    // Qt 6.4 has no colour-scheme switch: the one dark look is the Fusion style with a palette
    // built from the theme's roles, whatever the desktop's appearance.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(VorixTheme::palette());
    VorixFont::installSubstitutions();
    QApplication::setFont(VorixFont::system(13));
}
