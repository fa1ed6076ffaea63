/*
 * Saves pictures of widgets under the build folder and hands out temporary folders that outlive
 * the call.
 */
#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

namespace VorixTest {

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString folder = QStringLiteral(VORIX_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    widget->ensurePolished();
    // A hidden widget may have no laid-out size yet; a visible one is drawn as large as it is
    // shown.
    if (!widget->isVisible())
        widget->adjustSize();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    return widget->grab().save(path) ? path : QString();
}

QString temporaryFolder()
{
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    return folders.back()->path();
}

} // namespace VorixTest
