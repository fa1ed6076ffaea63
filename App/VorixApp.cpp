#include "VorixApp.h"

#include "MainWindow.h"

#include "Support/BundleInfo.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QApplication>
#include <QStyleFactory>

VorixApp::VorixApp()
    : m_window(std::make_unique<MainWindow>())
{
    m_window->setWindowTitle(Vorix::BundleInfo::main().effectiveDisplayName());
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
