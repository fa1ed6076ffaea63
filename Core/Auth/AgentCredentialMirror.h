#pragma once

#include <QString>

// The access token mirrored into "credentials.json" in the state folder, where the local agent
// daemon reads it. The file holds exactly {"token":"<token>"}, is written whole and atomically,
// and is readable by its owner only from its first byte on.
class AgentCredentialMirror
{
public:
    // The state folder is "<base>/<application name>/state". Without arguments: the application's
    // own state folder (the one the daemon reads). Nothing is created by construction.
    AgentCredentialMirror();
    AgentCredentialMirror(const QString& applicationName, const QString& baseDirectory);
    // A mirror at an explicit state folder (tests, scratch locations).
    static AgentCredentialMirror atStateFolder(const QString& stateDirectory);

    const QString& stateDirectoryURL() const { return m_stateDirectory; }
    const QString& credentialsURL() const { return m_credentials; }

    // Writes the token trimmed of white space; an empty token deletes the file instead.
    // Throws Vorix::VorixError.
    void write(const QString& token) const;
    // Removes the file; a missing file is no error. Throws Vorix::VorixError.
    void remove() const;

    bool operator==(const AgentCredentialMirror&) const = default;

private:
    struct StateFolderTag
    {
    };
    AgentCredentialMirror(StateFolderTag, const QString& stateDirectory);

    QString m_stateDirectory;
    QString m_credentials;
};
