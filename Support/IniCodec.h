#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace Vorix::IniCodec {

// The text of the settings file, in the INI form QSettings reads and writes, so a file written
// by either reads back the same through the other: keys as QSettings names them ("a/b" for key
// "b" of group "a"), values as QSettings gives them back (texts, byte arrays, and any other
// value in its "@Variant(...)" form).
QByteArray encode(const QVariantMap& values);
QVariantMap decode(const QByteArray& text);

} // namespace Vorix::IniCodec
