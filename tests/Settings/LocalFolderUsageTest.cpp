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

TEST(LocalFolderUsageTest, HiddenEntriesCountOnlyWhenAskedAndLinksAreNotFollowed)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(writeFilled(root.filePath("state/a.json"), 100));
    ASSERT_TRUE(writeFilled(root.filePath("state/.hidden.json"), 20));
    ASSERT_TRUE(writeFilled(root.filePath("state/.pending/inside.json"), 3));
    ASSERT_TRUE(writeFilled(root.filePath("elsewhere/big.bin"), 100000));
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("state/link")));
    const quint64 hiddenFolder = QFileInfo(root.filePath("state/.pending")).size();

    EXPECT_EQ(LocalFolderUsage::folderSize(root.filePath("state"), false), 100u);
    EXPECT_EQ(LocalFolderUsage::folderSize(root.filePath("state"), true), 123u + hiddenFolder);
    const auto measured = awaitResult(LocalFolderUsage::measure(root.filePath("state"), true));
    ASSERT_TRUE(measured.value);
    EXPECT_EQ(*measured.value, 123u + hiddenFolder);
    EXPECT_EQ(*awaitResult(LocalFolderUsage::measure(root.filePath("missing"), true)).value, 0u);
}

TEST(LocalFolderUsageTest, ClearingEmptiesTheFolderButLeavesLinkedFoldersAlone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(writeFilled(root.filePath("cache/images/one.png"), 10));
    ASSERT_TRUE(writeFilled(root.filePath("cache/.index"), 10));
    ASSERT_TRUE(writeFilled(root.filePath("keep/precious.txt"), 10));
    ASSERT_TRUE(QFile::link(root.filePath("keep"), root.filePath("cache/linked")));

    const auto cleared = awaitResult(LocalFolderUsage::clearContents(root.filePath("cache")));
    ASSERT_TRUE(cleared.value);
    EXPECT_TRUE(*cleared.value);
    EXPECT_TRUE(QDir(root.filePath("cache")).exists());
    EXPECT_TRUE(
        QDir(root.filePath("cache"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
            .isEmpty());
    EXPECT_TRUE(QFile::exists(root.filePath("keep/precious.txt")));
}
