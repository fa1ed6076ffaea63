#pragma once

#include <QString>

namespace Vorix::StateFolder {

// The folder shared with the local agent daemon: "<XDG data home>/<display name>/state".
QString path();

// Creates the folder (and its parents) when missing, each made 0700 from the start, and makes
// the folder itself 0700. Throws VorixError when it cannot be created. Returns the path.
QString ensure();

// Same, for any folder (tests use their own).
QString ensureFolder(const QString& folder);

} // namespace Vorix::StateFolder
