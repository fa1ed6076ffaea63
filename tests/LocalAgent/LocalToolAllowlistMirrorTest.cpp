/*
 * Checks how the tool allowlist file is located, read and written, and how tool identifiers turn
 * into capabilities. Reading forgives bad content by using a default for each key, with filesystem
 * on and the rest off, while writing replaces the whole file with owner-only permissions and
 * throws on failure. Tests that touch the disk use a mirror in a temporary folder, place files at
 * the paths it reports, and compare the loaded map or the raw bytes.
 */
#include "Core/LocalAgent/LocalToolAllowlistMirror.h"

#include "support/Screenshot.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Capability = LocalToolAllowlistMirror::Capability;
using Map = LocalToolAllowlistMirror::CapabilityMap;
using VorixTest::contentOf;
using VorixTest::modeOf;

// ASSERT_TRUE needs a void function and on failure leaves this helper alone; the calling test goes
// on.
void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

LocalToolAllowlistMirror scratchMirror()
{
    return LocalToolAllowlistMirror(QStringLiteral("Vorix"), VorixTest::temporaryFolder());
}

// Names all four keys, because comparing maps covers keys as well as values: a loaded map that
// lacked a key set to false would not match.
Map map(bool filesystem, bool shell, bool processManager, bool perception)
{
    return Map { { "filesystem", filesystem }, { "shell", shell },
        { "process_manager", processManager }, { "perception", perception } };
}

} // namespace

TEST(LocalToolAllowlistMirror, Locations)
{
    const LocalToolAllowlistMirror mirror(QStringLiteral("Vorix Beta"), QStringLiteral("/base"));
    EXPECT_EQ(mirror.stateDirectoryURL(), QStringLiteral("/base/Vorix Beta/state"));
    EXPECT_EQ(mirror.allowlistURL(), QStringLiteral("/base/Vorix Beta/state/tool_allowlist.json"));
    EXPECT_EQ(mirror.deviceIdURL(), QStringLiteral("/base/Vorix Beta/state/device_id"));
    // The default base folder depends on the user's environment, so just the end of the path is
    // compared.
    EXPECT_TRUE(LocalToolAllowlistMirror().allowlistURL().endsWith(
        QStringLiteral("/Vorix/state/tool_allowlist.json")));
}

TEST(LocalToolAllowlistMirror, ToolIdentifiersMapToCapabilities)
{
    // Matching is exact. The upper-case form and the bare prefix "local.fs" give no capability, as
    // does the empty string.
    const struct
    {
        const char* toolID;
        std::optional<Capability> capability;
    } rows[] = {
        { "local.fs.read", Capability::filesystem },
        { "local.fs.write", Capability::filesystem },
        { "local.fs.edit", Capability::filesystem },
        { "local.system.exec", Capability::shell },
        { "local.system.process", Capability::processManager },
        { "local.perception.capture", Capability::perception },
        { "LOCAL.FS.READ", std::nullopt },
        { "local.fs", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& row : rows)
        EXPECT_EQ(LocalToolAllowlist::forToolID(QString::fromUtf8(row.toolID)), row.capability)
            << row.toolID;
    // Each capability must survive the trip to its raw name and back; raw names are case-sensitive
    // too, as the last check shows.
    for (Capability capability : LocalToolAllowlist::allCapabilities())
        EXPECT_EQ(LocalToolAllowlist::capabilityFromRaw(LocalToolAllowlist::toRaw(capability)),
            capability);
    EXPECT_EQ(LocalToolAllowlist::capabilityFromRaw(u"Shell"), std::nullopt);
}

TEST(LocalToolAllowlistMirror, LoadsTolerantly)
{
    // Numbers count as booleans, zero being false, but a string or null leaves the key at its
    // default. In the sixth row shell 1 and perception 2 become true, filesystem 0 becomes false,
    // and the missing process_manager stays false. Unknown keys are ignored.
    const struct
    {
        const char* content; // nullptr: no file
        Map expected;
    } rows[] = {
        { nullptr, map(true, false, false, false) },
        { "", map(true, false, false, false) },
        { "not json", map(true, false, false, false) },
        { "[true]", map(true, false, false, false) },
        { R"({"shell":"true"})", map(true, false, false, false) },
        { R"({"shell":1,"perception":2,"filesystem":0})", map(false, true, false, true) },
        { R"({"shell":0.5,"process_manager":null})", map(true, true, false, false) },
        { R"({"filesystem":false,"shell":true,"process_manager":true,"perception":true,"x":1})",
            map(false, true, true, true) },
    };
    for (const auto& row : rows) {
        const LocalToolAllowlistMirror mirror = scratchMirror();
        if (row.content)
            put(mirror.allowlistURL(), row.content);
        EXPECT_EQ(mirror.loadCapabilities(), row.expected) << (row.content ? row.content : "none");
        // Reading alone must not create the state folder.
        if (!row.content) {
            EXPECT_FALSE(QFileInfo::exists(mirror.stateDirectoryURL()));
        }
    }
}

TEST(LocalToolAllowlistMirror, ApplyingWritesSortedCompactOwnerOnly)
{
    const LocalToolAllowlistMirror mirror = scratchMirror();
    // There is no file yet, so the change is laid over the defaults: filesystem stays true and
    // shell joins it.
    mirror.applyToolStates({ { "local.system.exec", true } });
    EXPECT_EQ(contentOf(mirror.allowlistURL()),
        QByteArray(
            R"({"filesystem":true,"perception":false,"process_manager":false,"shell":true})"));
    EXPECT_EQ(modeOf(mirror.allowlistURL()), mode_t(0600));
    EXPECT_EQ(modeOf(mirror.stateDirectoryURL()), mode_t(0700));
    // Hidden files are listed as well, so a temporary file left over from the write would show up
    // here.
    EXPECT_EQ(QDir(mirror.stateDirectoryURL()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("tool_allowlist.json") });

    // Unknown keys are dropped by the next write; unknown tools change nothing but still write.
    put(mirror.allowlistURL(), R"({"shell":true,"filesystem":false,"legacy":true})");
    // Neither identifier matches a tool, the first because of its case, so shell stays true
    // despite the false handed in. The vanished "legacy" key proves that the file was written
    // again.
    mirror.applyToolStates({ { "LOCAL.SYSTEM.EXEC", false }, { "remote.tool", true } });
    EXPECT_EQ(contentOf(mirror.allowlistURL()),
        QByteArray(
            R"({"filesystem":false,"perception":false,"process_manager":false,"shell":true})"));

    mirror.setCapability(Capability::perception, true);
    // Filesystem off and shell on come from the file written before: setting one capability keeps
    // the other three.
    EXPECT_EQ(mirror.loadCapabilities(), map(false, true, false, true));

    // A map is written as handed, nothing added.
    mirror.writeCapabilities({ { "shell", false } });
    EXPECT_EQ(contentOf(mirror.allowlistURL()), QByteArray(R"({"shell":false})"));
}

TEST(LocalToolAllowlistMirror, WriteFailureIsThrown)
{
    // A file where the state folder should be: the folder cannot be made.
    const LocalToolAllowlistMirror blocked = scratchMirror();
    put(blocked.stateDirectoryURL(), "in the way");
    // The kind of exception is left open; what counts is that the caller learns of the failure.
    EXPECT_THROW(blocked.setCapability(Capability::shell, true), std::exception);
    // The failed write must leave the file in the way untouched.
    EXPECT_EQ(contentOf(blocked.stateDirectoryURL()), QByteArray("in the way"));
}

TEST(LocalToolAllowlistMirror, ReadsTheDeviceIdentifier)
{
    // White space is trimmed at both ends and the case is kept. A file with nothing but white
    // space counts as having no identifier, and so do bytes that are not valid UTF-8, such as FF
    // FE.
    const struct
    {
        const char* content; // nullptr: no file
        std::optional<QString> expected;
    } rows[] = {
        { nullptr, std::nullopt },
        { "", std::nullopt },
        { " \t\n\r\n", std::nullopt },
        { "  Dev-1A2b\n", QStringLiteral("Dev-1A2b") },
        { "\xff\xfe", std::nullopt },
    };
    for (const auto& row : rows) {
        const LocalToolAllowlistMirror mirror = scratchMirror();
        if (row.content)
            put(mirror.deviceIdURL(), row.content);
        EXPECT_EQ(mirror.readDeviceID(), row.expected) << (row.content ? row.content : "none");
    }
}
