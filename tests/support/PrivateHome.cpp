/*
 * Points the process's environment at a temporary folder on construction and puts the saved values
 * back on destruction, with names, values and set flags matched by index.
 */
#include "PrivateHome.h"

#include <iterator>

namespace VorixTest {

namespace {

constexpr const char* names[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME" };

} // namespace

PrivateHome::PrivateHome()
{
    for (const char* name : names) {
        // qgetenv gives an empty array for an unset variable and an empty one alike, so m_had
        // tells them apart.
        m_saved.append(qgetenv(name));
        m_had.append(qEnvironmentVariableIsSet(name));
    }
    qputenv("HOME", m_folder.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_folder.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_folder.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_STATE_HOME", (m_folder.path() + QStringLiteral("/.local/state")).toUtf8());
}

PrivateHome::~PrivateHome()
{
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (m_had[qsizetype(i)])
            qputenv(names[i], m_saved[qsizetype(i)]);
        else
            qunsetenv(names[i]);
    }
}

} // namespace VorixTest
