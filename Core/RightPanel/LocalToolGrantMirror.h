#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

// Where a device tool grant that the backend accepted is copied for the local agent daemon: the
// tool allow-list file of this machine. The shell wires the real file; without it nothing is
// mirrored.
struct LocalToolGrantMirror
{
    // The identifier this machine runs as (the daemon's device identifier file), if any.
    std::function<std::optional<QString>()> readDeviceID;
    // Sets the capability of each local tool identifier and writes the file; may throw.
    std::function<void(const QMap<QString, bool>& toolStates)> applyToolStates;

    bool isUsable() const { return readDeviceID && applyToolStates; }

    // The allow-list file and device identifier of this machine's state folder.
    static LocalToolGrantMirror forThisMachine();
};
