#pragma once

#include <QSet>
#include <QString>

// The design system's component families, as the design tool exports them. Nothing reads the set
// today; it is kept with the rest of the generated constants.
namespace GeneratedComponentFamilies {

// The 14 family identifiers ("shell.sidebar", "control.button", ...). Built once, on first use,
// safely from any thread; never changes.
const QSet<QString>& componentFamilyIDs();

} // namespace GeneratedComponentFamilies
