#include "Helpers/PerceptionHelper/X11Desktop.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QThread>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Perception {

namespace {

template <typename T> struct FreeDeleter
{
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// The helper runs on a plain QCoreApplication when no display is reachable; qGuiApp only casts the
// instance, so it is no test of whether screens exist.
bool guiApplicationRunning()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The desktop's scaling as this process was started with it: Qt's global factor and whether Qt
// would also scale by the screen's logical DPI (Xft.dpi). Noted before useDevicePixels() turns
// Qt's scaling off.
double desktopGlobalFactor = 1;
bool desktopScalesByDpi = true;

double desktopScaleFactor(QScreen* screen)
{
    const double byDpi = desktopScalesByDpi ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    return desktopGlobalFactor * (byDpi > 0 ? byDpi : 1.0);
}

QString executableName(qint64 pid)
{
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString target = exe.symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// Window properties hold text as UTF-8 (EWMH) or Latin-1 (ICCCM STRING), possibly NUL-terminated.
QString propertyText(const QByteArray& bytes)
{
    QByteArray text = bytes;
    while (text.endsWith('\0'))
        text.chop(1);
    return QString::fromUtf8(text).trimmed();
}

// The window an event about the window tree is about, or 0.
quint32 eventWindow(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY:
        return reinterpret_cast<const xcb_create_notify_event_t*>(event)->window;
    case XCB_CONFIGURE_NOTIFY:
        return reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
    case XCB_MAP_NOTIFY:
        return reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
    case XCB_UNMAP_NOTIFY:
        return reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
    case XCB_DESTROY_NOTIFY:
        return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    case XCB_REPARENT_NOTIFY:
        return reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
    case XCB_GRAVITY_NOTIFY:
        return reinterpret_cast<const xcb_gravity_notify_event_t*>(event)->window;
    case XCB_CIRCULATE_NOTIFY:
        return reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->window;
    case XCB_PROPERTY_NOTIFY:
        return reinterpret_cast<const xcb_property_notify_event_t*>(event)->window;
    default:
        return 0;
    }
}

// A window's place on its parent, with its border.
QRect outerRect(const xcb_get_geometry_reply_t& geometry)
{
    const int border = 2 * geometry.border_width;
    return QRect(geometry.x, geometry.y, geometry.width + border, geometry.height + border);
}

} // namespace

CaptureAvailability X11Desktop::probe()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool ok = connection && !xcb_connection_has_error(connection);
        if (connection)
            xcb_disconnect(connection);
        if (ok)
            return CaptureAvailability::Available;
    }
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        return CaptureAvailability::WaylandOnly;
    return CaptureAvailability::NoDisplay;
}

void X11Desktop::useDevicePixels()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    desktopGlobalFactor = ok && factor > 0 ? factor : 1;
    desktopScalesByDpi = qEnvironmentVariable("QT_ENABLE_HIGHDPI_SCALING") != QLatin1String("0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    qunsetenv("QT_USE_PHYSICAL_DPI");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
}

X11Desktop::X11Desktop()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    m_screenNumber = screenNumber;
    if (!m_connection || xcb_connection_has_error(m_connection)) {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (it.rem)
        m_root = it.data->root;
    if (m_root)
        watchWindows();
}

X11Desktop::~X11Desktop()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 X11Desktop::atom(const char* name)
{
    const QByteArray key(name);
    if (const auto it = m_atoms.constFind(key); it != m_atoms.constEnd())
        return *it;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, uint16_t(key.size()), key.constData()), nullptr));
    const quint32 value = reply ? quint32(reply->atom) : quint32(XCB_ATOM_NONE);
    m_atoms.insert(key, value);
    return value;
}

QByteArray X11Desktop::property(quint32 window, quint32 atomValue, quint32 type, quint32 maxLength)
{
    if (!m_connection || atomValue == XCB_ATOM_NONE)
        return {};
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atomValue, type, 0, maxLength), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

QList<quint32> X11Desktop::windowList(quint32 window, const char* atomName)
{
    const QByteArray bytes = property(window, atom(atomName), XCB_ATOM_WINDOW, 65536);
    QList<quint32> windows;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        windows.append(*reinterpret_cast<const quint32*>(bytes.constData() + i));
    return windows;
}

QList<quint32> X11Desktop::atomList(quint32 window, const char* atomName)
{
    const QByteArray bytes = property(window, atom(atomName), XCB_ATOM_ATOM);
    QList<quint32> atoms;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4)
        atoms.append(*reinterpret_cast<const quint32*>(bytes.constData() + i));
    return atoms;
}

std::optional<quint32> X11Desktop::cardinal(quint32 window, const char* atomName)
{
    const QByteArray bytes = property(window, atom(atomName), XCB_ATOM_CARDINAL, 1);
    if (bytes.size() < 4)
        return std::nullopt;
    return *reinterpret_cast<const quint32*>(bytes.constData());
}

std::optional<qint64> X11Desktop::pidOf(quint32 window)
{
    const auto pid = cardinal(window, "_NET_WM_PID");
    if (!pid || *pid == 0)
        return std::nullopt;
    return qint64(*pid);
}

const DesktopEntries& X11Desktop::entries()
{
    if (!m_entries)
        m_entries = std::make_unique<DesktopEntries>(
            DesktopEntries::fromDataDirectories(DesktopEntries::standardDataDirectories()));
    return *m_entries;
}

X11Desktop::ClientWindow X11Desktop::describe(quint32 window)
{
    ClientWindow client;
    client.info.id = window;
    // Told of every later change to what the window says it is (its class set after it was
    // mapped, its destruction, after which its id may come back as another application's window)
    // before anything is read: no change falls in between.
    if (m_connection && window != m_root) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
    }
    client.info.ownerPid = pidOf(window).value_or(0);

    // The window it belongs to and its group's leader; a window without a process of its own
    // (some toolkits' menus and tool tips) is the process's whose window it belongs to.
    client.info.transientFor = windowList(window, "WM_TRANSIENT_FOR").value(0);
    client.info.leader = windowList(window, "WM_CLIENT_LEADER").value(0);
    for (const quint64 related : { client.info.transientFor, client.info.leader }) {
        if (client.info.ownerPid > 0 || related == 0 || related == window || related == m_root)
            continue;
        client.info.ownerPid = pidOf(quint32(related)).value_or(0);
    }

    client.topLevel = topLevelOf(window);
    QList<ClientWindow> placed { client };
    readPlaces(placed);
    client = placed.first();
    const QList<quint32> states = atomList(window, "_NET_WM_STATE");

    const QList<quint32> types = atomList(window, "_NET_WM_WINDOW_TYPE");
    const quint32 normalType = atom("_NET_WM_WINDOW_TYPE_NORMAL");
    client.info.normalLayer = types.isEmpty() || types.contains(normalType)
        || types.contains(atom("_NET_WM_WINDOW_TYPE_DIALOG"));
    // The types come in order of preference, the others being fallbacks for older window
    // managers: a dialog that also says "normal" (as Qt's do) is still a dialog.
    client.regular = (types.isEmpty() || types.first() == normalType)
        && !states.contains(atom("_NET_WM_STATE_SKIP_TASKBAR"));

    const quint32 utf8 = atom("UTF8_STRING");
    client.info.title = propertyText(property(window, atom("_NET_WM_NAME"), utf8));
    if (client.info.title.isEmpty())
        client.info.title
            = QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)).trimmed();

    // The desktop-file id: set by the toolkit where it knows it, else found through WM_CLASS,
    // else the executable's name. The window goes by its other ids and its class too.
    const QString toolkitIds[]
        = { propertyText(property(window, atom("_GTK_APPLICATION_ID"), utf8)),
              propertyText(property(window, atom("_KDE_NET_WM_DESKTOP_FILE"), utf8)) };
    const QByteArray wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const QList<QByteArray> classParts = wmClass.split('\0');
    const QString instanceName
        = !classParts.isEmpty() ? QString::fromLatin1(classParts[0]) : QString();
    const QString className
        = classParts.size() >= 2 ? QString::fromLatin1(classParts[1]) : QString();
    const QString classId = entries().idForWindowClass(className, instanceName).value_or(QString());
    QStringList ids;
    for (const QString& id : { toolkitIds[0], toolkitIds[1], classId })
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    QString id = ids.isEmpty() ? QString() : ids.takeFirst();
    if (id.isEmpty() && client.info.ownerPid > 0)
        id = executableName(client.info.ownerPid);
    for (const QString& name : { instanceName, className })
        if (!name.isEmpty() && name != id && !ids.contains(name))
            ids.append(name);
    client.bundleId = id;
    client.otherIds = ids;
    client.info.ids = ids;
    if (!id.isEmpty())
        client.info.ids.prepend(id);

    // The Name of the first id that has a desktop file: a toolkit's id often has none while the
    // file found through the window class does.
    QStringList namedIds = ids;
    namedIds.prepend(id);
    for (const QString& candidate : std::as_const(namedIds)) {
        if (!candidate.isEmpty())
            client.name = entries().nameForId(candidate).value_or(QString());
        if (!client.name.isEmpty())
            break;
    }
    if (client.name.isEmpty())
        client.name = className;
    if (client.name.isEmpty() && client.info.ownerPid > 0)
        client.name = executableName(client.info.ownerPid);
    return client;
}

void X11Desktop::readPlaces(QList<ClientWindow>& clients)
{
    if (!m_connection || clients.isEmpty())
        return;
    const quint32 stateAtom = atom("_NET_WM_STATE");
    const quint32 hiddenAtom = atom("_NET_WM_STATE_HIDDEN");
    const quint32 desktopAtom = atom("_NET_WM_DESKTOP");
    const xcb_get_property_cookie_t currentDesktop = xcb_get_property(
        m_connection, 0, m_root, atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1);
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const QByteArray compositorSelection = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    const xcb_get_selection_owner_cookie_t compositor
        = xcb_get_selection_owner(m_connection, atom(compositorSelection.constData()));
    struct Requests
    {
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t origin;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t state;
        xcb_get_property_cookie_t desktop;
        xcb_get_geometry_cookie_t frameGeometry;
        xcb_translate_coordinates_cookie_t frameOrigin;
        xcb_get_window_attributes_cookie_t frameAttributes;
    };
    std::vector<Requests> requests;
    requests.reserve(size_t(clients.size()));
    for (const ClientWindow& client : std::as_const(clients)) {
        const xcb_window_t window = xcb_window_t(client.info.id);
        const xcb_window_t frame = client.topLevel ? client.topLevel : window;
        requests.push_back({ xcb_get_geometry(m_connection, window),
            xcb_translate_coordinates(m_connection, window, m_root, 0, 0),
            xcb_get_window_attributes(m_connection, window),
            xcb_get_property(m_connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64),
            xcb_get_property(m_connection, 0, window, desktopAtom, XCB_ATOM_CARDINAL, 0, 1),
            xcb_get_geometry(m_connection, frame),
            xcb_translate_coordinates(m_connection, frame, m_root, 0, 0),
            xcb_get_window_attributes(m_connection, frame) });
    }
    // A cardinal property's first value; nothing when the window does not have it.
    const auto cardinalOf = [this](xcb_get_property_cookie_t cookie) -> std::optional<quint32> {
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection, cookie, nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE
            || xcb_get_property_value_length(reply.get()) < 4)
            return std::nullopt;
        return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    };
    const std::optional<quint32> current = cardinalOf(currentDesktop);
    Reply<xcb_get_selection_owner_reply_t> compositorOwner(
        xcb_get_selection_owner_reply(m_connection, compositor, nullptr));
    // A compositing manager may make any window translucent, by its opacity property or alpha
    // channel or by rules of its own (inactive windows, window classes, fading) that no window
    // says anything about; without one the X server draws every window opaque.
    const bool compositing = !compositorOwner || compositorOwner->owner != XCB_NONE;
    for (qsizetype i = 0; i < clients.size(); ++i) {
        const Requests& request = requests[size_t(i)];
        WindowInfo& info = clients[i].info;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, request.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(
            xcb_translate_coordinates_reply(m_connection, request.origin, nullptr));
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, request.attributes, nullptr));
        Reply<xcb_get_property_reply_t> state(
            xcb_get_property_reply(m_connection, request.state, nullptr));
        const std::optional<quint32> desktop = cardinalOf(request.desktop);
        Reply<xcb_get_geometry_reply_t> frameGeometry(
            xcb_get_geometry_reply(m_connection, request.frameGeometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> frameOrigin(
            xcb_translate_coordinates_reply(m_connection, request.frameOrigin, nullptr));
        Reply<xcb_get_window_attributes_reply_t> frameAttributes(
            xcb_get_window_attributes_reply(m_connection, request.frameAttributes, nullptr));

        info.frame = geometry && origin
            ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)
            : QRect();
        // An embedded window's top level is its host's, not a frame of its own.
        const bool framed
            = clients[i].topLevel && clients[i].topLevel != quint32(info.id) && !info.embedded;
        info.decoratedFrame = framed && frameGeometry && frameOrigin ? QRect(frameOrigin->dst_x,
                                  frameOrigin->dst_y, frameGeometry->width, frameGeometry->height)
                                                                     : QRect();
        bool hidden = false;
        if (state && state->type == XCB_ATOM_ATOM) {
            const auto* atoms = static_cast<const quint32*>(xcb_get_property_value(state.get()));
            const int count = xcb_get_property_value_length(state.get()) / 4;
            hidden = std::find(atoms, atoms + count, hiddenAtom) != atoms + count;
        }
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        info.onScreen = viewable && !hidden;
        // The window manager's frame still shows while the window itself does not: rolled up to
        // its title bar, or on its way out as it is minimised. The frame shows the title.
        info.frameShown = !info.onScreen && framed && frameAttributes
            && frameAttributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // A window manager unmaps the windows of the workspaces not shown; 0xFFFFFFFF puts a
        // window on all of them.
        info.onOtherWorkspace = !viewable && !hidden && desktop && current
            && *desktop != 0xFFFFFFFFu && *desktop != *current;
        info.opaque = !compositing;
    }
}

QList<quint32> X11Desktop::clientStacking(QList<quint32>* mappingOrder)
{
    QList<quint32> stacking = windowList(m_root, "_NET_CLIENT_LIST_STACKING");
    QList<quint32> mapping = windowList(m_root, "_NET_CLIENT_LIST");
    if (stacking.isEmpty())
        stacking = mapping;
    if (stacking.isEmpty()) {
        // No window manager: the root's mapped children are the top-level windows.
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                    m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr));
                if (attributes && !attributes->override_redirect
                    && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                    stacking.append(children[i]);
            }
        }
    }
    if (mapping.isEmpty())
        mapping = stacking;
    if (mappingOrder)
        *mappingOrder = mapping;
    return stacking;
}

void X11Desktop::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_connection || !m_root)
        return;

    if (m_checkpoint)
        m_checkpoint("reading");
    QList<quint32> mapping;
    const QList<quint32> stacking = clientStacking(&mapping);
    const QList<quint32> active = windowList(m_root, "_NET_ACTIVE_WINDOW");
    const quint32 activeWindow = active.isEmpty() ? 0 : active.first();
    QHash<quint32, ClientWindow> byId;
    QList<ClientWindow> clients;
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        ClientWindow client = describe(*it);
        client.info.active = activeWindow != 0 && *it == activeWindow;
        byId.insert(*it, client);
        m_described.insert(*it, client);
        clients.append(client);
    }
    m_clients = withEmbedded(withUnmanaged(clients, rootChildren()));
    // Applications in the order their first window was mapped.
    QHash<qint64, qsizetype> indexByPid;
    for (const quint32 window : mapping) {
        const auto it = byId.constFind(window);
        if (it == byId.constEnd() || it->info.ownerPid <= 0)
            continue;
        const ClientWindow& client = *it;
        const auto existing = indexByPid.constFind(client.info.ownerPid);
        if (existing == indexByPid.constEnd()) {
            indexByPid.insert(client.info.ownerPid, m_applications.size());
            m_applications.append({ client.info.ownerPid, client.bundleId, client.name,
                client.regular, client.otherIds });
            continue;
        }
        RunningApplication& app = m_applications[*existing];
        app.regular = app.regular || client.regular;
        // A named list: `QStringList(...) << id` is a reference into a temporary that is gone
        // before the loop body runs.
        QStringList ids = client.otherIds;
        ids.append(client.bundleId);
        for (const QString& id : std::as_const(ids))
            if (!id.isEmpty() && id != app.bundleId && !app.otherIds.contains(id))
                app.otherIds.append(id);
    }
}

QList<RunningApplication> X11Desktop::runningApplications()
{
    load();
    return m_applications;
}

std::optional<RunningApplication> X11Desktop::applicationOf(qint64 pid)
{
    for (const RunningApplication& app : runningApplications())
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

std::optional<RunningApplication> X11Desktop::frontmostApplication()
{
    load();
    if (!m_connection || !m_root)
        return std::nullopt;
    const QList<quint32> active = windowList(m_root, "_NET_ACTIVE_WINDOW");
    quint32 window = active.isEmpty() ? 0 : active.first();
    if (window == 0) {
        // Without a window manager the input focus tells which window is in front.
        Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        window = focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus->focus : 0;
    }
    for (int hops = 0; window != 0 && window != m_root && hops < 32; ++hops) {
        if (const auto pid = pidOf(window)) {
            if (auto app = applicationOf(*pid))
                return app;
            const ClientWindow client = describe(window);
            return RunningApplication { *pid, client.bundleId, client.name, client.regular,
                client.otherIds };
        }
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        window = tree ? tree->parent : 0;
    }
    return std::nullopt;
}

CaptureAvailability X11Desktop::captureAvailability()
{
    if (m_connection && guiApplicationRunning()
        && QGuiApplication::platformName() == QLatin1String("xcb"))
        return CaptureAvailability::Available;
    return probe() == CaptureAvailability::WaylandOnly ? CaptureAvailability::WaylandOnly
                                                       : CaptureAvailability::NoDisplay;
}

QList<DisplayInfo> X11Desktop::displays()
{
    QList<DisplayInfo> list;
    if (!guiApplicationRunning() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return list;
    QList<QScreen*> screens = QGuiApplication::screens();
    // The primary screen first.
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    // Qt's scaling is off in the helper (useDevicePixels), so its geometry is in device pixels.
    for (QScreen* screen : screens)
        list.append({ qint64(QGuiApplication::screens().indexOf(screen)), screen->geometry(),
            desktopScaleFactor(screen) });
    return list;
}

QList<WindowInfo> X11Desktop::windows()
{
    load();
    QList<WindowInfo> list;
    for (const ClientWindow& client : std::as_const(m_clients))
        list.append(client.info);
    return list;
}

QList<WindowInfo> X11Desktop::windowsNow()
{
    load();
    if (!m_connection || !m_root)
        return {};
    // Every change told so far drops what it made stale: each window is judged by what it is
    // now.
    takeChanges();
    const QList<quint32> stacking = clientStacking();
    QList<ClientWindow> clients;
    // A window mapped since it was last described is described in full; the others keep what does
    // not change and are placed again below.
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it)
        clients.append(known(*it, false));
    QList<ClientWindow> now = withUnmanaged(clients, rootChildren());
    readPlaces(now);
    now = withEmbedded(now);
    QList<WindowInfo> list;
    for (const ClientWindow& client : std::as_const(now))
        list.append(client.info);
    return list;
}

X11Desktop::ClientWindow X11Desktop::known(quint32 window, bool bypassesManager)
{
    checkDeadline();
    const auto found = m_described.constFind(window);
    if (found != m_described.constEnd() && (found->info.ownerPid > 0 || !found->info.ids.isEmpty()))
        return *found;
    // Told of it anew: it was mapped, changed whose it says it is, or was never seen before.
    checkDeadline(true);
    ClientWindow client = describe(window);
    client.info.bypassesManager = bypassesManager;
    m_described.insert(window, client);
    return client;
}

QList<WindowInfo> X11Desktop::withdrawnWindows()
{
    load();
    if (!m_connection || !m_root)
        return {};
    const quint32 pidAtom = atom("_NET_WM_PID");
    struct Asked
    {
        quint32 window;
        xcb_get_property_cookie_t windowClass;
        xcb_get_property_cookie_t pid;
    };
    std::vector<Asked> asked;
    for (const RootChild& child : rootChildren())
        if (!child.viewable && !child.overrideRedirect)
            asked.push_back({ child.window,
                xcb_get_property(
                    m_connection, 0, child.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1),
                xcb_get_property(
                    m_connection, 0, child.window, pidAtom, XCB_ATOM_CARDINAL, 0, 1) });
    QList<ClientWindow> withdrawn;
    for (const Asked& each : asked) {
        Reply<xcb_get_property_reply_t> windowClass(
            xcb_get_property_reply(m_connection, each.windowClass, nullptr));
        Reply<xcb_get_property_reply_t> pid(
            xcb_get_property_reply(m_connection, each.pid, nullptr));
        if ((windowClass && windowClass->type != XCB_ATOM_NONE)
            || (pid && pid->type != XCB_ATOM_NONE))
            withdrawn.append(known(each.window, false));
    }
    readPlaces(withdrawn);
    QList<WindowInfo> list;
    // The frame the window manager drew around it (title bar and all) went with its managing,
    // and the window manager put the window back where its frame began (by its gravity), so its
    // own area no longer tells where its pixels were: they lay within a frame's width of it.
    constexpr int frameAllowance = 64;
    for (ClientWindow& client : withdrawn) {
        if (client.info.onScreen)
            continue;
        client.info.decoratedFrame = client.info.frame.adjusted(
            -frameAllowance, -frameAllowance, frameAllowance, frameAllowance);
        list.append(client.info);
    }
    return list;
}

void X11Desktop::forget(quint32 window)
{
    m_described.remove(window);
    m_clientOfTopLevel.remove(window);
    for (auto it = m_clientOfTopLevel.begin(); it != m_clientOfTopLevel.end();)
        it = it->id == window ? m_clientOfTopLevel.erase(it) : std::next(it);
}

QList<X11Desktop::ClientWindow> X11Desktop::withEmbedded(const QList<ClientWindow>& windows)
{
    if (!m_connection)
        return windows;
    // Walked level by level down from the windows on screen, every request of a level sent
    // before the first answer is read, so a reading costs a round trip per level whatever the
    // number of windows. Every mapped window is walked however deep or wide the tree, within the
    // capture's deadline: a part left unwalked could hold anything, so a walk cut short fails the
    // reading. Nothing below an unmapped window shows.
    const quint32 pidAtom = atom("_NET_WM_PID");
    QSet<quint32> listed;
    for (const ClientWindow& window : windows)
        listed.insert(quint32(window.info.id));
    struct Node
    {
        quint32 window;
        qsizetype host;
    };
    QList<Node> level;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const WindowInfo& info = windows[i].info;
        if ((info.onScreen || info.frameShown) && !info.embedded)
            level.append({ windows[i].topLevel ? windows[i].topLevel : quint32(info.id), i });
    }
    // The plugs found, and the index of the window that holds each.
    QList<ClientWindow> plugs;
    QList<qsizetype> hosts;
    while (!level.isEmpty()) {
        checkDeadline();
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(size_t(level.size()));
        for (const Node& node : std::as_const(level))
            trees.push_back(xcb_query_tree(m_connection, node.window));
        QList<Node> children;
        for (size_t i = 0; i < trees.size(); ++i) {
            Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(m_connection, trees[i], nullptr));
            if (!tree)
                continue;
            const xcb_window_t* ids = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int c = 0; c < count; ++c)
                children.append({ ids[c], level[qsizetype(i)].host });
        }
        struct Asked
        {
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t windowClass;
            xcb_get_property_cookie_t pid;
        };
        std::vector<Asked> asked;
        asked.reserve(size_t(children.size()));
        for (const Node& child : std::as_const(children))
            asked.push_back({ xcb_get_window_attributes(m_connection, child.window),
                xcb_get_property(
                    m_connection, 0, child.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1),
                xcb_get_property(
                    m_connection, 0, child.window, pidAtom, XCB_ATOM_CARDINAL, 0, 1) });
        checkDeadline();
        level.clear();
        for (qsizetype i = 0; i < children.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
                m_connection, asked[size_t(i)].attributes, nullptr));
            Reply<xcb_get_property_reply_t> windowClass(
                xcb_get_property_reply(m_connection, asked[size_t(i)].windowClass, nullptr));
            Reply<xcb_get_property_reply_t> pid(
                xcb_get_property_reply(m_connection, asked[size_t(i)].pid, nullptr));
            if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
                || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            const Node& child = children[i];
            level.append(child);
            // A window that names an application of its own: a plug some application embedded.
            const bool named = (windowClass && windowClass->type != XCB_ATOM_NONE)
                || (pid && pid->type != XCB_ATOM_NONE);
            if (!named || listed.contains(child.window))
                continue;
            listed.insert(child.window);
            ClientWindow embedded = known(child.window, false);
            embedded.info.embedded = true;
            // Never taken for the client of the top level that holds it.
            m_described[child.window].info.embedded = true;
            embedded.info.bypassesManager = false;
            const ClientWindow& host = windows[child.host];
            embedded.info.host = host.info.id;
            embedded.topLevel = host.topLevel ? host.topLevel : quint32(host.info.id);
            plugs.append(embedded);
            hosts.append(child.host);
        }
    }
    if (plugs.isEmpty())
        return windows;
    readPlaces(plugs);
    QList<ClientWindow> list;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        // Front to back: a plug shows in front of the window that holds it, the ones found
        // deeper (inside other plugs) in front of those that hold them.
        for (qsizetype plug = plugs.size() - 1; plug >= 0; --plug)
            if (hosts[plug] == i)
                list.append(plugs[plug]);
        list.append(windows[i]);
    }
    return list;
}

QList<X11Desktop::RootChild> X11Desktop::rootChildren()
{
    QList<RootChild> list;
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return list;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(m_connection, children[i]));
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, cookies[size_t(i)], nullptr));
        // The helper's own pixel window shows nothing and is no application's; the compositing
        // overlay shows what the others are. (The server leaves the overlay out of the list
        // while it is on top, and lists it once a window is put above it.)
        if (!attributes || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY
            || children[i] == m_probe || madeByTheServer(children[i]))
            continue;
        list.append({ children[i], attributes->map_state == XCB_MAP_STATE_VIEWABLE,
            attributes->override_redirect != 0 });
    }
    return list;
}

QList<X11Desktop::ClientWindow> X11Desktop::withUnmanaged(
    const QList<ClientWindow>& clients, const QList<RootChild>& children)
{
    QHash<quint32, int> level; // from the bottom
    for (int i = 0; i < children.size(); ++i)
        level.insert(children[i].window, i);
    QSet<quint32> frames;
    for (const ClientWindow& client : clients)
        frames.insert(client.topLevel ? client.topLevel : quint32(client.info.id));
    struct Stacked
    {
        int level;
        ClientWindow window;
    };
    std::vector<Stacked> stacked;
    // A client whose frame the root did not list yet was mapped just now: in front.
    for (const ClientWindow& client : clients)
        stacked.push_back(
            { level.value(client.topLevel ? client.topLevel : quint32(client.info.id), INT_MAX),
                client });
    // Tool tips, menus and popups: mapped by their applications straight onto the root, where
    // the window manager leaves them be. And any other window shown on the root that holds no
    // listed client: an application's window that no window manager frames (none runs, or one
    // ended and left its lists behind), or one it is only taking up now.
    for (const RootChild& child : children) {
        if (!child.viewable || frames.contains(child.window))
            continue;
        if (child.overrideRedirect) {
            stacked.push_back({ level.value(child.window), known(child.window, true) });
        } else if (const std::optional<WindowInfo> client = clientOfTopLevel(child.window)) {
            ClientWindow shown = known(quint32(client->id), false);
            shown.topLevel = child.window;
            stacked.push_back({ level.value(child.window), shown });
        }
    }
    std::stable_sort(stacked.begin(), stacked.end(),
        [](const Stacked& a, const Stacked& b) { return a.level > b.level; });
    QList<ClientWindow> list;
    for (Stacked& each : stacked)
        list.append(std::move(each.window));
    return list;
}

bool X11Desktop::isClient(quint32 window)
{
    return !property(window, atom("WM_STATE"), XCB_GET_PROPERTY_TYPE_ANY, 1).isEmpty()
        || pidOf(window) || !property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1).isEmpty();
}

std::optional<WindowInfo> X11Desktop::clientOfTopLevel(
    quint32 topLevel, const QSet<quint32>& destroyed)
{
    if (const auto it = m_clientOfTopLevel.constFind(topLevel); it != m_clientOfTopLevel.constEnd())
        return *it;
    for (const ClientWindow& client : std::as_const(m_described))
        if (!client.info.embedded && (client.topLevel == topLevel || client.info.id == topLevel)) {
            m_clientOfTopLevel.insert(topLevel, client.info);
            return client.info;
        }
    // The client: the one last reparented into the top level, else the top level itself or the
    // first window below it that is an application's (a frame holds its client a level or two
    // down). A frame that is gone still names the client it held, which is asked about when it
    // is not gone too (a window hidden and shown again quickly has a new frame each time).
    quint32 client = m_reparentedInto.value(topLevel, 0);
    const bool topLevelGone = destroyed.contains(topLevel);
    if (topLevelGone && !client)
        return std::nullopt;
    Reply<xcb_get_window_attributes_reply_t> topAttributes(topLevelGone
            ? nullptr
            : xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, topLevel), nullptr));
    if (!client && topAttributes) {
        QList<quint32> level { topLevel };
        for (int depth = 0; depth < 3 && !client && !level.isEmpty(); ++depth) {
            QList<quint32> below;
            for (const quint32 window : std::as_const(level)) {
                if (isClient(window)) {
                    client = window;
                    break;
                }
                Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(
                    m_connection, xcb_query_tree(m_connection, window), nullptr));
                if (!tree)
                    continue;
                const xcb_window_t* children = xcb_query_tree_children(tree.get());
                for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                    below.append(children[i]);
            }
            level = below;
        }
    }
    if (!client)
        return std::nullopt;
    if (const auto it = m_described.constFind(client); it != m_described.constEnd()) {
        m_clientOfTopLevel.insert(topLevel, it->info);
        return it->info;
    }
    if (destroyed.contains(client))
        return std::nullopt;
    Reply<xcb_get_window_attributes_reply_t> clientAttributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, client), nullptr));
    if (!clientAttributes)
        return std::nullopt; // gone before it could be told
    const ClientWindow described
        = known(client, topAttributes && topAttributes->override_redirect && client == topLevel);
    m_clientOfTopLevel.insert(topLevel, described.info);
    return described.info;
}

void X11Desktop::watchWindows()
{
    // Every top level is a child of the root: its moves, resizes, restacking, mapping and
    // unmapping are reported to whoever listens on the root for changes below it. Listening
    // starts before the top levels are read, so no change falls in between.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    m_watching.start();
    watchDrawing();
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_geometry_cookie_t> cookies;
    cookies.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_geometry(m_connection, children[i]));
    for (int i = 0; i < count; ++i) {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, cookies[size_t(i)], nullptr));
        if (geometry)
            m_topLevelPlaces.insert(children[i], outerRect(*geometry));
    }
}

void X11Desktop::takeChanges(bool roundTrip)
{
    // A round trip: every event the server sent before it has arrived.
    if (roundTrip)
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    const qint64 now = m_watching.elapsed();
    const auto note = [&](std::optional<QRect> area, quint32 mapped = 0) {
        m_changes.push_back({ now, area, mapped, std::nullopt });
    };
    const size_t firstNew = m_changes.size();
    // A change touches where the window was and where it is: the place it left shows its pixels
    // until what lies beneath is drawn again. A window that is mapped, becomes a top level or
    // changes in a way its event does not tell is looked up where it is now.
    struct Lookup
    {
        quint32 window;
        xcb_get_geometry_cookie_t cookie;
        bool mapped;
        // Where it was known to be when the event came: a later event of the same batch (its
        // destruction) may drop that.
        std::optional<QRect> before;
    };
    std::vector<Lookup> lookups;
    const auto lookUp = [&](quint32 window, bool mapped = false) {
        const auto it = m_topLevelPlaces.constFind(window);
        lookups.push_back({ window, xcb_get_geometry(m_connection, window), mapped,
            it != m_topLevelPlaces.constEnd() ? std::optional<QRect>(*it) : std::nullopt });
    };
    const auto leave = [&](quint32 window) {
        if (const auto it = m_topLevelPlaces.constFind(window); it != m_topLevelPlaces.constEnd())
            note(*it);
        m_topLevelPlaces.remove(window);
    };
    // The properties that say whose a window is: a change to one of them makes the window's
    // description stale.
    const quint32 identity[] = { XCB_ATOM_WM_CLASS, atom("_NET_WM_PID"), XCB_ATOM_WM_TRANSIENT_FOR,
        atom("WM_CLIENT_LEADER"), atom("_GTK_APPLICATION_ID"), atom("_KDE_NET_WM_DESKTOP_FILE"),
        atom("_NET_WM_WINDOW_TYPE") };
    // Events about the root's children (the top levels) come with the root as their `event`;
    // those about a described window itself (listened to so that its description is dropped when
    // it changes) come with that window.
    // However many events came (hundreds of windows a second may come and go), the reading ends
    // by the deadline. A window destroyed within the same events is not asked about: it is gone,
    // and whose it was is told by what was known of it, or not at all.
    std::vector<Reply<xcb_generic_event_t>> events;
    while (xcb_generic_event_t* event
        = roundTrip ? xcb_poll_for_queued_event(m_connection) : xcb_poll_for_event(m_connection)) {
        events.emplace_back(event);
        checkDeadline(true);
    }
    QSet<quint32> destroyed;
    for (const auto& event : events)
        if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY)
            destroyed.insert(reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window);
    for (const auto& owned : events) {
        xcb_generic_event_t* event = owned.get();
        checkDeadline(true);
        const quint8 type = event->response_type & 0x7f;
        if (m_damage && type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            if (m_frameWanted && event->full_sequence - m_frameRequest < 0x80000000u
                && QRect(damage->area.x, damage->area.y, damage->area.width, damage->area.height)
                       .intersects(m_probePlace))
                m_frameSeen = true;
            continue;
        }
        // The helper's own pixel window comes and goes as it asks for frames, the compositing
        // overlay as its manager redirects the screen or gives it back.
        if (const quint32 about = eventWindow(event);
            about != 0 && (about == m_probe || madeByTheServer(about)))
            continue;
        switch (type) {
        case XCB_CREATE_NOTIFY: {
            const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event);
            forget(create->window);
            // Where a top level is from its start: one that is gone before it could be looked up
            // is still known to lie somewhere.
            if (create->parent == m_root) {
                const int border = 2 * create->border_width;
                m_topLevelPlaces.insert(create->window,
                    QRect(create->x, create->y, create->width + border, create->height + border));
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* changed = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (std::find(std::begin(identity), std::end(identity), changed->atom)
                != std::end(identity))
                forget(changed->window);
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (configure->event != m_root)
                break;
            const int border = 2 * configure->border_width;
            const QRect place(
                configure->x, configure->y, configure->width + border, configure->height + border);
            note(m_topLevelPlaces.value(configure->window, place).united(place));
            m_topLevelPlaces.insert(configure->window, place);
            break;
        }
        case XCB_MAP_NOTIFY: {
            // Mapped (again): judged by what it is now.
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            forget(map->window);
            if (map->event != m_root)
                break;
            if (destroyed.contains(map->window)) {
                const auto it = m_topLevelPlaces.constFind(map->window);
                note(it != m_topLevelPlaces.constEnd() ? std::optional<QRect>(*it) : std::nullopt,
                    map->window);
            } else {
                lookUp(map->window, true);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (unmap->event != m_root)
                break;
            // Still a top level, only no longer shown: its place stays known. Whose it was is told
            // now, by what it was while it showed, before a later event (its destruction) drops
            // that.
            const quint32 window = unmap->window;
            const auto it = m_topLevelPlaces.constFind(window);
            note(it != m_topLevelPlaces.constEnd() ? std::optional<QRect>(*it) : std::nullopt,
                window);
            m_changes.back().client = clientOfTopLevel(window, destroyed);
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            // Its id may come back as another application's window.
            const auto* destroy = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
            if (destroy->event == m_root)
                leave(destroy->window);
            forget(destroy->window);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
            if (reparent->event != m_root) {
                // Moved from one window to another without the root hearing of it.
                if (reparent->parent != m_root)
                    m_reparentedInto.insert(reparent->parent, reparent->window);
                break;
            }
            if (reparent->parent == m_root) {
                lookUp(reparent->window);
            } else {
                m_reparentedInto.insert(reparent->parent, reparent->window);
                leave(reparent->window);
            }
            break;
        }
        case XCB_GRAVITY_NOTIFY: {
            const auto* gravity = reinterpret_cast<xcb_gravity_notify_event_t*>(event);
            if (gravity->event == m_root)
                lookUp(gravity->window);
            break;
        }
        case XCB_CIRCULATE_NOTIFY: {
            const auto* circulate = reinterpret_cast<xcb_circulate_notify_event_t*>(event);
            if (circulate->event == m_root)
                lookUp(circulate->window);
            break;
        }
        default:
            break;
        }
    }
    for (const Lookup& lookup : lookups) {
        checkDeadline(true);
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, lookup.cookie, nullptr));
        const std::optional<QRect> before = m_topLevelPlaces.contains(lookup.window)
            ? std::optional<QRect>(m_topLevelPlaces.value(lookup.window))
            : lookup.before;
        const quint32 mapped = lookup.mapped ? lookup.window : 0;
        if (!geometry) {
            // Gone already: it was there for a moment, where it was last known to be, or
            // somewhere.
            note(before, mapped);
            m_topLevelPlaces.remove(lookup.window);
            continue;
        }
        const QRect place = outerRect(*geometry);
        note(before ? before->united(place) : place, mapped);
        m_topLevelPlaces.insert(lookup.window, place);
    }
    // Whose each window mapped is, told now, before it may be gone.
    for (size_t i = firstNew; i < m_changes.size(); ++i)
        if (m_changes[i].mapped && !m_changes[i].client) {
            checkDeadline(true);
            m_changes[i].client = clientOfTopLevel(m_changes[i].mapped, destroyed);
        }
}

void X11Desktop::checkDeadline(bool amidChanges)
{
    if (m_deadline && clockMs() > *m_deadline)
        throw ReadingCutShort(amidChanges);
}

void X11Desktop::setDeadline(std::optional<qint64> deadlineMs)
{
    if (deadlineMs && !m_deadline)
        m_captureBeganMs = clockMs();
    if (!deadlineMs && m_deadline && m_checkpoint)
        m_checkpoint(("captured after " + QByteArray::number(clockMs() - m_captureBeganMs) + " ms")
                         .constData());
    m_deadline = deadlineMs;
}

bool X11Desktop::madeByTheServer(quint32 window) const
{
    // A client's ids carry its own number in their top bits; the server's own have none there.
    return m_connection && window != 0 && window != m_root
        && (window & ~xcb_get_setup(m_connection)->resource_id_mask) == 0;
}

quint32 X11Desktop::compositorOwner()
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom(name.constData())), nullptr));
    if (owner && owner->owner != XCB_NONE)
        m_compositorSeen = true;
    return owner ? owner->owner : 0;
}

bool X11Desktop::probeRedirected()
{
    if (!m_connection || !m_probe || !m_compositeNamesPixmaps)
        return false;
    // Only a redirected window has a pixmap of its own to name.
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_generic_error_t* error = xcb_request_check(
        m_connection, xcb_composite_name_window_pixmap_checked(m_connection, m_probe, pixmap));
    if (!error)
        xcb_free_pixmap(m_connection, pixmap);
    std::free(error);
    return !error;
}

void X11Desktop::watchDrawing()
{
    m_compositorAtStart = compositorOwner();
    if (const xcb_query_extension_reply_t* composite
        = xcb_get_extension_data(m_connection, &xcb_composite_id);
        composite && composite->present) {
        Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
            m_connection, xcb_composite_query_version(m_connection, 0, 2), nullptr));
        m_compositeNamesPixmaps
            = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    const xcb_query_extension_reply_t* extension
        = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!extension || !extension->present)
        return;
    Reply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
    if (!version)
        return;
    m_damageEvent = extension->first_event;
    // Every rectangle drawn on the screen: while a compositing manager runs, what it paints
    // (windows draw into their own off-screen copies then).
    m_damage = xcb_generate_id(m_connection);
    xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);

    // One transparent pixel, shown past the window manager: the compositing manager draws it
    // (nothing shows) whenever it is moved or cleared. Of depth 32 where the server has such a
    // visual, else showing the root's background through it.
    xcb_visualid_t visual = 0;
    const xcb_screen_t* screen = nullptr;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem;
         xcb_screen_next(&it))
        if (it.data->root == m_root)
            screen = it.data;
    if (!screen)
        return;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem && !visual;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32)
            continue;
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                visual = visuals.data->visual_id;
                break;
            }
    }
    m_probe = xcb_generate_id(m_connection);
    m_probePlace = QRect(0, 0, 1, 1);
    if (visual) {
        const xcb_colormap_t colormap = xcb_generate_id(m_connection);
        xcb_create_colormap(m_connection, XCB_COLORMAP_ALLOC_NONE, colormap, m_root, visual);
        const uint32_t values[] = { 0, 0, 1, colormap };
        xcb_create_window(m_connection, 32, m_probe, m_root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
            values);
    } else {
        const uint32_t values[] = { XCB_BACK_PIXMAP_PARENT_RELATIVE, 1 };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_probe, m_root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    }
    // Whose it is, so that another reader of the windows does not take it for an application's
    // popup that says nothing of its owner.
    const quint32 pid = quint32(::getpid());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_probe, atom("_NET_WM_PID"),
        XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char windowClass[] = "vorix-perception-helper\0Vorix-perception-helper";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_probe, XCB_ATOM_WM_CLASS,
        XCB_ATOM_STRING, 8, sizeof windowClass, windowClass);
    xcb_map_window(m_connection, m_probe);
    xcb_flush(m_connection);
}

void X11Desktop::askForFrame(const QRect& area)
{
    if (!m_connection || !m_damage || !m_probe || area.isEmpty())
        return;
    // The pixel moves at every request, between the middle of the area and its neighbour: some
    // compositing managers draw a window that moved, but not always one that was only cleared.
    QPoint at = area.center();
    if (m_probePlace.topLeft() == at && area.width() > 1)
        at.rx() += at.x() < area.right() ? 1 : -1;
    m_frameArea = area;
    m_probePlace = QRect(at, QSize(1, 1));
    const uint32_t place[] = { uint32_t(int32_t(at.x())), uint32_t(int32_t(at.y())) };
    xcb_configure_window(m_connection, m_probe, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    // A change to draw also when the pixel is already there. What the server reports as drawn
    // before it took this request is not the frame asked for: an event carries the number of the
    // last request of this connection the server had taken when it was sent.
    m_frameRequest = xcb_clear_area(m_connection, 0, m_probe, 0, 0, 1, 1).sequence;
    m_frameWanted = true;
    m_frameSeen = false;
    xcb_flush(m_connection);
    if (m_checkpoint)
        m_checkpoint("frame asked");
}

bool X11Desktop::frameSeenBy(qint64 deadlineMs)
{
    try {
        const int descriptor = xcb_get_file_descriptor(m_connection);
        for (;;) {
            takeChanges(false);
            const qint64 left = deadlineMs - clockMs();
            if (m_frameSeen || left <= 0 || xcb_connection_has_error(m_connection))
                break;
            pollfd watched { descriptor, POLLIN, 0 };
            ::poll(&watched, 1, int(std::min<qint64>(left, 100)));
        }
    } catch (const ReadingCutShort&) {
        m_frameSeen = false;
    }
    return m_frameSeen;
}

bool X11Desktop::compositorDrew(const QRect& area, qint64 deadlineMs)
{
    if (!m_connection || !m_damage || !m_probe || area.isEmpty())
        return false;
    if (m_checkpoint)
        m_checkpoint("frame");
    // Two frames: the first one drawn after a request may have been composed before the
    // compositor read what changed (one stopped or starved in the middle of a frame sends the
    // rest of that stale frame once it runs again). A frame drawn for a change asked for once
    // the first one was seen was composed after the compositor took every event the server had
    // sent it before, the changes to the windows among them. The first is best asked for ahead
    // (askForFrame()), while the windows settle, so that only one frame's wait lies between the
    // readings around the grab.
    if (!m_frameWanted || m_frameArea != area)
        askForFrame(area);
    bool drawn = frameSeenBy(deadlineMs);
    m_drawingOfLastFrame.reset();
    if (drawn) {
        // What draws the screen as the frame is asked for draws that frame: the compositing
        // manager when it has the windows redirected (the server draws none of them on the
        // screen then), else the server itself.
        const Drawing drawing { compositorOwner(), probeRedirected() };
        askForFrame(area);
        drawn = frameSeenBy(deadlineMs);
        if (drawn)
            m_drawingOfLastFrame = drawing;
    }
    m_frameWanted = false;
    return drawn;
}

bool X11Desktop::blankScreenPossible()
{
    if (!m_connection)
        return false;
    const quint32 owner = compositorOwner();
    // No compositing manager: the server draws every window itself, so black is what they show,
    // unless a manager that ran while the desktop was watched gave them back (each shows black
    // until it has drawn itself again).
    if (owner == 0)
        return m_compositorSeen;
    // The frame waited for, drawn by the manager that draws the screen now, shows what it
    // shows; one that took over, or redirected the windows or gave them back, since may not
    // have drawn the screen yet.
    return m_drawingOfLastFrame != Drawing { owner, probeRedirected() };
}

WindowChanges X11Desktop::windowChanges(const QRect& area)
{
    if (!m_connection || !m_root)
        return {};
    takeChanges();
    const qint64 now = m_watching.elapsed();
    WindowChanges changes;
    qint64 lastMs = 0;
    qint64 lastMappingMs = 0;
    for (const Change& change : m_changes) {
        if (!area.isEmpty() && change.area && !change.area->intersects(area))
            continue;
        ++changes.count;
        lastMs = std::max(lastMs, change.atMs);
        if (change.mapped) {
            lastMappingMs = std::max(lastMappingMs, change.atMs);
            changes.mappings.append({ change.client, now - change.atMs, change.area });
        }
    }
    changes.msSinceLast = now - lastMs;
    changes.msSinceLastMapping = now - lastMappingMs;
    return changes;
}

bool X11Desktop::connectionEnded() const
{
    return m_connection && xcb_connection_has_error(m_connection);
}

qint64 X11Desktop::clockMs() { return m_watching.isValid() ? m_watching.elapsed() : 0; }

void X11Desktop::waitMs(int ms)
{
    if (m_checkpoint)
        m_checkpoint("wait");
    if (ms > 0)
        QThread::msleep(quint64(ms));
}

namespace {

// A compositing manager paints a change on its next frame, or over a fade of a few frames.
// Without one, the place a window left keeps its pixels until the application beneath has
// redrawn it (Qt and GTK windows have no background the server could fill in). Both are covered
// with room to spare for a busy machine.
constexpr int compositorLagMs = 150;
constexpr int redrawLagMs = 100;

} // namespace

bool X11Desktop::compositing()
{
    if (!m_connection)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom(name.constData())), nullptr));
    const bool running = !owner || owner->owner != XCB_NONE;
    m_compositorSeen = m_compositorSeen || running;
    return running;
}

int X11Desktop::repaintLagMs()
{
    if (!m_connection)
        return 0;
    return compositing() ? compositorLagMs : redrawLagMs;
}

QImage X11Desktop::grabRect(const DisplayInfo& display, const QRect& rect)
{
    const QList<QScreen*> screens
        = guiApplicationRunning() ? QGuiApplication::screens() : QList<QScreen*>();
    if (display.id < 0 || display.id >= screens.size())
        return {};
    QScreen* screen = screens.at(display.id);
    if (m_checkpoint)
        m_checkpoint("grab");
    // Through memory shared with the X server where it can: a large screen's pixels then cost a
    // copy, not seconds through the connection.
    QImage image = sharedPixels(rect);
    if (image.isNull()) {
        // Relative to the screen, which reads the root window: any rectangle of the desktop.
        const QRect local = rect.translated(-screen->geometry().topLeft());
        image
            = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    }
    if (m_checkpoint)
        m_checkpoint("grabbed");
    return image;
}

quint32 X11Desktop::topLevelOf(quint32 window)
{
    for (int hops = 0; m_connection && window != 0 && hops < 32; ++hops) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == m_root)
            return window;
        window = tree->parent;
    }
    return 0;
}

QImage X11Desktop::ownPixels(quint32 window, quint32 topLevel)
{
    const xcb_query_extension_reply_t* extension
        = xcb_get_extension_data(m_connection, &xcb_composite_id);
    if (!extension || !extension->present)
        return {};
    Reply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        m_connection, xcb_composite_query_version(m_connection, 0, 2), nullptr));
    if (!version || (version->major_version == 0 && version->minor_version < 2))
        return {};

    // Only a redirected window has a pixmap of its own; naming one of a window that is drawn
    // straight to the screen fails, and the caller falls back.
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    if (xcb_generic_error_t* error = xcb_request_check(m_connection,
            xcb_composite_name_window_pixmap_checked(m_connection, topLevel, pixmap))) {
        std::free(error);
        return {};
    }
    struct PixmapGuard
    {
        xcb_connection_t* connection;
        xcb_pixmap_t pixmap;
        ~PixmapGuard() { xcb_free_pixmap(connection, pixmap); }
    } guard { m_connection, pixmap };

    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, topLevel, 0, 0), nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, topLevel), nullptr));
    if (!geometry || !origin || !attributes || geometry->width == 0 || geometry->height == 0)
        return {};

    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, origin->dst_x, origin->dst_y,
            geometry->width, geometry->height, ~0u),
        nullptr));
    if (!image)
        return {};
    const QImage::Format format = pixelFormat(image->depth, { image->visual, attributes->visual });
    const qsizetype bytesPerLine = qsizetype(geometry->width) * 4;
    if (format == QImage::Format_Invalid
        || xcb_get_image_data_length(image.get()) < bytesPerLine * geometry->height)
        return {};
    QImage pixels = QImage(
        xcb_get_image_data(image.get()), geometry->width, geometry->height, bytesPerLine, format)
                        .copy();
    makeOpaque(pixels);
    return pixels;
}

QImage::Format X11Desktop::pixelFormat(quint8 depth, std::initializer_list<quint32> visualIds)
{
    // 32-bit pixels in the byte order of this machine with the usual 8-bit channels; any other
    // layout is left to a slower way rather than decoded wrongly.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return QImage::Format_Invalid;
    bool standardVisual = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(xcb_setup_roots_iterator(setup).data);
         depths.rem && !standardVisual; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (std::find(visualIds.begin(), visualIds.end(), visuals.data->visual_id)
                != visualIds.end()) {
                standardVisual = visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                    && visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00
                    && visuals.data->blue_mask == 0xff;
                break;
            }
        }
    }
    if (!standardVisual)
        return QImage::Format_Invalid;
    if (depth == 24)
        return QImage::Format_RGB32;
    if (depth == 32)
        return QImage::Format_ARGB32_Premultiplied;
    return QImage::Format_Invalid;
}

void X11Desktop::makeOpaque(QImage& pixels)
{
    if (pixels.format() != QImage::Format_RGB32)
        return;
    // The X server leaves the unused byte at zero; Qt expects it opaque.
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] |= 0xff000000u;
    }
}

namespace {

// A segment of memory shared with the X server, attached on both sides while it lives.
class SharedSegment
{
public:
    SharedSegment(xcb_connection_t* connection, size_t size)
        : m_connection(connection)
    {
        const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0)
            return;
        void* address = ::shmat(id, nullptr, 0);
        // Freed once both sides have let go of it, whatever happens below.
        ::shmctl(id, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1))
            return;
        m_address = static_cast<uchar*>(address);
        // A server on another machine, or in another namespace, cannot attach it.
        const xcb_shm_seg_t segment = xcb_generate_id(connection);
        if (xcb_generic_error_t* error = xcb_request_check(
                connection, xcb_shm_attach_checked(connection, segment, quint32(id), 0))) {
            std::free(error);
            return;
        }
        m_segment = segment;
    }
    ~SharedSegment()
    {
        if (m_segment)
            xcb_shm_detach(m_connection, m_segment);
        if (m_address)
            ::shmdt(m_address);
    }
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    bool attached() const { return m_segment != 0; }
    quint32 segment() const { return m_segment; }
    const uchar* data() const { return m_address; }

private:
    xcb_connection_t* m_connection;
    uchar* m_address = nullptr;
    quint32 m_segment = 0;
};

// Memory for a large image in pages of 2 MB where the system has them: touching the pages of a
// screen's image one small page at a time costs more than reading it from the X server.
uchar* largeImageMemory(size_t size)
{
    constexpr size_t hugePage = size_t(2) << 20;
    void* memory = nullptr;
    if (::posix_memalign(&memory, hugePage, (size + hugePage - 1) / hugePage * hugePage) != 0)
        return nullptr;
    ::madvise(memory, size, MADV_HUGEPAGE);
    return static_cast<uchar*>(memory);
}

void freeImageMemory(void* memory) { std::free(memory); }

} // namespace

QImage X11Desktop::sharedPixels(const QRect& rect)
{
    const xcb_query_extension_reply_t* extension
        = xcb_get_extension_data(m_connection, &xcb_shm_id);
    if (!extension || !extension->present || rect.isEmpty() || !m_root)
        return {};
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr));
    Reply<xcb_get_geometry_reply_t> root(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, m_root), nullptr));
    if (!attributes || !root)
        return {};
    const QImage::Format format = pixelFormat(root->depth, { attributes->visual });
    if (format == QImage::Format_Invalid)
        return {};
    // Read in bands through two small segments in turn, the server filling one while the other
    // is copied out: fresh memory is slow to touch the first time, and the segments' pages are
    // touched once for the whole screen.
    const qsizetype bytesPerLine = qsizetype(rect.width()) * 4;
    constexpr size_t bandBytes = size_t(4) << 20;
    const int bandRows
        = int(std::clamp<qsizetype>(qsizetype(bandBytes) / bytesPerLine, 1, rect.height()));
    const size_t segmentSize = size_t(bytesPerLine) * size_t(bandRows);
    const SharedSegment segments[2]
        = { { m_connection, segmentSize }, { m_connection, segmentSize } };
    if (!segments[0].attached() || !segments[1].attached())
        return {};
    uchar* memory = largeImageMemory(size_t(bytesPerLine) * size_t(rect.height()));
    if (!memory)
        return {};
    QImage pixels(
        memory, rect.width(), rect.height(), bytesPerLine, format, freeImageMemory, memory);
    const int bands = (rect.height() + bandRows - 1) / bandRows;
    const auto ask = [&](int band) {
        const int top = band * bandRows;
        return xcb_shm_get_image(m_connection, m_root, int16_t(rect.x()), int16_t(rect.y() + top),
            uint16_t(rect.width()), uint16_t(std::min(bandRows, rect.height() - top)), ~0u,
            XCB_IMAGE_FORMAT_Z_PIXMAP, segments[band % 2].segment(), 0);
    };
    xcb_shm_get_image_cookie_t asked[2] = { ask(0), {} };
    if (bands > 1)
        asked[1] = ask(1);
    for (int band = 0; band < bands; ++band) {
        Reply<xcb_shm_get_image_reply_t> image(
            xcb_shm_get_image_reply(m_connection, asked[band % 2], nullptr));
        const int top = band * bandRows;
        const int rows = std::min(bandRows, rect.height() - top);
        if (!image || image->size < quint32(bytesPerLine * rows)) {
            if (band + 1 < bands)
                xcb_discard_reply(m_connection, asked[(band + 1) % 2].sequence);
            return {};
        }
        std::memcpy(pixels.scanLine(top), segments[band % 2].data(), size_t(bytesPerLine * rows));
        if (band + 2 < bands)
            asked[band % 2] = ask(band + 2);
    }
    makeOpaque(pixels);
    return pixels;
}

WindowCovering X11Desktop::coveringOf(const WindowInfo& window)
{
    if (!m_connection)
        return {};
    const quint32 topLevel = topLevelOf(quint32(window.id));
    const xcb_window_t id = xcb_window_t(window.id);
    const auto originCookie = xcb_translate_coordinates(m_connection, id, m_root, 0, 0);
    const auto geometryCookie = xcb_get_geometry(m_connection, id);
    Reply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(m_connection, originCookie, nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    if (!topLevel || !origin || !geometry)
        return {};
    WindowCovering covering;
    covering.place = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);

    // The root's children come bottom to top: everything after the target's top level lies on
    // top of it, window-manager frames, menus and other override-redirect windows alike.
    const QList<RootChild> children = rootChildren();
    qsizetype index = 0;
    while (index < children.size() && children[index].window != topLevel)
        ++index;
    std::vector<xcb_get_geometry_cookie_t> above;
    for (++index; index < children.size(); ++index)
        if (children[index].viewable)
            above.push_back(xcb_get_geometry(m_connection, children[index].window));
    for (const xcb_get_geometry_cookie_t& cookie : above) {
        Reply<xcb_get_geometry_reply_t> aboveGeometry(
            xcb_get_geometry_reply(m_connection, cookie, nullptr));
        if (!aboveGeometry)
            continue;
        const int border = 2 * aboveGeometry->border_width;
        covering.covered += QRect(aboveGeometry->x, aboveGeometry->y, aboveGeometry->width + border,
            aboveGeometry->height + border)
                                .intersected(covering.place);
    }
    return covering;
}

QImage X11Desktop::ownPixelsOf(const WindowInfo& window)
{
    if (!m_connection)
        return {};
    const quint32 topLevel = topLevelOf(quint32(window.id));
    return topLevel ? ownPixels(quint32(window.id), topLevel) : QImage();
}

QImage X11Desktop::screenPixelsOf(const WindowInfo& window)
{
    QScreen* screen = guiApplicationRunning() ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return {};
    if (m_checkpoint)
        m_checkpoint("grab");
    QImage image = screen->grabWindow(WId(window.id)).toImage();
    if (m_checkpoint)
        m_checkpoint("grabbed");
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace Perception
