#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct ToolDisplay;
namespace Vorix {
class UserDefaults;
}

// How the agent may run a tool on this machine's say-so.
enum class ToolPolicy { off, confirm, autoExecute };

// The user's execution policy per tool name, kept in the user defaults store as one compact JSON
// object of raw values. A tool without an entry counts as auto-execute. The store reads the
// stored map once, when created, and writes the whole map on every change.
class ToolPolicyStore : public QObject
{
    Q_OBJECT

public:
    // Asks the device to grant or withdraw one of its tools: (device id, tool name, enabled).
    using GrantAction = std::function<void(const QString&, const QString&, bool)>;

    static const QString storageKey;

    explicit ToolPolicyStore(Vorix::UserDefaults& defaults, QObject* parent = nullptr);

    static QString toRaw(ToolPolicy policy);
    static std::optional<ToolPolicy> policyFromRaw(const QString& raw);
    static QList<ToolPolicy> allPolicies();

    // The stored map; empty when nothing usable is stored, and entries whose value is not a
    // policy are left out.
    static QHash<QString, ToolPolicy> load(const QString& key, const Vorix::UserDefaults& defaults);

    const QHash<QString, ToolPolicy>& policies() const { return m_policies; }
    ToolPolicy effectivePolicy(const QString& toolName) const;

    void save();

    // Stores the policy for the tool's name and, for a device tool whose grant disagrees with it,
    // asks the device to follow (off withdraws the grant, confirm and auto give it).
    void setPolicy(ToolPolicy policy, const ToolDisplay& tool, const GrantAction& grant);

Q_SIGNALS:
    void policiesChanged();

private:
    Vorix::UserDefaults& m_defaults;
    QHash<QString, ToolPolicy> m_policies;
};
