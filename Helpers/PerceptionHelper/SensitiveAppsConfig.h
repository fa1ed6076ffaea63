#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Perception {

// The two block lists that limit what leaves the helper: application ids whose windows are never
// captured (and whose tree never leaves), and accessibility roles whose values are replaced by
// "<redacted>".
struct SensitiveAppsConfig
{
    // Glob patterns in file order; duplicates stay.
    QStringList bundleIdBlocklist;
    // Role names, compared exactly.
    QSet<QString> axRoleTextBlocklist;
    bool operator==(const SensitiveAppsConfig&) const = default;

    // The role whose values are redacted whatever a configuration file says.
    static QString passwordRole();

    // The first pattern that matches `bundleId`, in list order.
    std::optional<QString> matchingPattern(const QString& bundleId) const;
    // Whether an element of this role has its value withheld; an element without a role never is.
    bool isRoleBlocked(const std::optional<QString>& role) const;
};

// Where the configuration comes from. The shipped list always applies; the first readable of the
// environment's file and the developer file adds to it.
struct SensitiveAppsSources
{
    QString environmentFile; // VORIX_PERCEPTION_CONFIG; empty names no file
    QString developerFile; // in the user's configuration folder
    QString shippedResource; // the list compiled into the helper

    // The sources of this process: the environment variable, $XDG_CONFIG_HOME (or ~/.config)
    // /vorix/perception-sensitive-apps.yaml and the compiled-in resource.
    static SensitiveAppsSources forProcess();
};

SensitiveAppsConfig parseSensitiveAppsYAML(const QString& text);
SensitiveAppsConfig loadSensitiveAppsConfig(const SensitiveAppsSources& sources);

// Whole-string glob: "*" is any run of characters (also none), "?" exactly one; case-sensitive;
// every other character stands for itself.
bool fnmatchSimple(const QString& pattern, const QString& candidate);

} // namespace Perception
