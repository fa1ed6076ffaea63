// Every file the application replaces, on a real full filesystem: a save that does not fit leaves
// the last good file exactly as it was (and says so), a save that fits leaves the whole new copy,
// never an empty or partial file; once there is room again the next save writes everything. The
// settings file is kept in the INI form QSettings reads and writes, so either reads the other's.
#include "Core/Auth/AgentCredentialMirror.h"
#include "Core/LocalAgent/LocalToolAllowlistMirror.h"
#include "Core/Platform/XdgAutostartEntry.h"
#include "Support/AtomicFileWriter.h"
#include "Support/IniCodec.h"
#include "Support/UserDefaults.h"
#include "Support/UserDefaultsSaving.h"

#include "support/SmallFilesystem.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using VorixTest::contentOf;

// One writer of one file: `save` writes the file's generation `n` through the writer, as the
// application does, and says whether the writer reported it saved.
struct Writer
{
    const char* name;
    QString file;  // inside the folder given to `save`
    std::function<bool(const QString& folder, int n)> save;
};

bool succeeds(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The writers, from every place that replaces a file (grep AtomicFileWriter::write, UserDefaults).
std::vector<Writer> writers()
{
    return {
        { "settings", QStringLiteral("Vorix.conf"),
            [](const QString& folder, int n) {
                Vorix::UserDefaults defaults(folder + QStringLiteral("/Vorix.conf"));
                defaults.setValue(QStringLiteral("vorix.ui.locale"), QStringLiteral("ja-JP"));
                defaults.setValue(QStringLiteral("vorix.auth.baseURL.v1"),
                    QStringLiteral("https://backend%1.example").arg(n));
                defaults.setValue(QStringLiteral("vorix.mainWindow.frame.v1"),
                    QVariantMap { { QStringLiteral("x"), 10.0 * n }, { QStringLiteral("y"), 20.0 },
                        { QStringLiteral("w"), 900.0 }, { QStringLiteral("h"), 700.0 } });
                // More than a page of the filesystem, as a long emoji count list makes it.
                defaults.setValue(QStringLiteral("vorix.test.padding"), QString(5000, QChar(u'a' + n)));
                defaults.sync();
                return !defaults.saving()->failed();
            } },
        { "agent credentials", QStringLiteral("state/credentials.json"),
            [](const QString& folder, int n) {
                return succeeds([&] {
                    AgentCredentialMirror::atStateFolder(folder + QStringLiteral("/state"))
                        .write(QStringLiteral("token-%1").arg(n));
                });
            } },
        { "tool allow-list", QStringLiteral("app/state/tool_allowlist.json"),
            [](const QString& folder, int n) {
                return succeeds([&] {
                    LocalToolAllowlistMirror(QStringLiteral("app"), folder)
                        .setCapability(LocalToolAllowlistMirror::Capability::shell, n % 2 == 1);
                });
            } },
        { "autostart entry", QStringLiteral("autostart/vorix.desktop"),
            [](const QString& folder, int n) {
                return succeeds([&] {
                    XdgAutostartEntry(QStringLiteral("vorix.desktop"), folder + QStringLiteral("/autostart"))
                        .write(QStringLiteral("Vorix %1").arg(n), { QStringLiteral("/usr/bin/vorix") });
                });
            } },
        { "agent service unit", QStringLiteral("vorix-agent.service"),
            [](const QString& folder, int n) {
                return succeeds([&] {
                    Vorix::AtomicFileWriter::write(folder + QStringLiteral("/vorix-agent.service"),
                        "[Service]\nExecStart=/usr/bin/vorix-agent --generation " + QByteArray::number(n) + '\n');
                });
            } },
    };
}

QStringList entries(const QString& folder)
{
    QStringList names;
    const QFileInfoList all = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : all)
        names.append(entry.fileName());
    return names;
}

TEST(FilesOnAFullDisk, AFailedSaveKeepsTheLastGoodFileAndASaveThatFitsIsWhole)
{
    VorixTest::SmallFilesystem disk;
    VORIX_REQUIRE_MOUNTED(disk);
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        // What each generation of the file holds when there is room.
        QTemporaryDir roomy;
        QList<QByteArray> expected;
        for (int n = 0; n < 3; ++n) {
            ASSERT_TRUE(writer.save(roomy.path(), n));
            expected.append(contentOf(roomy.path() + u'/' + writer.file));
            ASSERT_FALSE(expected.last().isEmpty());
        }

        const QString folder = disk.path() + QStringLiteral("/") + QString::fromLatin1(writer.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + u'/' + writer.file;
        ASSERT_TRUE(writer.save(folder, 0));
        ASSERT_EQ(contentOf(file), expected[0]);
        const QString fileFolder = QFileInfo(file).absolutePath();
        const QStringList before = entries(fileFolder);

        // No room at all: nothing changes, and the writer says so.
        disk.fill();
        EXPECT_FALSE(writer.save(folder, 1));
        EXPECT_EQ(contentOf(file), expected[0]);
        EXPECT_EQ(entries(fileFolder), before) << "no temporary file left behind";

        // One page of room, as a removed file gives back (room enough for a lock file or a short
        // file, not for everything): the old file or the whole new one, never anything else.
        disk.empty();
        disk.fill(4096);
        disk.freeSpare();
        const bool saved = writer.save(folder, 1);
        EXPECT_EQ(contentOf(file), saved ? expected[1] : expected[0]) << "saved: " << saved;
        EXPECT_EQ(entries(fileFolder), before);

        // Room again: the next save writes it all.
        disk.empty();
        EXPECT_TRUE(writer.save(folder, 2));
        EXPECT_EQ(contentOf(file), expected[2]);
        disk.empty();
    }
}

// The settings a failed save could not write stay in memory, are written at the next chance once
// there is room, and a restart while the disk is still full finds the last good file.
TEST(FilesOnAFullDisk, SettingsNotSavedAreKeptAndWrittenOnceThereIsRoom)
{
    VorixTest::SmallFilesystem disk;
    VORIX_REQUIRE_MOUNTED(disk);
    const QString path = disk.path() + QStringLiteral("/Vorix.conf");
    const QString locale = QStringLiteral("vorix.ui.locale");
    const QString padding = QStringLiteral("vorix.test.padding");
    {
        Vorix::UserDefaults defaults(path);
        defaults.setValue(locale, QStringLiteral("de-DE"));
        defaults.sync();
        ASSERT_FALSE(defaults.saving()->failed());
    }
    const QByteArray lastGood = contentOf(path);

    Vorix::UserDefaults defaults(path);
    disk.fill(4096);
    disk.freeSpare();
    defaults.setValue(locale, QStringLiteral("pt-BR"));
    defaults.setValue(padding, QString(6000, u'p'));
    defaults.sync();
    EXPECT_TRUE(defaults.saving()->failed());
    EXPECT_EQ(defaults.string(locale), QStringLiteral("pt-BR")) << "kept in memory";
    EXPECT_EQ(contentOf(path), lastGood);
    // Another start now reads the last good file (a store of its own over a copy of it).
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::copy(path, elsewhere.filePath(QStringLiteral("Vorix.conf"))));
    EXPECT_EQ(Vorix::UserDefaults(elsewhere.filePath(QStringLiteral("Vorix.conf"))).string(locale),
        QStringLiteral("de-DE"));

    disk.empty();
    defaults.sync();
    EXPECT_FALSE(defaults.saving()->failed());
    QSettings reread(path, QSettings::IniFormat);
    EXPECT_EQ(reread.value(locale).toString(), QStringLiteral("pt-BR"));
    EXPECT_EQ(reread.value(padding).toString(), QString(6000, u'p'));
}

// The file reads back through QSettings as it was set, and a file QSettings wrote reads back the
// same through the store: every kind of value the application keeps and the texts that need
// escapes.
TEST(SettingsFile, ReadsAndWritesWhatQSettingsDoes)
{
    const QString grin = QString::fromUcs4(U"\U0001F600", 1);
    const QList<std::pair<QString, QVariant>> values = {
        { QStringLiteral("vorix.ui.locale"), QStringLiteral("zh-CN") },
        { QStringLiteral("vorix.text.commas"), QStringLiteral("a, b ,c;d=e # [f]") },
        { QStringLiteral("vorix.text.escapes"),
            QStringLiteral("\"quoted\" back\\slash\nnew\tline\r\x01 trailing ") },
        { QStringLiteral("vorix.text.at"), QStringLiteral("@Variant(not one)") },
        { QStringLiteral("vorix.text.leading"), QStringLiteral("  spaced") },
        { QStringLiteral("vorix.text.unicode"), QStringLiteral("é 日本 ") + grin },
        { QStringLiteral("vorix.text.empty"), QString() },
        { QStringLiteral("vorix.text.null"), QString(QChar(0)) + QStringLiteral("0") },
        { QStringLiteral("vorix.flag"), true },
        { QStringLiteral("vorix.count"), 42 },
        { QStringLiteral("vorix.width"), 312.25 },
        { QStringLiteral("vorix.bytes"), QByteArray("{\"a\":1}\x00\xff\x7f" "9", 12) },
        { QStringLiteral("vorix.frame"),
            QVariantMap { { QStringLiteral("x"), 10.5 }, { QStringLiteral("y"), -20.0 },
                { QStringLiteral("w"), 1200.0 }, { QStringLiteral("h"), 800.0 } } },
        { QStringLiteral("vorix.emoji"),
            QVariantMap { { grin, 3LL }, { QStringLiteral("\u2764"), 1LL } } },
        { QStringLiteral("vorix.list"), QStringList { QStringLiteral("a"), QStringLiteral("b,c") } },
        { QStringLiteral("key with spaces%"), QStringLiteral("v") },
        { QStringLiteral("group/key"), QStringLiteral("in a group") },
    };
    // What QSettings gives back after reading its own file.
    QTemporaryDir dir;
    const QString byQt = dir.filePath(QStringLiteral("qt.ini"));
    {
        QSettings settings(byQt, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
    }
    QSettings qtReads(byQt, QSettings::IniFormat);
    const QVariantMap read = Vorix::IniCodec::decode(contentOf(byQt));

    const QString byStore = dir.filePath(QStringLiteral("store.ini"));
    {
        Vorix::UserDefaults store(byStore);
        for (const auto& [key, value] : values)
            store.setValue(key, value);
    }
    QSettings storeFile(byStore, QSettings::IniFormat);
    for (const auto& [key, value] : values) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(read.value(key), qtReads.value(key)) << "a file QSettings wrote";
        EXPECT_EQ(storeFile.value(key), qtReads.value(key)) << "the store's file, read by QSettings";
    }
    EXPECT_EQ(storeFile.allKeys().size(), values.size());
    EXPECT_EQ(read.size(), values.size());
}

} // namespace
