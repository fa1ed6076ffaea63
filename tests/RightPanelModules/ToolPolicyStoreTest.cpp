/*
 * Checks how per-tool policies are parsed from a settings store and written back, when a chosen
 * policy calls the device grant action, and how tool names map to a symbol and a summary key. The
 * fixture gives each test its own settings file in a temporary directory, and its recording
 * callback fills a list that the tests compare and clear. Policies are stored as a JSON object in
 * bytes, read back through a store or directly by the fixture.
 */
#include "Core/RightPanel/ToolDisplay.h"
#include "Core/RightPanel/ToolPolicyStore.h"
#include "Core/RightPanel/ToolkitToolCatalog.h"
#include "Support/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Grant
{
    QString device;
    QString tool;
    bool enabled;
    bool operator==(const Grant&) const = default;
};

class ToolPolicyStoreTest : public ::testing::Test
{
protected:
    // Declared before the defaults because members are built in this order and the settings path
    // comes from this directory; on destruction the directory goes last.
    QTemporaryDir dir;
    Vorix::UserDefaults defaults { dir.filePath("defaults.ini") };
    QList<Grant> grants;
    ToolPolicyStore::GrantAction grant = [this](const QString& d, const QString& t, bool e) {
        grants.append({ d, t, e });
    };

    // A missing key or bytes that are not a JSON object come back as an empty object, so a failed
    // write shows up as a mismatch.
    QJsonObject stored() const
    {
        return QJsonDocument::fromJson(defaults.value(ToolPolicyStore::storageKey).toByteArray())
            .object();
    }
};

ToolDisplay tool(const QString& name, std::optional<QString> device = {}, bool enabled = true)
{
    ToolDisplay t;
    t.name = name;
    t.deviceId = device;
    t.enabled = enabled;
    return t;
}

} // namespace

TEST_F(ToolPolicyStoreTest, LoadsOnlyUsableStoredPolicies)
{
    // An unknown word such as "sometimes" loses just its own entry, while a value that is not a
    // string, such as 3, empties the whole result, "shell" included. Keys keep their case, so
    // "shell" and "Shell" are two policies.
    const struct
    {
        QVariant value;
        QHash<QString, ToolPolicy> expected;
    } cases[] = {
        { QVariant(), {} },
        { QByteArray(R"({"shell":"confirm","grep":"sometimes","Shell":"off"})"),
            { { "shell", ToolPolicy::confirm }, { "Shell", ToolPolicy::off } } },
        { QByteArray(R"(["shell","off"])"), {} },
        { QByteArray(R"({"shell":"off","n":3})"), {} },
        { QByteArray("not json"), {} },
        // A string value is not the stored data form.
        { QString(R"({"shell":"off"})"), {} },
    };
    for (const auto& c : cases) {
        // An invalid variant stands for an absent key, which must be removed or the value of an
        // earlier case would remain.
        if (c.value.isValid())
            defaults.setValue(ToolPolicyStore::storageKey, c.value);
        else
            defaults.remove(ToolPolicyStore::storageKey);
        EXPECT_EQ(ToolPolicyStore::load(ToolPolicyStore::storageKey, defaults), c.expected)
            << c.value.toString().toStdString();
    }
}

TEST_F(ToolPolicyStoreTest, SetPolicyRewritesTheWholeMapAndFollowsTheDeviceGrant)
{
    defaults.setValue(ToolPolicyStore::storageKey, QByteArray(R"({"grep":"confirm","x":"never"})"));
    ToolPolicyStore store(defaults);
    EXPECT_EQ(store.effectivePolicy("grep"), ToolPolicy::confirm);
    EXPECT_EQ(store.effectivePolicy("x"), ToolPolicy::autoExecute);
    QSignalSpy changed(&store, &ToolPolicyStore::policiesChanged);

    store.setPolicy(ToolPolicy::off, tool("shell"), grant);
    // The unusable "x" entry is gone because the loaded policies are written out, not merged into
    // the old JSON.
    EXPECT_EQ(stored(), QJsonObject({ { "grep", "confirm" }, { "shell", "off" } }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(grants.isEmpty());

    // A fresh store reads what the last one wrote.
    EXPECT_EQ(ToolPolicyStore(defaults).effectivePolicy("shell"), ToolPolicy::off);
}

TEST_F(ToolPolicyStoreTest, DeviceGrantFollowsThePolicy)
{
    ToolPolicyStore store(defaults);
    // A grant is asked for when the tool's enabled flag disagrees with the policy: off wants
    // false, the other two want true. An empty device id counts as no device.
    const struct
    {
        ToolPolicy policy;
        ToolDisplay tool;
        std::optional<Grant> expected;
    } cases[] = {
        { ToolPolicy::off, tool("read_file", "mac"), Grant { "mac", "read_file", false } },
        { ToolPolicy::off, tool("read_file", "mac", false), std::nullopt },
        { ToolPolicy::confirm, tool("read_file", "mac", false),
            Grant { "mac", "read_file", true } },
        { ToolPolicy::autoExecute, tool("read_file", "mac", false),
            Grant { "mac", "read_file", true } },
        { ToolPolicy::autoExecute, tool("read_file", "mac"), std::nullopt },
        { ToolPolicy::off, tool("read_file", QString()), std::nullopt },
    };
    for (const auto& c : cases) {
        grants.clear();
        store.setPolicy(c.policy, c.tool, grant);
        EXPECT_EQ(grants.isEmpty() ? std::nullopt : std::optional(grants.first()), c.expected);
        EXPECT_EQ(store.effectivePolicy(c.tool.name), c.policy);
    }
    // Choosing a disagreeing policy again asks again; no grant action only stores.
    grants.clear();
    store.setPolicy(ToolPolicy::off, tool("t", "mac"), grant);
    // The tool passed in still says enabled, so the second "off" disagrees just as the first did.
    store.setPolicy(ToolPolicy::off, tool("t", "mac"), grant);
    EXPECT_EQ(grants.size(), 2);
    store.setPolicy(ToolPolicy::confirm, tool("t", "mac", false), {});
    EXPECT_EQ(stored().value("t").toString(), "confirm");
}

TEST(ToolkitToolCatalog, FirstMatchingWordDecides)
{
    // "read_write_file" holds two known words and gets the pair for reading; "READ_FILE" gets the
    // fallback pair because matching is case-sensitive.
    const struct
    {
        const char* name;
        const char* symbol;
        const char* key;
    } cases[] = {
        { "read_write_file", "doc.text", "tool.read" },
        { "file_write", "square.and.pencil", "tool.write" },
        { "web_search", "magnifyingglass", "tool.search" },
        { "execute_cmd", "terminal", "tool.execute" },
        { "READ_FILE", "wrench.and.screwdriver", "chat.role.tool" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolkitToolCatalog::symbol(c.name), c.symbol);
        EXPECT_EQ(ToolkitToolCatalog::summaryKey(c.name), c.key);
    }
    EXPECT_FALSE(ToolkitToolCatalog::isLocal(tool("x", QString())));
    EXPECT_TRUE(ToolkitToolCatalog::isLocal(tool("x", "d")));
}
