#pragma once

#include <QString>

namespace Vorix {

// The application's bundle information: the values a packaged build carries with it (backend base
// URL, slot, names, version). Read once from a JSON file installed beside the program
// ("Vorix.bundle.json"); the environment variable VORIX_BUNDLE_INFO points at another file, so
// tests and scripts can supply their own. A missing or malformed file gives the built-in defaults
// and a logged warning.
struct BundleInfo
{
    QString apiBaseUrl;          // "VorixApiBaseUrl"
    QString slotId;              // "VorixSlotId"
    QString displayName;         // "CFBundleDisplayName"
    QString bundleName;          // "CFBundleName"
    QString shortVersionString;  // "CFBundleShortVersionString"
    QString bundleVersion;       // "CFBundleVersion" (the build number)
    QString bundleIdentifier;    // "CFBundleIdentifier"

    bool operator==(const BundleInfo &) const = default;

    // The process-wide information, read on first use.
    static const BundleInfo &main();

    // Reads a file; keys that are absent keep their defaults. Sets `error` when the file cannot
    // be read or is not a JSON object.
    static BundleInfo fromFile(const QString &path, QString *error = nullptr);
    static BundleInfo defaults();
    // Where the process-wide information is read from.
    static QString defaultPath();

    // The display name, falling back to the bundle name, then "Vorix".
    QString effectiveDisplayName() const;
};

} // namespace Vorix
