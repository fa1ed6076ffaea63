/*
 * Resolves the application's bundle information in layers: built-in defaults first, then string
 * values from a JSON file laid over them. `main()` ties the steps together, asking `defaultPath()`
 * for the location, passing it to `fromFile()` and keeping the result for the life of the process.
 * Failures never stop the caller; they leave the defaults in place and come back as text.
 */
#include "BundleInfo.h"

#include "JsonHelpers.h"
#include "Logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

namespace Vorix {

BundleInfo BundleInfo::defaults()
{
    // The fields not set here (`apiBaseUrl`, `slotId`, `bundleVersion`) stay empty, so callers
    // must expect empty strings when the file doesn't supply them.
    BundleInfo info;
    info.displayName = QStringLiteral("Vorix");
    info.bundleName = QStringLiteral("Vorix");
    info.shortVersionString = QStringLiteral("1.0.0");
    info.bundleIdentifier = QStringLiteral("com.vorix.vorixClient");
    return info;
}

QString BundleInfo::defaultPath()
{
    const QString fromEnvironment = qEnvironmentVariable("VORIX_BUNDLE_INFO");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QString dir;
    // `applicationDirPath()` needs an application object. Before one exists the directory comes
    // from the running executable's link, with `section` dropping the last component: "/opt/v/app"
    // gives "/opt/v".
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    return dir + QStringLiteral("/Vorix.bundle.json");
}

BundleInfo BundleInfo::fromFile(const QString &path, QString *error)
{
    BundleInfo info = defaults();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read bundle information %1: %2").arg(path, file.errorString());
        return info;
    }
    QString parseError;
    const auto value = Json::parse(file.readAll(), &parseError);
    if (!value || !value->isObject()) {
        if (error)
            *error = QStringLiteral("bundle information %1 is not a JSON object%2")
                         .arg(path, parseError.isEmpty() ? QString() : QStringLiteral(": ") + parseError);
        return info;
    }
    const QJsonObject object = value->toObject();
    const auto read = [&object](const char *key, QString &target) {
        // A value of another type, such as a number, counts as absent, but an empty string does
        // replace the default.
        const QJsonValue entry = object.value(QLatin1String(key));
        if (entry.isString())
            target = entry.toString();
    };
    read("VorixApiBaseUrl", info.apiBaseUrl);
    read("VorixSlotId", info.slotId);
    read("CFBundleDisplayName", info.displayName);
    read("CFBundleName", info.bundleName);
    read("CFBundleShortVersionString", info.shortVersionString);
    read("CFBundleVersion", info.bundleVersion);
    read("CFBundleIdentifier", info.bundleIdentifier);
    return info;
}

const BundleInfo &BundleInfo::main()
{
    // The static is initialised once, even with concurrent first calls; later changes to the file
    // or environment variable aren't seen.
    static const BundleInfo info = [] {
        QString error;
        BundleInfo read = fromFile(defaultPath(), &error);
        if (!error.isEmpty())
            qCWarning(lcSupport).noquote() << error;
        return read;
    }();
    return info;
}

QString BundleInfo::effectiveDisplayName() const
{
    if (!displayName.isEmpty())
        return displayName;
    if (!bundleName.isEmpty())
        return bundleName;
    return QStringLiteral("Vorix");
}

} // namespace Vorix
