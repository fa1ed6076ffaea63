/*
 * Writes small .desktop files into two data folders, loads them as one set of entries and checks
 * how a window's class and instance names lead to an entry id, and an id to a display name. The
 * files must exist before fromDataDirectories is called.
 */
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
    // Creates the parent folders first, because QFile does not make missing directories when it
    // opens a file.
    auto write = [](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    };
    // The action group has a Name of its own, which must not replace "Vault Keeper".
    write(home + QStringLiteral("/applications/org.vault.Keeper.desktop"),
        "[Desktop Entry]\nName=Vault Keeper\nStartupWMClass=KeeperMain\n[Desktop Action "
        "new]\nName=New\n");
    // Same id as the file under home. Home is listed first below, so its entry wins and "Shadowed"
    // must not appear.
    write(system + QStringLiteral("/applications/org.vault.Keeper.desktop"),
        "[Desktop Entry]\nName=Shadowed\n");
    write(system + QStringLiteral("/applications/firefox-esr.desktop"),
        "[Desktop Entry]\nName=Firefox ESR\n");
    // A subfolder becomes part of the id, joined by a dash: kde/org.kde.tool.desktop gives
    // "kde-org.kde.tool".
    write(system + QStringLiteral("/applications/kde/org.kde.tool.desktop"),
        "[Desktop Entry]\nName=KDE Tool\n");
    write(system + QStringLiteral("/applications/org.keepassxc.KeePassXC.desktop"),
        "[Desktop Entry]\nName=KeePassXC\nStartupWMClass=keepassxc\n");

    const DesktopEntries entries = DesktopEntries::fromDataDirectories({ home, system });
    EXPECT_EQ(
        entries.idForWindowClass(QStringLiteral("KeeperMain")), QStringLiteral("org.vault.Keeper"));
    EXPECT_EQ(
        entries.idForWindowClass(QStringLiteral("Firefox-esr")), QStringLiteral("firefox-esr"));
    EXPECT_EQ(entries.idForWindowClass(QStringLiteral("kde-org.kde.tool")),
        QStringLiteral("kde-org.kde.tool"));
    EXPECT_FALSE(entries.idForWindowClass(QStringLiteral("Unknown")));

    // Both halves of WM_CLASS, the class before the instance, ignoring case.
    struct Case
    {
        const char* className;
        const char* instanceName;
        const char* id;
    };
    const Case cases[] = {
        { "KeePassXC", "keepassxc", "org.keepassxc.KeePassXC" },
        { "Unrelated", "KEEPASSXC", "org.keepassxc.KeePassXC" },
        { "keepermain", "", "org.vault.Keeper" },
        { "Tool", "org.vault.keeper", "org.vault.Keeper" },
        { "Firefox-esr", "Navigator", "firefox-esr" },
        { "Nothing", "Known", nullptr },
    };
    // A null id in the table means that neither name may match. In the "Unrelated" row the class
    // fails and the instance "KEEPASSXC" finds the entry.
    for (const Case& c : cases) {
        const auto id = entries.idForWindowClass(
            QString::fromLatin1(c.className), QString::fromLatin1(c.instanceName));
        if (c.id)
            EXPECT_EQ(id, QString::fromLatin1(c.id)) << c.className;
        else
            EXPECT_FALSE(id) << c.className;
    }
    EXPECT_FALSE(entries.idForWindowClass(QString()));
    EXPECT_EQ(
        entries.nameForId(QStringLiteral("org.vault.Keeper")), QStringLiteral("Vault Keeper"));
    EXPECT_FALSE(entries.nameForId(QStringLiteral("missing")));
}
