/*
 * Checks where the mirror puts its credentials file and how it writes, replaces and deletes it.
 * The tests build a mirror from an application name and a base folder, or directly from a state
 * folder. Those that touch the disk then call write() or remove() and look at the result through
 * the paths the mirror itself reports, comparing content and permission bits. The location test
 * compares path strings and creates no file.
 */
#include "Core/Auth/AgentCredentialMirror.h"

#include "support/Screenshot.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using VorixTest::contentOf;
using VorixTest::modeOf;

TEST(AgentCredentialMirror, LocationFollowsApplicationName)
{
    const AgentCredentialMirror named(QStringLiteral("Vorix Beta"), QStringLiteral("/base"));
    EXPECT_EQ(named.stateDirectoryURL(), QStringLiteral("/base/Vorix Beta/state"));
    EXPECT_EQ(named.credentialsURL(), QStringLiteral("/base/Vorix Beta/state/credentials.json"));
    // An empty application name must not leave a gap in the path; the folder name falls back to
    // Vorix.
    const AgentCredentialMirror unnamed(QString(), QStringLiteral("/base"));
    EXPECT_EQ(unnamed.stateDirectoryURL(), QStringLiteral("/base/Vorix/state"));
    EXPECT_TRUE(AgentCredentialMirror().credentialsURL().endsWith(
        QStringLiteral("/state/credentials.json")));
}

TEST(AgentCredentialMirror, WritesTrimmedTokenOwnerOnly)
{
    const QString base = VorixTest::temporaryFolder();
    const AgentCredentialMirror mirror(QStringLiteral("Vorix"), base + QStringLiteral("/deep/er"));
    // The folders under base do not exist yet, so write() has to create them. The two leading
    // spaces and the newline must be gone from the stored token, and its slash stays unescaped in
    // the JSON.
    mirror.write(QStringLiteral("  abc.def/ghi\n"));
    EXPECT_EQ(contentOf(mirror.credentialsURL()), QByteArray(R"({"token":"abc.def/ghi"})"));
    EXPECT_EQ(modeOf(mirror.credentialsURL()), mode_t(0600));
    EXPECT_EQ(modeOf(mirror.stateDirectoryURL()), mode_t(0700));
    // Nothing but the file itself is left in the folder (no temporary).
    EXPECT_EQ(QDir(mirror.stateDirectoryURL()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("credentials.json") });
}

TEST(AgentCredentialMirror, ReplacesAWiderFileWithAnOwnerOnlyOne)
{
    const AgentCredentialMirror mirror = AgentCredentialMirror::atStateFolder(
        VorixTest::temporaryFolder() + QStringLiteral("/state"));
    QDir().mkpath(mirror.stateDirectoryURL());
    {
        // The inner scope closes the old file before its mode is changed and before write()
        // replaces it.
        QFile old(mirror.credentialsURL());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("{\"token\":\"old\"}");
    }
    ::chmod(QFile::encodeName(mirror.credentialsURL()).constData(), 0644);
    mirror.write(QStringLiteral("new"));
    EXPECT_EQ(contentOf(mirror.credentialsURL()), QByteArray(R"({"token":"new"})"));
    // The old file was readable by group and others (0644); the replacement must not inherit that
    // mode.
    EXPECT_EQ(modeOf(mirror.credentialsURL()), mode_t(0600));
}

TEST(AgentCredentialMirror, EmptyTokenAndRemoveDeleteTheFile)
{
    const AgentCredentialMirror mirror = AgentCredentialMirror::atStateFolder(
        VorixTest::temporaryFolder() + QStringLiteral("/state"));
    // A token that is blank after trimming counts as no token: here nothing may be created, and
    // further down the same input deletes an existing file.
    mirror.write(QStringLiteral(" \n"));
    EXPECT_FALSE(QFile::exists(mirror.credentialsURL()));
    mirror.write(QStringLiteral("abc"));
    ASSERT_TRUE(QFile::exists(mirror.credentialsURL()));
    mirror.write(QStringLiteral("\t"));
    EXPECT_FALSE(QFile::exists(mirror.credentialsURL()));
    mirror.write(QStringLiteral("abc"));
    mirror.remove();
    // The second call finds no file and must pass quietly.
    mirror.remove();
    EXPECT_FALSE(QFile::exists(mirror.credentialsURL()));
}
