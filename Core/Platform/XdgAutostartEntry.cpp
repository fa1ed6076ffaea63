#include "XdgAutostartEntry.h"

#include "Support/AtomicFileWriter.h"
#include "Support/VorixError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

XdgAutostartEntry::XdgAutostartEntry(const QString& fileName, const std::optional<QString>& folder)
    : m_path(folder.value_or(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/autostart"))
        + u'/' + fileName)
{
}

bool XdgAutostartEntry::isEnabled() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == u"Hidden" && value == u"true")
            return false;
        if (key == u"X-GNOME-Autostart-enabled" && value == u"false")
            return false;
    }
    return true;
}

QString XdgAutostartEntry::execLine(const QStringList& command)
{
    QStringList quoted;
    for (const QString& argument : command) {
        QString escaped;
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                escaped += u'\\';
            escaped += c;
        }
        // A desktop entry reads "%" as the start of a field code.
        escaped.replace(u'%', QStringLiteral("%%"));
        quoted << u'"' + escaped + u'"';
    }
    // The value itself is read with the general escape rules, so each backslash is doubled.
    return quoted.join(u' ').replace(u'\\', QStringLiteral("\\\\"));
}

void XdgAutostartEntry::write(const QString& name, const QStringList& command) const
{
    const QString folder = QFileInfo(m_path).path();
    if (!QDir().mkpath(folder))
        throw Vorix::VorixError(QStringLiteral("cannot create folder %1").arg(folder));
    // A name is one line: a line break would start a key of its own.
    QString oneLine = name;
    oneLine.replace(u'\n', u' ').replace(u'\r', u' ');
    const QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + oneLine
        + QStringLiteral("\nExec=") + execLine(command)
        + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    Vorix::AtomicFileWriter::write(m_path, content.toUtf8());
    // The desktop only needs to read it; keep the usual mode of a user's config file.
    QFile::setPermissions(
        m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

void XdgAutostartEntry::remove() const
{
    if (!QFileInfo::exists(m_path))
        return;
    QFile file(m_path);
    if (!file.remove())
        throw Vorix::VorixError(
            QStringLiteral("cannot remove %1: %2").arg(m_path, file.errorString()));
}
