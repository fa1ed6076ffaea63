#pragma once

#include <QString>

// The product's brand constants.
namespace VorixBrand {

// The application's version text from the bundle information ("CFBundleShortVersionString"),
// "0.0.0" when the information has none or holds something other than a text there. An empty
// text stays empty.
QString appVersion();

// The same rule applied to one bundle information file.
QString appVersionFrom(const QString& bundleInfoPath);

} // namespace VorixBrand
