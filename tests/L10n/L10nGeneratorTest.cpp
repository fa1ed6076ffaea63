// The table generator turns hand-edited data into code every view depends on, so a slip in the
// data must stop the build with a message that names the place, never produce a quietly wrong
// table. It must also leave unchanged outputs alone, or every text edit would rebuild the views.

#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

struct GeneratorRun
{
    // Stays at -1 for a run that did not end normally, so a crash cannot pass for success.
    int exitCode = -1;
    QString error;
};

// Gives each test a small valid data folder, which the test then spoils or extends with write()
// before it calls run().
class L10nGenerator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_data = VorixTest::temporaryFolder() + QStringLiteral("/data");
        m_out = VorixTest::temporaryFolder() + QStringLiteral("/out");
        // Only the data folder is made here; the output folder is just passed to the generator.
        QDir().mkpath(m_data);
        // The base has a comment, a blank line and two keys, which is where the key count of 2 in
        // the first test comes from.
        write("en-US.tsv", "# comment\n\napp.title\tVorix Web\nchat.task.rounds\t{count} rounds\n");
    }

    // Replaces the whole file. The QFile closes when the function returns, so the content is on
    // disk before the generator starts.
    void write(const char* file, const QByteArray& content)
    {
        QFile f(m_data + QLatin1Char('/') + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    GeneratorRun run()
    {
        QProcess process;
        process.start(QStringLiteral(VORIX_BUILD_DIR "/tools/vorix-l10ngen"), { m_data, m_out });
        process.waitForFinished(30000);
        // exitCode() means something only after a normal exit, hence the check of exitStatus()
        // first.
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError()) };
    }

    QString output(const char* file) const
    {
        return m_out + QLatin1Char('/') + QLatin1String(file);
    }

    QString m_data;
    QString m_out;
};

} // namespace

TEST_F(L10nGenerator, WritesTheKeysAndLeavesUnchangedFilesAlone)
{
    write("ja-JP.tsv", "chat.task.rounds\t{count} ラウンド\n");
    ASSERT_EQ(run().exitCode, 0);
    QFile header(output("VorixL10nKey.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QByteArray text = header.readAll();
    // The dotted keys become camel case names: "chat.task.rounds" gives chatTaskRounds.
    EXPECT_TRUE(text.contains("    appTitle,\n    chatTaskRounds,\n"));
    EXPECT_TRUE(text.contains("keyCount = 2;"));

    // Both times are taken after the first run and before the data changes, as the reference for
    // the second run.
    const QDateTime headerTime = QFileInfo(output("VorixL10nKey.h")).lastModified();
    const QDateTime englishTime = QFileInfo(output("VorixL10nTexts_enUS.cpp")).lastModified();
    QThread::msleep(20); // so that a rewrite would show in the modification times
    // Only a Japanese text changes. The keys and the English texts stay as they were, so neither
    // of the two outputs may be written again.
    write("ja-JP.tsv", "chat.task.rounds\t{count} 回\n");
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_EQ(QFileInfo(output("VorixL10nKey.h")).lastModified(), headerTime);
    EXPECT_EQ(QFileInfo(output("VorixL10nTexts_enUS.cpp")).lastModified(), englishTime);
}

TEST_F(L10nGenerator, RefusesMalformedDataAndSaysWhere)
{
    const struct
    {
        const char* file;
        // Raw bytes, so that the \xff case reaches the file as invalid UTF-8.
        QByteArray content;
        // A part of the expected error text, with file and line where the case checks the place.
        const char* message;
    } cases[] = {
        { "ko-KR.tsv", "chat.task.rounds {count}라운드\n", "ko-KR.tsv:1: expected a key, a tab" },
        { "ko-KR.tsv", "chat.unknown\t알 수 없음\n", "key chat.unknown is not in en-US.tsv" },
        { "ko-KR.tsv", "app.title\tA\napp.title\tB\n", "ko-KR.tsv:2: duplicate key" },
        { "ko-KR.tsv", "app.title\t\n", "ko-KR.tsv:1: empty text" },
        { "ko-KR.tsv", "app.title\tVorix \xff\n", "invalid UTF-8" },
        { "ko-KR.tsv", "app.title\tbad \\q escape\n", "unknown escape" },
        { "en-US.tsv", "app.title\tA\napp.title\tB\n", "en-US.tsv:2: duplicate key" },
        { "en-US.tsv", "app\tA\n", "two to five segments" },
        { "en-US.tsv", "app.x y\tA\n", "unexpected character" },
        { "en-US.tsv", "app.b-c\tA\napp.bC\tB\n", "share the case name appBC" },
        { "en-US.tsv", "toolkit.mcp.empty_hint\tA\n", "list it in case-names.tsv" },
        { "case-names.tsv", "app.missing\tappMissing\n", "unknown key app.missing" },
    };
    for (const auto& c : cases) {
        // Puts the valid en-US.tsv back, since some cases overwrite it and the next case must fail
        // for its own reason only.
        SetUp();
        write(c.file, c.content);
        const GeneratorRun result = run();
        // A crash gives -1 and would pass this check, so the message check below is what proves a
        // deliberate refusal.
        EXPECT_NE(result.exitCode, 0) << c.message;
        EXPECT_TRUE(result.error.contains(QLatin1String(c.message)))
            << c.message << " / " << qPrintable(result.error);
    }
}
