#include "VorixApp.h"

#include "MainWindow.h"

#include "Support/BundleInfo.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

VorixApp::VorixApp()
    : m_window(std::make_unique<MainWindow>())
{
    m_window->setWindowTitle(Vorix::BundleInfo::main().effectiveDisplayName());
}

VorixApp::~VorixApp() = default;

void VorixApp::show()
{
    m_window->show();
}

void VorixApp::applyAppearance()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x14, 0x14, 0x16));
    palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf4));
    palette.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1f));
    palette.setColor(QPalette::AlternateBase, QColor(0x22, 0x22, 0x26));
    palette.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf4));
    palette.setColor(QPalette::Button, QColor(0x24, 0x24, 0x28));
    palette.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf4));
    palette.setColor(QPalette::Highlight, QColor(0x4f, 0x7c, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0x24, 0x24, 0x28));
    palette.setColor(QPalette::ToolTipText, QColor(0xf2, 0xf2, 0xf4));
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x8a, 0x93));
    QApplication::setPalette(palette);
}
