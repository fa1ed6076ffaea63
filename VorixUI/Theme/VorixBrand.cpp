/*
 * Reads the version text from a JSON file, with one fallback for each way that can fail, and
 * caches the answer for the default path.
 */
#include "VorixBrand.h"

#include "Support/BundleInfo.h"
#include "Support/JsonHelpers.h"

#include <QFile>
#include <QJsonObject>

namespace VorixBrand {

QString appVersionFrom(const QString& bundleInfoPath)
{
    const QString fallback = QStringLiteral("0.0.0");
    QFile file(bundleInfoPath);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const auto value = Vorix::Json::parse(file.readAll());
    if (!value || !value->isObject())
        return fallback;
    // A missing key yields an undefined value, which is not a string, so it takes the fallback
    // too.
    const QJsonValue version = value->toObject().value(QLatin1String("CFBundleShortVersionString"));
    return version.isString() ? version.toString() : fallback;
}

QString appVersion()
{
    // The bundle information does not change while the process runs.
    static const QString version = appVersionFrom(Vorix::BundleInfo::defaultPath());
    return version;
}

} // namespace VorixBrand
