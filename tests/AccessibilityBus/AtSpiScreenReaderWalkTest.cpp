// Vorix lives, and every field answers, while a screen reader listens. The application runs as it
// starts (vorix-atspi-walk) on the X server of scripts/test with Qt's AT-SPI bridge on; this test
// is a client of the accessibility bus that asks for every event a screen reader asks for (caret
// moves, text changes, focus, property, state and children changes...), so the bridge sends them
// all and asks the application's accessibility interfaces about each one as it sends it. The walk
// signs in, shows every place and sheet, types into every field, pastes a paragraph of a million
// characters into each multi-line one and deletes it; after each step the test reads the field on
// the bus. The application must live to its quit, and each field must read as it holds its text.
#include "AtSpiBus.h"

#include "support/ProjectSources.h"

#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using AtSpiBusTest::AccessibilityBus;
using AtSpiBusTest::busBoundMs;
using AtSpiBusTest::BusEvent;

QString sha1(const QString& text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(text.utf16()),
                                     text.size() * qsizetype(sizeof(char16_t))),
            QCryptographicHash::Sha1)
            .toHex());
}

// Every sheet class of the views, read off the sources: a new sheet fails the walk of the sheets
// until the walk opens it.
QSet<QString> sheetClassesInTheSources()
{
    static const QRegularExpression sheet(
        QStringLiteral(R"(class\s+(\w+)\s*:\s*public\s+VorixSheet\b)"));
    QSet<QString> classes;
    for (const VorixTest::ProjectSource& source :
        VorixTest::projectSources({ QStringLiteral("VorixUI") }, { QStringLiteral("*.h") })) {
        for (const QRegularExpressionMatch& match : sheet.globalMatch(source.text))
            classes.insert(match.captured(1));
    }
    return classes;
}

class ScreenReaderWalk : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (walk.state() != QProcess::NotRunning) {
            walk.kill();
            walk.waitForFinished(5000);
        }
        bus.stop();
    }

    // Starts the buses, the listener and the application; `listenLate`: the listener asks for
    // its events only once the application's window shows, as a screen reader started after it.
    void start(const QStringList& arguments, bool listenLate = false)
    {
        const QString display = qEnvironmentVariable("VORIX_TEST_DISPLAY");
        if (display.isEmpty())
            GTEST_SKIP() << "VORIX_TEST_DISPLAY is not set: run through scripts/test, which "
                            "starts Xvfb";
        QString failure;
        ASSERT_TRUE(bus.start(&failure, AtSpiBusTest::screenReaderEvents(), listenLate))
            << failure.toStdString();
        // A home of its own: walks run side by side and each keeps its settings and drafts.
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = bus.applicationEnvironment(display);
        env.insert(QStringLiteral("HOME"), home.path());
        // Qt's notes on the fonts it loads would bury what the walk says.
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
            QStringLiteral("qt.text.font.*=false;qt.qpa.fonts=false"));
        for (const char* folder :
            { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
            env.insert(QString::fromLatin1(folder),
                home.path() + u'/' + QString::fromLatin1(folder).toLower());
        walk.setProcessEnvironment(env);
        walk.setProcessChannelMode(QProcess::SeparateChannels);
        walk.start(QStringLiteral(VORIX_ATSPI_WALK), arguments);
        ASSERT_TRUE(walk.waitForStarted(busBoundMs));
        const QStringList ready = nextLine().split(u' ');
        ASSERT_EQ(ready.value(0), QStringLiteral("ready"))
            << ready.join(u' ').toStdString() << stderrText();
        service = ready.value(1);
        if (listenLate) {
            ASSERT_TRUE(bus.listen());
            // The registry tells the bridge of the listener before it answers; a question to
            // the application after that is answered once the bridge has heard of it.
            (void)bus.property(service, QStringLiteral("/org/a11y/atspi/accessible/root"),
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name"));
        }
        say("go");
    }

    // Answers the walk line by line to its end and lets it quit; every field it reports is read
    // on the bus meanwhile.
    void runToTheEnd()
    {
        for (;;) {
            const QString line = nextLine();
            if (line.isNull()) {
                ADD_FAILURE() << "Vorix ended during the walk (" << exitDescription()
                              << "), after: " << lastLine.toStdString() << stderrText();
                return;
            }
            if (line == u"end")
                break;
            const QStringList words = line.split(u' ');
            if (words.first() == u"field") {
                readField(words);
                say("next");
            } else if (words.first() == u"control") {
                readControl(words);
                say("next");
            } else if (words.first() == u"shown") {
                shown.insert(words.value(1) + u' ' + words.mid(2).join(u' '));
                if (words.value(1) == u"sheet")
                    sheetClasses.insert(words.value(3));
            } else if (words.first() == u"problem") {
                ADD_FAILURE() << line.toStdString();
            }
        }
        say("quit");
        const bool ended = walk.waitForFinished(busBoundMs);
        EXPECT_TRUE(ended && walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0)
            << "Vorix did not quit cleanly (" << exitDescription() << ")" << stderrText();
        // Each paste was told once, as the text it put in: never also as Qt's own report that
        // counts the breaks between the pieces the field holds a long paragraph in.
        for (auto it = pastes.cbegin(); it != pastes.cend(); ++it)
            EXPECT_EQ(longInsertions(it.key()).join(u' ').toStdString(),
                it.value().join(u' ').toStdString())
                << it.key().toStdString();
        QStringList list = shown.values();
        list.sort();
        std::printf("%d fields and %d controls read, %d events heard; shown:\n  %s\n",
            int(fieldsRead), int(controlsRead), int(bus.events.size()),
            qPrintable(list.join(QStringLiteral("\n  "))));
    }

    void readField(const QStringList& words)
    {
        // field <path> <class> <what> <count> <caret> <sha1> <inserted> <inserted sha1>
        ASSERT_EQ(words.size(), 9) << words.join(u' ').toStdString();
        const QString path = words[1];
        const QString what = words.join(u' ');
        const int count = words[4].toInt();
        const int caret = words[5].toInt();
        const QString text = QStringLiteral("org.a11y.atspi.Text");
        const QDBusMessage reply
            = bus.call(service, path, text, QStringLiteral("GetText"), { 0, -1 });
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << what.toStdString() << ": " << reply.errorMessage().toStdString();
        const QString read = reply.arguments().value(0).toString();
        EXPECT_EQ(sha1(read), words[6])
            << what.toStdString() << ": " << read.size() << " \"" << read.left(20).toStdString()
            << "..." << read.right(20).toStdString() << "\"";
        // A password reads as nothing, its length as what it holds.
        if (!words[2].endsWith(u":hidden")) {
            EXPECT_EQ(read.size(), count) << what.toStdString();
        }
        EXPECT_EQ(
            bus.property(service, path, text, QStringLiteral("CharacterCount")).toInt(), count)
            << what.toStdString();
        EXPECT_EQ(bus.property(service, path, text, QStringLiteral("CaretOffset")).toInt(), caret)
            << what.toStdString();
        ++fieldsRead;
        const int inserted = words[7].toInt();
        if (inserted == 0)
            return;
        // The paste is heard as one insertion of the text it put in (the first long one heard
        // since the last paste into the field).
        pastes[path].append(words[8]);
        const qsizetype heardBefore = pastes[path].size() - 1;
        QStringList heard;
        const bool came = QTest::qWaitFor(
            [&] {
                heard = longInsertions(path);
                return heard.size() > heardBefore;
            },
            busBoundMs);
        EXPECT_TRUE(came) << what.toStdString() << ": the paste was never heard";
        if (came) {
            EXPECT_EQ(heard.value(heardBefore).toStdString(), words[8].toStdString())
                << what.toStdString();
        }
    }

    // A control that can be busy reads, on the bus, under the role and with the state of its own
    // kind: a switch or check box as a check box checked as it is (a radio button likewise, a
    // tab selected as it is, a toggle button pressed as it is), never as a plain push button;
    // a button that is not checkable as no check box.
    void readControl(const QStringList& words)
    {
        // control <path> <checkable> <checked> <toggle> <class>
        ASSERT_EQ(words.size(), 6) << words.join(u' ').toStdString();
        const QString what = words.join(u' ');
        const QString path = words[1];
        const bool checkable = words[2] == u"1";
        const bool checked = words[3] == u"1";
        const bool toggle = words[4] == u"1";
        const QDBusMessage roleReply = bus.call(
            service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        ASSERT_EQ(roleReply.type(), QDBusMessage::ReplyMessage)
            << what.toStdString() << ": " << roleReply.errorMessage().toStdString();
        const uint role = roleReply.arguments().value(0).toUInt();
        const QDBusMessage stateReply = bus.call(
            service, path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        ASSERT_EQ(stateReply.type(), QDBusMessage::ReplyMessage) << what.toStdString();
        const QList<uint> words32 = qdbus_cast<QList<uint>>(stateReply.arguments().value(0));
        const auto has = [&](int state) {
            return words32.size() == 2 && (words32[state / 32] & (1u << (state % 32)));
        };
        // AT-SPI's numbers (atspi-constants.h).
        constexpr uint checkBox = 7, pageTab = 37, pushButton = 43, radioButton = 44,
                       toggleButton = 62;
        constexpr int stateChecked = 4, statePressed = 20, stateSelected = 23;
        ++controlsRead;
        if (!checkable) {
            EXPECT_NE(role, checkBox) << what.toStdString();
            EXPECT_NE(role, radioButton) << what.toStdString();
            return;
        }
        ++checkableRead;
        if (toggle) {
            EXPECT_TRUE(role == pushButton || role == toggleButton)
                << what.toStdString() << ": role " << role;
            EXPECT_EQ(has(statePressed), checked) << what.toStdString();
        } else if (role == pageTab) {
            EXPECT_EQ(has(stateSelected), checked) << what.toStdString();
        } else {
            EXPECT_TRUE(role == checkBox || role == radioButton)
                << what.toStdString() << ": reads as role " << role << ", not a check box";
            EXPECT_EQ(has(stateChecked), checked) << what.toStdString();
        }
    }

    // The SHA-1 of each text heard put into the field at `path` by one change longer than a few
    // letters typed, in order.
    QStringList longInsertions(const QString& path) const
    {
        QStringList heard;
        for (const BusEvent& event : bus.events) {
            if (event.path == path && event.member == u"TextChanged" && event.detail == u"insert"
                && event.detail2 > 16)
                heard.append(sha1(event.textInVariant));
        }
        return heard;
    }

    // The walk's next line; null once it ended.
    QString nextLine()
    {
        (void)QTest::qWaitFor(
            [&] { return walk.canReadLine() || walk.state() == QProcess::NotRunning; }, busBoundMs);
        if (!walk.canReadLine())
            return {};
        lastLine = QString::fromUtf8(walk.readLine()).trimmed();
        return lastLine;
    }

    void say(const char* line)
    {
        walk.write(line);
        walk.write("\n");
    }

    // What the walk wrote to its standard error: from a crash's stack on, else its last lines.
    std::string stderrText()
    {
        const QString all = QString::fromUtf8(walk.readAllStandardError());
        const qsizetype crash = all.indexOf(QStringLiteral("*** vorix-atspi-walk crashed"));
        return "\n" + (crash >= 0 ? all.mid(crash) : all.right(4000)).toStdString();
    }

    std::string exitDescription() const
    {
        if (walk.state() != QProcess::NotRunning)
            return "still running";
        return walk.exitStatus() == QProcess::CrashExit
            ? "crashed"
            : "exit code " + std::to_string(walk.exitCode());
    }

    AccessibilityBus bus;
    QTemporaryDir home;
    QProcess walk;
    QString service;
    QString lastLine;
    QSet<QString> shown;
    QSet<QString> sheetClasses;
    QHash<QString, QStringList> pastes;
    int fieldsRead = 0;
    int controlsRead = 0;
    int checkableRead = 0;
};

TEST_F(ScreenReaderWalk, AStoredSessionShowsEveryPlaceAndSendsAMessage)
{
    start({ QStringLiteral("--sign-in"), QStringLiteral("restored"), QStringLiteral("--walk"),
        QStringLiteral("modules,composer") });
    if (IsSkipped() || HasFatalFailure())
        return;
    runToTheEnd();
    EXPECT_TRUE(shown.contains(QStringLiteral("place reply")));
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& line) {
        return line.startsWith(QStringLiteral("field ComposerTextInput"));
    }));
    EXPECT_TRUE(shown.contains(QStringLiteral("field PlainTextField feedbackEditor")))
        << "the feedback card";
    // The settings' switches among them.
    EXPECT_GT(checkableRead, 0) << controlsRead << " controls that can be busy read";
}

TEST_F(ScreenReaderWalk, EverySheetOpensAndCloses)
{
    start({ QStringLiteral("--sign-in"), QStringLiteral("restored"), QStringLiteral("--walk"),
        QStringLiteral("sheets") });
    if (IsSkipped() || HasFatalFailure())
        return;
    runToTheEnd();
    const QSet<QString> sources = sheetClassesInTheSources();
    ASSERT_FALSE(sources.isEmpty());
    for (const QString& sheet : sources)
        EXPECT_TRUE(sheetClasses.contains(sheet)) << "never opened: " << sheet.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("picker emoji")));
}

// A screen reader started once the window shows: the bridge starts sending what it asks for at
// once. The first sign-in goes through the login view, then the dashboard shows again and the
// MCP servers' JSON import sheet takes a paste.
TEST_F(ScreenReaderWalk, AFirstSignInWithAScreenReaderStartedLater)
{
    start({ QStringLiteral("--sign-in"), QStringLiteral("typed"), QStringLiteral("--walk"),
              QStringLiteral("dashboard") },
        true);
    if (IsSkipped() || HasFatalFailure())
        return;
    runToTheEnd();
    EXPECT_TRUE(sheetClasses.contains(QStringLiteral("MCPServersJSONSheet")));
}

} // namespace
