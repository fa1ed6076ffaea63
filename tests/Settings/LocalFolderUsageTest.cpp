// Measuring the state folder with its hidden files, off the GUI thread, and emptying the caches
// without following links out of them.
#include "Core/Settings/LocalFolderUsage.h"

#include "support/AwaitResult.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace VorixTest;

// Builds small folder trees under a temporary root and checks what LocalFolderUsage measures,
// empties and refuses to empty. Links planted in the measured and emptied trees lead to files
// elsewhere, so a walk that followed them would show up as a wrong size or a lost file. Calls that
// run asynchronously are waited for with awaitResult, so the disk can be inspected right after
// them. The later tests ask which folder may be cleared at all, by the path check and by clearing
// for real.
TEST(LocalFolderUsageTest, HiddenEntriesCountOnlyWhenAskedAndLinksAreNotFollowed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(writeFilled(root.filePath("state/a.json"), 100));
    ASSERT_TRUE(writeFilled(root.filePath("state/.hidden.json"), 20));
    ASSERT_TRUE(writeFilled(root.filePath("state/.pending/inside.json"), 3));
    ASSERT_TRUE(writeFilled(root.filePath("elsewhere/big.bin"), 100000));
    // The target holds 100000 bytes, far more than the rest together, so following the link could
    // not go unnoticed in the sums below.
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("state/link")));
    // A folder entry has a size of its own that depends on the file system, so it is read here
    // instead of being written down as a number.
    const quint64 hiddenFolder = QFileInfo(root.filePath("state/.pending")).size();

    EXPECT_EQ(LocalFolderUsage::folderSize(root.filePath("state"), false), 100u);
    // The three files give 100 + 20 + 3 = 123 bytes, and the hidden folder's own entry is added to
    // that. Without hidden entries only the 100 bytes of a.json remain, because everything below
    // .pending drops out along with it.
    EXPECT_EQ(LocalFolderUsage::folderSize(root.filePath("state"), true), 123u + hiddenFolder);
    const auto measured = awaitResult(LocalFolderUsage::measure(root.filePath("state"), true));
    ASSERT_TRUE(measured.value);
    EXPECT_EQ(*measured.value, 123u + hiddenFolder);
    // A missing folder measures as 0 bytes and still yields a value, so it is not reported as a
    // failure.
    EXPECT_EQ(*awaitResult(LocalFolderUsage::measure(root.filePath("missing"), true)).value, 0u);
}

TEST(LocalFolderUsageTest, ClearingEmptiesTheFolderButLeavesLinkedFoldersAlone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(writeFilled(root.filePath("cache/images/one.png"), 10));
    ASSERT_TRUE(writeFilled(root.filePath("cache/.index"), 10));
    ASSERT_TRUE(writeFilled(root.filePath("keep/precious.txt"), 10));
    // Clearing has to remove this link itself, since the folder must end up empty, without
    // deleting anything through it.
    ASSERT_TRUE(QFile::link(root.filePath("keep"), root.filePath("cache/linked")));

    const auto cleared = awaitResult(LocalFolderUsage::clearContents(root.filePath("cache")));
    ASSERT_TRUE(cleared.value);
    EXPECT_TRUE(*cleared.value);
    EXPECT_TRUE(QDir(root.filePath("cache")).exists());
    // Hidden is needed in the filter or a leftover .index would not be listed, and System makes Qt
    // list broken links too.
    EXPECT_TRUE(
        QDir(root.filePath("cache"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .isEmpty());
    EXPECT_TRUE(QFile::exists(root.filePath("keep/precious.txt")));
}

// Which folder "Clear caches" may empty. The layout below the temporary root:
//   user-cache/                the user's cache folder
//   user-cache/app/            the application's own cache folder
//   user-cache/linked-app  ->  ../documents (a link to a folder outside)
//   user-cache/via-link    ->  app (a link to a folder inside)
//   user-cache/file            a plain file
//   documents/                 the user's own files
TEST(LocalFolderUsageTest, OnlyTheApplicationsOwnCacheFolderInsideTheUserCacheFolderIsCleared)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString caches = root.filePath("user-cache");
    ASSERT_TRUE(writeFilled(caches + "/app/images/one.png", 10));
    ASSERT_TRUE(writeFilled(caches + "/file", 10));
    ASSERT_TRUE(writeFilled(root.filePath("documents/precious.txt"), 10));
    ASSERT_TRUE(QFile::link(root.filePath("documents"), caches + "/linked-app"));
    // Unlike linked-app, this link stays inside the cache folder. It shows that a link is refused
    // for being a link, not only for where it leads.
    ASSERT_TRUE(QFile::link(caches + "/app", caches + "/via-link"));

    struct Case
    {
        const char* name;
        QString folder;
        QString userCaches;
        bool allowed;
    };
    // Each row changes one thing about the folder or the user's cache folder. Paths are judged by
    // where they lead, not by their text: "/app/../../documents" starts below the cache folder,
    // but the two steps up reach the temporary root, so it ends in documents. "/./app/" on the
    // other hand is still the plain app folder.
    const QList<Case> cases {
        { "the application's own folder", caches + "/app", caches, true },
        { "written with a trailing slash and a dot", caches + "/./app/", caches, true },
        { "a folder not created yet", caches + "/not-yet", caches, true },
        { "a deeper folder of its own", caches + "/app/images", caches, true },
        { "an identifier that climbs out", caches + "/../documents", caches, false },
        { "an identifier that climbs out and back", caches + "/app/../../documents", caches,
            false },
        { "the user's cache folder itself", caches, caches, false },
        { "the user's cache folder with a dot", caches + "/.", caches, false },
        { "a link to a folder outside", caches + "/linked-app", caches, false },
        { "a link to a folder inside", caches + "/via-link", caches, false },
        { "a folder below a link", caches + "/linked-app/sub", caches, false },
        { "a file, not a folder", caches + "/file", caches, false },
        { "a relative folder", QStringLiteral("user-cache/app"), caches, false },
        { "an empty folder", QString(), caches, false },
        { "no user cache folder", caches + "/app", QString(), false },
        { "a user cache folder that does not exist", root.filePath("none/app"),
            root.filePath("none"), false },
        { "the root folder", QStringLiteral("/"), caches, false },
        { "the home folder", QDir::homePath(), caches, false },
    };
    for (const Case& c : cases) {
        // Only whether a folder comes back is compared here, and the row's name is printed to tell
        // which case failed.
        EXPECT_EQ(
            LocalFolderUsage::clearableCacheFolder(c.folder, c.userCaches).has_value(), c.allowed)
            << c.name;
    }

    // Refused folders keep their content; an allowed one is emptied and stays.
    using LocalFolderUsage::CacheClearing;
    const auto refused
        = awaitResult(LocalFolderUsage::clearCacheFolder(caches + "/linked-app", caches));
    ASSERT_TRUE(refused.value);
    EXPECT_EQ(*refused.value, CacheClearing::refused);
    // This path starts with the cache folder's own text yet names its sibling, so comparing
    // prefixes alone would let it through.
    const auto outside
        = awaitResult(LocalFolderUsage::clearCacheFolder(caches + "/../documents", caches));
    EXPECT_EQ(*outside.value, CacheClearing::refused);
    EXPECT_TRUE(QFile::exists(root.filePath("documents/precious.txt")));
    const auto cleared = awaitResult(LocalFolderUsage::clearCacheFolder(caches + "/app", caches));
    EXPECT_EQ(*cleared.value, CacheClearing::cleared);
    EXPECT_FALSE(QFile::exists(caches + "/app/images"));
    EXPECT_TRUE(QDir(caches + "/app").exists());
    // A neighbour of the cleared folder, which must survive because clearing stops at app.
    EXPECT_TRUE(QFile::exists(caches + "/file"));
}

TEST(LocalFolderUsageTest, AUserCacheFolderReachedThroughALinkIsJudgedByItsTarget)
{
    // Many systems keep ~/.cache on another disk behind a link: the folder inside it still
    // counts as the application's own.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(writeFilled(root.filePath("real-cache/app/one.png"), 10));
    ASSERT_TRUE(QFile::link(root.filePath("real-cache"), root.filePath("user-cache")));
    // The path returned is the resolved one, below real-cache, not the one passed in. The expected
    // side is resolved as well, because the temporary root may itself lie behind a link.
    EXPECT_EQ(LocalFolderUsage::clearableCacheFolder(
                  root.filePath("user-cache/app"), root.filePath("user-cache")),
        QFileInfo(root.filePath("real-cache/app")).canonicalFilePath());
}
