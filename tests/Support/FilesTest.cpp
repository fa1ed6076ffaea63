/*
 * Checks, on real files in temporary folders, how small files and folders are written, protected
 * and read back. The atomic writer is tested first and then also supplies the input for the bundle
 * reader. Tests about permissions set the process-wide umask to 0 around the call and put it back
 * before checking, so the modes they see come from the code under test. Failure cases look both at
 * what is reported and at what remains on disk or is returned instead.
 */
#include "Support/AtomicFileWriter.h"
#include "Support/BundleInfo.h"
#include "Support/StateFolder.h"
#include "Support/UserDefaults.h"
#include "Support/VorixError.h"

#include "support/Screenshot.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Vorix;

using VorixTest::modeOf;

TEST(AtomicFileWriter, CreatesOwnerOnlyFileEvenWithPermissiveUmask)
{
    // A umask of 0 removes no permission bits. Under a strict one such as 077, a file asked for
    // with 0666 would also end up 0600, and the check would pass without the writer doing
    // anything.
    const mode_t previous = ::umask(0);
    const QString path = VorixTest::temporaryFolder() + QStringLiteral("/credentials.json");
    AtomicFileWriter::write(path, "{\"token\":\"secret\"}");
    ::umask(previous);
    EXPECT_EQ(modeOf(path), mode_t(0600));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "{\"token\":\"secret\"}");
}

TEST(AtomicFileWriter, ReplacesWholeAndLeavesNoTemporary)
{
    const QString folder = VorixTest::temporaryFolder();
    const QString path = folder + QStringLiteral("/allow.json");
    // The long content goes first on purpose: writing 5 bytes over 10000 in place without
    // truncating would leave 9995 old ones behind the new text.
    AtomicFileWriter::write(path, QByteArray(10000, 'a'));
    AtomicFileWriter::write(path, "short");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "short");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("allow.json") });
}

// Two writes fail at different points: the first has no parent folder, which the writer does not
// create, and the second cannot take the place of an existing folder.
TEST(AtomicFileWriter, FailureKeepsPreviousFile)
{
    const QString folder = VorixTest::temporaryFolder();
    const QString path = folder + QStringLiteral("/kept.json");
    AtomicFileWriter::write(path, "old");
    EXPECT_THROW(
        AtomicFileWriter::write(folder + QStringLiteral("/missing/x.json"), "new"), VorixError);
    // A folder in place of the target: the rename fails, the temporary is removed.
    QDir(folder).mkdir(QStringLiteral("dir.json"));
    EXPECT_THROW(AtomicFileWriter::write(folder + QStringLiteral("/dir.json"), "new"), VorixError);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "old");
    // The filter lists files only, so the folder `dir.json` is not expected here; a visible
    // temporary left by either failure would be.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("kept.json") });
}

TEST(StateFolder, IsCreatedOwnerOnly)
{
    const mode_t previous = ::umask(0);
    // Neither `Vorix` nor `state` exists yet, so the call has to create the missing parent as
    // well.
    const QString folder = VorixTest::temporaryFolder() + QStringLiteral("/Vorix/state");
    StateFolder::ensureFolder(folder);
    ::umask(previous);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_TRUE(StateFolder::path().endsWith(QStringLiteral("/Vorix/state")));
}

TEST(StateFolder, AFolderInsideItMakesItOwnerOnlyToo)
{
    // The unsent-message store may be the first to need the state folder.
    const mode_t previous = ::umask(0);
    const QString state = VorixTest::temporaryFolder() + QStringLiteral("/Vorix/state");
    // Only the inner folder is named, yet its parent must come out 0700 too; created with default
    // permissions under this umask, it would be open to everyone.
    StateFolder::ensureFolder(state + QStringLiteral("/pending-sends"));
    ::umask(previous);
    EXPECT_EQ(modeOf(state), mode_t(0700));
    EXPECT_EQ(modeOf(state + QStringLiteral("/pending-sends")), mode_t(0700));
    // Made again, an existing folder is tightened, never loosened.
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0755), 0);
    StateFolder::ensureFolder(state);
    EXPECT_EQ(modeOf(state), mode_t(0700));
    // `/proc/version` is a regular file, so no folder can be made beneath it, whatever rights the
    // test runs with.
    EXPECT_THROW(StateFolder::ensureFolder(QStringLiteral("/proc/version/x")), VorixError);
}

TEST(BundleInfo, ReadsKeysAndFallsBack)
{
    const QString folder = VorixTest::temporaryFolder();
    const QString path = folder + QStringLiteral("/Vorix.bundle.json");
    // None of these four keys gives the bundle name, so the `Vorix` expected below shows that a
    // missing key falls back alone while the others are still read.
    AtomicFileWriter::write(path, R"({"VorixApiBaseUrl":"http://127.0.0.1:9","VorixSlotId":"dev",
        "CFBundleDisplayName":"Vorix Dev","CFBundleShortVersionString":"2.3"})");
    QString error;
    const BundleInfo info = BundleInfo::fromFile(path, &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(info.apiBaseUrl, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(info.slotId, QStringLiteral("dev"));
    EXPECT_EQ(info.displayName, QStringLiteral("Vorix Dev"));
    EXPECT_EQ(info.bundleName, QStringLiteral("Vorix"));
    EXPECT_EQ(info.shortVersionString, QStringLiteral("2.3"));

    // The first text is not JSON at all; the second is valid JSON but an array, not an object with
    // keys. Both must give the complete defaults and a message.
    for (const QByteArray& bad : { QByteArray("not json"), QByteArray("[1]") }) {
        AtomicFileWriter::write(path, bad);
        // Without this, the message from the previous pass would still be there and hide a failure
        // that reported nothing.
        error.clear();
        EXPECT_EQ(BundleInfo::fromFile(path, &error), BundleInfo::defaults());
        EXPECT_FALSE(error.isEmpty());
    }
    error.clear();
    // A missing file is reported like a malformed one, so a caller gets usable defaults either way
    // and learns of the problem only through `error`.
    EXPECT_EQ(BundleInfo::fromFile(folder + QStringLiteral("/none.json"), &error),
        BundleInfo::defaults());
    EXPECT_FALSE(error.isEmpty());
}

TEST(UserDefaults, StoresTypedValuesUnderDottedKeys)
{
    const QString path = VorixTest::temporaryFolder() + QStringLiteral("/defaults.ini");
    {
        // The inner scope ends this store before the next one opens the same path, so the values
        // below have to come from the file. 312.5 has an exact binary form, which allows comparing
        // it with plain equality.
        UserDefaults defaults(path);
        defaults.setValue(QStringLiteral("vorix.ui.locale"), QStringLiteral("ja-JP"));
        defaults.setValue(QStringLiteral("vorix.sidebar.width"), 312.5);
        defaults.setValue(QStringLiteral("vorix.flag"), true);
        defaults.sync();
    }
    UserDefaults reread(path);
    EXPECT_EQ(reread.string(QStringLiteral("vorix.ui.locale")), QStringLiteral("ja-JP"));
    EXPECT_EQ(reread.number(QStringLiteral("vorix.sidebar.width")), 312.5);
    EXPECT_EQ(reread.boolean(QStringLiteral("vorix.flag")), true);
    // A key never set gives an empty optional, not false, so callers can tell "unset" from
    // "switched off".
    EXPECT_FALSE(reread.boolean(QStringLiteral("vorix.absent")).has_value());
    reread.remove(QStringLiteral("vorix.ui.locale"));
    EXPECT_FALSE(reread.contains(QStringLiteral("vorix.ui.locale")));
}
