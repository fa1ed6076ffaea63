/*
 * Pins down how the block list of applications and accessibility roles is read and matched. YAML
 * text is parsed into an ordered list of application patterns and a set of role names; a loader
 * combines such files, and the resulting config answers which pattern matches an application and
 * whether a role is blocked. The tests go from parsing and glob matching on plain strings to
 * loading from real files in the temporary folder, and end with a config built by hand.
 */
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include "support/Screenshot.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Perception;

namespace {

// The QFile is closed when it goes out of scope, so the bytes are flushed to disk before the
// caller hands the returned path to the loader. A second call with the same name replaces the
// content.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = VorixTest::temporaryFolder() + u'/' + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace

TEST(PerceptionSensitiveApps, ParsesSectionsItemsAndQuotes)
{
    // A line ending in a colon opens a section even when it starts with a dash: "-
    // ends.with.colon:" is no item, and "after.colon.line" falls into an unknown section and is
    // dropped with it. Spaces around a section's name do not matter.
    const SensitiveAppsConfig config
        = parseSensitiveAppsYAML(QStringLiteral("- before.any.section\n"
                                                "# a comment\n"
                                                "bundle_id_blocklist:\n"
                                                "  - com.example.*\n"
                                                "\t-   \"org.quoted.App\"  \n"
                                                "  - 'single.quoted'\n"
                                                "  - \"\n"
                                                "  - \"\"\n"
                                                "  - com.example.*\n"
                                                "  not an item\n"
                                                "  - ends.with.colon:\n"
                                                "  - after.colon.line\n"
                                                "other_section:\n"
                                                "  - ignored.item\n"
                                                " ax_role_text_blocklist :\n"
                                                "  - password text\n"
                                                "  - terminal\n"
                                                "  -\n"));
    // Quotes come off only in pairs: a lone quote stays as a pattern of its own, while an empty
    // pair leaves nothing and adds no entry. Order and duplicates are kept.
    EXPECT_EQ(config.bundleIdBlocklist,
        (QStringList { QStringLiteral("com.example.*"), QStringLiteral("org.quoted.App"),
            QStringLiteral("single.quoted"), QStringLiteral("\""),
            QStringLiteral("com.example.*") }));
    EXPECT_EQ(config.axRoleTextBlocklist,
        (QSet<QString> { QStringLiteral("password text"), QStringLiteral("terminal") }));
}

// A carriage return left on the line would hide the colon that ends a section's name and would
// become part of each item, so that nothing matched.
TEST(PerceptionSensitiveApps, CarriageReturnLineEndsAreRead)
{
    const SensitiveAppsConfig config = parseSensitiveAppsYAML(QStringLiteral(
        "bundle_id_blocklist:\r\n  - org.crlf.App\r\nax_role_text_blocklist:\r\n  - entry\r\n"));
    EXPECT_EQ(config.bundleIdBlocklist, QStringList { QStringLiteral("org.crlf.App") });
    EXPECT_EQ(config.axRoleTextBlocklist, QSet<QString> { QStringLiteral("entry") });
}

TEST(PerceptionSensitiveApps, GlobMatchesTheWholeCandidate)
{
    struct Case
    {
        const char *pattern, *candidate;
        bool matches;
    };
    // Only * and ? are special: * takes any run of characters, also none, and ? exactly one. Dots,
    // brackets and other regular expression signs stand for themselves, case counts, and a
    // trailing newline is not overlooked as a regular expression's $ may do.
    const Case cases[] = {
        { "com.example.*", "com.example.vault", true },
        { "com.example.*", "com.example.", true },
        { "com.example.*", "com.example", false },
        { "com.?xample.app", "com.example.app", true },
        { "com.?xample.app", "com.xample.app", false },
        { "Com.Example.App", "com.example.app", false },
        { "com.example.app", "comXexampleXapp", false },
        { "com.example.app", "com.example.app.extra", false },
        { "a+b(c)[d]{e}^$|\\", "a+b(c)[d]{e}^$|\\", true },
        { "a+b", "aab", false },
        { "*", "", true },
        { "*", "anything at all", true },
        { "pinentry*", "pinentry-gnome3", true },
        { "?", "é", true },
        { "app", "app\n", false },
    };
    // Decoding from UTF-8 makes "é" one character rather than two bytes, which is why a single ?
    // matches it.
    for (const Case& c : cases)
        EXPECT_EQ(
            fnmatchSimple(QString::fromUtf8(c.pattern), QString::fromUtf8(c.candidate)), c.matches)
            << c.pattern << " / " << c.candidate;
}

TEST(PerceptionSensitiveApps, ShippedListAlwaysAppliesAndAFileAddsToIt)
{
    const QString added = writeFile(QStringLiteral("added.yaml"),
        "bundle_id_blocklist:\n  - org.added.*\nax_role_text_blocklist:\n  - terminal\n");
    const QString developer = writeFile(
        QStringLiteral("developer.yaml"), "bundle_id_blocklist:\n  - org.developer.App\n");
    // In UTF-8 the byte E9 must be followed by continuation bytes; here a newline follows, so the
    // file does not decode.
    const QString notUtf8
        = writeFile(QStringLiteral("latin1.yaml"), "bundle_id_blocklist:\n  - caf\xe9\n");
    const QString missing = VorixTest::temporaryFolder() + QStringLiteral("/missing.yaml");
    // A path starting with ":/" names a Qt resource, read from the program itself rather than from
    // disk.
    const QString shipped = QStringLiteral(":/perception-sensitive-apps.yaml");

    // The paths go in order of precedence: environment file, developer file, shipped list.
    const SensitiveAppsConfig shippedOnly
        = loadSensitiveAppsConfig({ QString(), QString(), shipped });
    EXPECT_TRUE(shippedOnly.matchingPattern(QStringLiteral("org.keepassxc.KeePassXC")));
    EXPECT_TRUE(shippedOnly.axRoleTextBlocklist.contains(QStringLiteral("password text")));

    const SensitiveAppsConfig withEnvironment
        = loadSensitiveAppsConfig({ added, developer, shipped });
    // The answer is the pattern that matched, not the application's identifier.
    EXPECT_EQ(withEnvironment.matchingPattern(QStringLiteral("org.added.Tool")),
        QStringLiteral("org.added.*"));
    EXPECT_TRUE(withEnvironment.matchingPattern(QStringLiteral("org.keepassxc.KeePassXC")));
    // The first usable file of the two wins: once the environment file is read, the developer file
    // adds nothing.
    EXPECT_FALSE(withEnvironment.matchingPattern(QStringLiteral("org.developer.App")));
    EXPECT_TRUE(withEnvironment.isRoleBlocked(QStringLiteral("terminal")));

    // A missing or unreadable environment file falls through to the developer file.
    for (const QString& unusable : { missing, notUtf8 }) {
        const SensitiveAppsConfig fallback
            = loadSensitiveAppsConfig({ unusable, developer, shipped });
        EXPECT_TRUE(fallback.matchingPattern(QStringLiteral("org.developer.App")));
        EXPECT_TRUE(fallback.matchingPattern(QStringLiteral("org.keepassxc.KeePassXC")));
    }

    // With nothing readable, the shipped list included, the result equals a default config.
    EXPECT_EQ(loadSensitiveAppsConfig({ missing, missing, missing }), SensitiveAppsConfig {});
}

TEST(PerceptionSensitiveApps, PasswordRoleIsAlwaysBlocked)
{
    // Both lists are empty here, so the password role is blocked by the check itself, not by an
    // entry, and stays blocked when no file could be loaded. An absent role is not blocked.
    const SensitiveAppsConfig empty;
    EXPECT_TRUE(empty.isRoleBlocked(QStringLiteral("password text")));
    EXPECT_FALSE(empty.isRoleBlocked(QStringLiteral("text")));
    EXPECT_FALSE(empty.isRoleBlocked(std::nullopt));
    EXPECT_FALSE(empty.matchingPattern(QStringLiteral("anything")));
    SensitiveAppsConfig custom;
    // Roles are compared exactly, case included, unlike a glob.
    custom.axRoleTextBlocklist.insert(QStringLiteral("Terminal"));
    EXPECT_TRUE(custom.isRoleBlocked(QStringLiteral("Terminal")));
    EXPECT_FALSE(custom.isRoleBlocked(QStringLiteral("terminal")));
}
