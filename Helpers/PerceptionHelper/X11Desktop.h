#pragma once

#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/DesktopEntries.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>

#include <memory>
#include <vector>

struct xcb_connection_t;

namespace Perception {

// The desktop through X11: windows, owners and the active window from the EWMH properties a
// window manager keeps, application ids from window properties and desktop files, pixels through
// Qt's xcb platform (the caller's QGuiApplication). Reads everything once per run.
class X11Desktop : public DesktopBackend
{
public:
    // Whether an X server is reachable through DISPLAY, and if not, whether this is Wayland.
    static CaptureAvailability probe();
    // Makes Qt's screens and grabs work in the X server's device pixels, the space of window
    // frames and of the applications' accessibility frames: turns off Qt's own high-DPI scaling
    // for this process, after noting the desktop's scale factor settings that the context block
    // reports. Call before the QGuiApplication is made.
    static void useDevicePixels();

    X11Desktop();
    ~X11Desktop() override;

    QList<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> frontmostApplication() override;
    CaptureAvailability captureAvailability() override;
    QList<DisplayInfo> displays() override;
    QList<WindowInfo> windows() override;
    QList<WindowInfo> windowsNow() override;
    int repaintLagMs() override;
    WindowChanges windowChanges(const QRect& area = QRect()) override;
    QImage grabRect(const DisplayInfo& display, const QRect& rect) override;
    QImage ownPixelsOf(const WindowInfo& window) override;
    QImage screenPixelsOf(const WindowInfo& window) override;
    WindowCovering coveringOf(const WindowInfo& window) override;

private:
    struct ClientWindow
    {
        WindowInfo info;
        QString bundleId;
        QStringList otherIds;
        QString name;
        bool regular = false;
        // The child of the root that holds the window (its frame under a window manager).
        quint32 topLevel = 0;
    };

    void load();
    // The client windows from bottom to top, and in the order they were mapped.
    QList<quint32> clientStacking(QList<quint32>* mapping = nullptr);
    // Reads where each window is and whether it shows (geometry, mapping, minimised state,
    // workspace, and whether a compositing manager may blend it) into its `info`. Every request
    // goes out before the first answer is read, so this costs about one round trip however many
    // windows there are.
    void readPlaces(QList<ClientWindow>& clients);
    quint32 atom(const char* name);
    QByteArray property(quint32 window, quint32 atom, quint32 type, quint32 maxLength = 4096);
    QList<quint32> windowList(quint32 window, const char* atomName);
    std::optional<quint32> cardinal(quint32 window, const char* atomName);
    QList<quint32> atomList(quint32 window, const char* atomName);
    ClientWindow describe(quint32 window);
    std::optional<qint64> pidOf(quint32 window);
    std::optional<RunningApplication> applicationOf(qint64 pid);
    const DesktopEntries& entries();
    // The child of the root that holds `window` (its frame under a window manager).
    quint32 topLevelOf(quint32 window);
    // The window's own pixels from the off-screen copy the X server keeps of its top level while
    // a compositing manager redirects it; a null image when there is none.
    QImage ownPixels(quint32 window, quint32 topLevel);
    // Starts listening for changes to the root's children, the top levels.
    void watchWindows();
    // Notes the changes the server reported since the last call, with the area each touches.
    void takeChanges();

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    int m_screenNumber = 0;
    // One change to a top level, seen `atMs` after the watching began: the area it touches, or
    // nothing when that cannot be told (it may touch any area).
    struct Change
    {
        qint64 atMs = 0;
        std::optional<QRect> area;
    };
    QElapsedTimer m_watching;
    std::vector<Change> m_changes;
    // Where each top level was last seen (mapped or not): a change touches the place a window
    // leaves as well as the one it goes to.
    QHash<quint32, QRect> m_topLevelPlaces;
    bool m_loaded = false;
    QList<ClientWindow> m_clients; // front to back
    QList<RunningApplication> m_applications;
    QHash<QByteArray, quint32> m_atoms;
    std::unique_ptr<DesktopEntries> m_entries;
};

} // namespace Perception
