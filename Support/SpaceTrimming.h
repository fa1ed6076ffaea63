#pragma once

#include <QStringView>

namespace Vorix {

// Removes tabs and space separators (Unicode Zs: the space, the no-break space and the like) from
// both ends. Unlike QString::trimmed, line breaks and other controls stay.
QStringView trimmedSpaces(QStringView text);

} // namespace Vorix
