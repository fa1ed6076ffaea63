#include "VorixApp.h"

#include "Support/BundleInfo.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vorix"));
    QApplication::setApplicationName(QStringLiteral("Vorix"));
    const auto& bundle = Vorix::BundleInfo::main();
    QApplication::setApplicationDisplayName(bundle.effectiveDisplayName());
    QApplication::setApplicationVersion(bundle.shortVersionString);

    VorixApp::applyAppearance();
    VorixApp app;
    app.show();
    return QApplication::exec();
}
