/*
 * Holds the tool policies in memory and mirrors them to the defaults store. The constructor fills
 * the map through `load`; `setPolicy` changes it, signals, writes the whole map with `save` and
 * last asks a device to follow. Lookups read only the memory copy, so a stored value changed
 * elsewhere goes unseen and the next save replaces it.
 */
#include "Core/RightPanel/ToolPolicyStore.h"

#include "Core/RightPanel/ToolDisplay.h"
#include "Support/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>

const QString ToolPolicyStore::storageKey = QStringLiteral("vorix.apple.tool_policies.v1");

ToolPolicyStore::ToolPolicyStore(Vorix::UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_policies(load(storageKey, defaults))
{
}

QString ToolPolicyStore::toRaw(ToolPolicy policy)
{
    switch (policy) {
    case ToolPolicy::off:
        return QStringLiteral("off");
    case ToolPolicy::confirm:
        return QStringLiteral("confirm");
    case ToolPolicy::autoExecute:
        break;
    }
    return QStringLiteral("auto");
}

std::optional<ToolPolicy> ToolPolicyStore::policyFromRaw(const QString& raw)
{
    for (const ToolPolicy policy : allPolicies()) {
        if (toRaw(policy) == raw)
            return policy;
    }
    return std::nullopt;
}

QList<ToolPolicy> ToolPolicyStore::allPolicies()
{
    return { ToolPolicy::off, ToolPolicy::confirm, ToolPolicy::autoExecute };
}

QHash<QString, ToolPolicy> ToolPolicyStore::load(
    const QString& key, const Vorix::UserDefaults& defaults)
{
    const QVariant stored = defaults.value(key);
    // `save` hands over the byte array that `toJson` returns, so a value of any other type counts
    // as nothing stored.
    if (stored.typeId() != QMetaType::QByteArray)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    // A member that is not a string makes the whole value unreadable, like any other bad data.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
    }
    QHash<QString, ToolPolicy> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // An unknown word drops only its own entry: {"a":"off","b":"x"} loads as a = off, and the
        // next save writes the map without "b".
        if (const auto policy = policyFromRaw(it.value().toString()))
            result.insert(it.key(), *policy);
    }
    return result;
}

ToolPolicy ToolPolicyStore::effectivePolicy(const QString& toolName) const
{
    return m_policies.value(toolName, ToolPolicy::autoExecute);
}

void ToolPolicyStore::save()
{
    QJsonObject object;
    for (auto it = m_policies.begin(); it != m_policies.end(); ++it)
        object.insert(it.key(), toRaw(it.value()));
    m_defaults.setValue(storageKey, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void ToolPolicyStore::setPolicy(
    ToolPolicy policy, const ToolDisplay& tool, const GrantAction& grant)
{
    m_policies.insert(tool.name, policy);
    // Emitted before the write, so a directly connected slot sees the new policy in memory while
    // the store still holds the old map.
    Q_EMIT policiesChanged();
    save();
    if (!grant || !tool.deviceId || tool.deviceId->isEmpty())
        return;
    // Confirm and auto both want the grant, so switching between them on an enabled tool sends the
    // device nothing.
    const bool wantsEnabled = policy != ToolPolicy::off;
    if (tool.enabled != wantsEnabled)
        grant(*tool.deviceId, tool.name, wantsEnabled);
}
