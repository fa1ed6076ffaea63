#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The demo backend of a build folder, started as a process of its own, and a copy of that build's
// bundle file pointing the application at it (for VORIX_BUNDLE_INFO). Ended with the object.
class DemoBackend
{
public:
    DemoBackend() = default;
    ~DemoBackend();
    DemoBackend(const DemoBackend&) = delete;
    DemoBackend& operator=(const DemoBackend&) = delete;

    // `bin`: the build's program folder; `folder`: where the port and bundle files go, their names
    // ending in `tag`; `arguments` go to the backend after "--demo". Whether it is answering.
    bool start(const QString& bin, const QString& folder, const QString& tag,
        const QStringList& arguments = {});
    QString bundleFile() const { return m_bundleFile; }

    // A token of the demo's user: the demo backend reads the user from its token.
    static QString userToken();
    // That token as the secret store keeps it, issued by the backend of the bundle file in
    // VORIX_BUNDLE_INFO.
    static QString storedSession();

private:
    QProcess m_process;
    QString m_bundleFile;
};
