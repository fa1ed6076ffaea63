#include "Helpers/PerceptionHelper/DesktopEntries.h"

#include "support/Screenshot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Perception;

TEST(PerceptionDesktopEntries, WindowClassAndIdToEntry)
{
    const QString home = VorixTest::temporaryFolder() + QStringLiteral("/home");
    const QString system = VorixTest::temporaryFolder() + QStringLiteral("/system");
    auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    write(home + QStringLiteral("/applications/org.vault.Keeper.desktop"),
        "[Desktop Entry]\nName=Vault Keeper\nStartupWMClass=KeeperMain\n[Desktop Action "
        "new]\nName=New\n");
    write(system + QStringLiteral("/applications/org.vault.Keeper.desktop"),
        "[Desktop Entry]\nName=Shadowed\n");
    write(system + QStringLiteral("/applications/firefox-esr.desktop"),
        "[Desktop Entry]\nName=Firefox ESR\n");
    write(system + QStringLiteral("/applications/kde/org.kde.tool.desktop"),
        "[Desktop Entry]\nName=KDE Tool\n");

    const DesktopEntries entries = DesktopEntries::fromDataDirectories({ home, system });
    EXPECT_EQ(
        entries.idForWindowClass(QStringLiteral("KeeperMain")), QStringLiteral("org.vault.Keeper"));
    EXPECT_EQ(
        entries.idForWindowClass(QStringLiteral("Firefox-esr")), QStringLiteral("firefox-esr"));
    EXPECT_EQ(entries.idForWindowClass(QStringLiteral("kde-org.kde.tool")),
        QStringLiteral("kde-org.kde.tool"));
    EXPECT_FALSE(entries.idForWindowClass(QStringLiteral("Unknown")));
    EXPECT_FALSE(entries.idForWindowClass(QString()));
    EXPECT_EQ(
        entries.nameForId(QStringLiteral("org.vault.Keeper")), QStringLiteral("Vault Keeper"));
    EXPECT_FALSE(entries.nameForId(QStringLiteral("missing")));
}
