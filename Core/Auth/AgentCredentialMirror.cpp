/*
 * Keeps a small JSON file holding the access token, replacing it on write() and deleting it on
 * remove(). Every way to build a mirror ends in the tagged constructor, which derives the file's
 * path from the state folder. The object holds only these two paths, so copies of it act on the
 * same file.
 */
#include "AgentCredentialMirror.h"

#include "Support/AtomicFileWriter.h"
#include "Support/StateFolder.h"
#include "Support/VorixError.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <unistd.h>

AgentCredentialMirror::AgentCredentialMirror(StateFolderTag, const QString& stateDirectory)
    : m_stateDirectory(stateDirectory)
    , m_credentials(stateDirectory + QStringLiteral("/credentials.json"))
{
}

AgentCredentialMirror::AgentCredentialMirror()
    : AgentCredentialMirror(StateFolderTag {}, Vorix::StateFolder::path())
{
}

// An empty application name falls back to "Vorix": with the base "/b" the state folder is
// "/b/Vorix/state".
AgentCredentialMirror::AgentCredentialMirror(
    const QString& applicationName, const QString& baseDirectory)
    : AgentCredentialMirror(StateFolderTag {},
        baseDirectory + u'/'
            + (applicationName.isEmpty() ? QStringLiteral("Vorix") : applicationName)
            + QStringLiteral("/state"))
{
}

AgentCredentialMirror AgentCredentialMirror::atStateFolder(const QString& stateDirectory)
{
    return AgentCredentialMirror(StateFolderTag {}, stateDirectory);
}

void AgentCredentialMirror::write(const QString& token) const
{
    const QString trimmed = token.trimmed();
    // A blank token deletes the file, so that an earlier token does not stay behind for the
    // daemon.
    if (trimmed.isEmpty()) {
        remove();
        return;
    }
    // The folder is made 0700 and the file 0600 before its first byte: the token is never
    // readable by anyone else, not even for an instant.
    Vorix::StateFolder::ensureFolder(m_stateDirectory);
    const QByteArray bytes = QJsonDocument(
        QJsonObject { { QStringLiteral("token"),
            trimmed } }).toJson(QJsonDocument::Compact);
    Vorix::AtomicFileWriter::write(m_credentials, bytes);
}

void AgentCredentialMirror::remove() const
{
    const QByteArray path = QFile::encodeName(m_credentials);
    if (::unlink(path.constData()) == 0)
        return;
    // Copied at once, since building the message below may overwrite errno.
    const int error = errno;
    if (error != ENOENT) {
        throw Vorix::VorixError(
            QStringLiteral("cannot remove %1: %2")
                .arg(m_credentials, QString::fromLocal8Bit(std::strerror(error))));
    }
}
