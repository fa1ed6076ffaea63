#pragma once

#include <QList>
#include <QString>

#include <optional>

// The desktop client's capabilities by name, and two constant audit lists that record how
// behaviours of the earlier cross-platform desktop client map onto this native client.
enum class AppleClientCapability { localExecutor, directoryPicker, nativeMenus, keychain };

QString toRaw(AppleClientCapability capability);
std::optional<AppleClientCapability> appleClientCapabilityFromRaw(QStringView raw);

// One configuration flag of the earlier client and whether this client still needs it.
struct DesktopFlagAudit
{
    struct AppleStatus
    {
        enum class Kind { stillRequired, obsoleteFlutterWorkaround };
        Kind kind = Kind::obsoleteFlutterWorkaround;
        QString reason; // stillRequired only

        bool operator==(const AppleStatus&) const = default;
    };

    QString flagName;
    QString flutterRationale;
    AppleStatus appleStatus;

    bool operator==(const DesktopFlagAudit&) const = default;
};

// One text-input behaviour: how the earlier client provided it, how native fields do.
struct TextInputParityAudit
{
    QString behavior;
    QString flutterApproach;
    QString nativeDefault;

    bool operator==(const TextInputParityAudit&) const = default;
};

namespace AppleClientCapabilityMatrix {

const QList<DesktopFlagAudit>& desktopFlagAudits();
const QList<TextInputParityAudit>& textInputParityAudits();

} // namespace AppleClientCapabilityMatrix
