/*
 * Runs the demo backend as a child process and prepares a bundle file that leads the application
 * to it. The port comes back through a file that start() polls, and is then written into a copy of
 * the build's bundle. The static helpers build the demo user's credentials without using the
 * process.
 */
#include "DemoBackend.h"

#include "Core/Auth/StoredToken.h"
#include "Support/BundleInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QThread>

DemoBackend::~DemoBackend()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        m_process.waitForFinished(2000);
    }
}

bool DemoBackend::start(
    const QString& bin, const QString& folder, const QString& tag, const QStringList& arguments)
{
    const QString portFile = folder + QStringLiteral("/port") + tag;
    m_process.start(bin + QStringLiteral("/vorix-test-backend"),
        QStringList { QStringLiteral("--demo"), QStringLiteral("--port-file"), portFile }
            + arguments);
    QByteArray port;
    // At most 100 waits of 50 ms, about five seconds; a missing or still empty file means another
    // round.
    for (int i = 0; i < 100 && port.isEmpty(); ++i) {
        QThread::msleep(50);
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly))
            port = file.readAll().trimmed();
    }
    if (port.isEmpty())
        return false;
    QFile bundleIn(bin + QStringLiteral("/Vorix.bundle.json"));
    QFile bundleOut(folder + QStringLiteral("/Vorix.bundle") + tag + QStringLiteral(".json"));
    if (!bundleIn.open(QIODevice::ReadOnly) || !bundleOut.open(QIODevice::WriteOnly))
        return false;
    QString bundle = QString::fromUtf8(bundleIn.readAll());
    // The match ends at the value's closing quote, so the rest of the JSON is kept.
    bundle.replace(QRegularExpression(QStringLiteral("\"VorixApiBaseUrl\": \"[^\"]*\"")),
        QStringLiteral("\"VorixApiBaseUrl\": \"http://127.0.0.1:%1\"")
            .arg(QString::fromLatin1(port)));
    if (bundleOut.write(bundle.toUtf8()) < 0)
        return false;
    // Set only on success, so bundleFile() stays empty after a failed first start.
    m_bundleFile = bundleOut.fileName();
    return true;
}

QString DemoBackend::userToken()
{
    // Unpadded: the 16 bytes give 22 characters, not 24.
    return QStringLiteral("demo.")
        + QString::fromLatin1(
            QByteArray("demo@example.com")
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DemoBackend::storedSession()
{
    return StoredToken { userToken(), Vorix::BundleInfo::main().apiBaseUrl,
        QStringLiteral("user:demo@example.com") }
        .encoded();
}
