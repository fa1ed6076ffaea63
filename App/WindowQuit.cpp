#include "WindowQuit.h"

#include "Core/Platform/ApplicationQuit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

quint32 internAtom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie
        = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    std::free(reply);
    return atom;
}

// The desktop's Quit shortcut; Ctrl+Q where the platform names none (a Windows-like key scheme,
// which leaves Quit to the window's close), as Linux desktops have it.
bool isQuitKey(const QKeyEvent& key)
{
    static const QList<QKeySequence> quitKeys = [] {
        QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Quit);
        if (keys.isEmpty())
            keys.append(QKeySequence(Qt::CTRL | Qt::Key_Q));
        return keys;
    }();
    return quitKeys.contains(QKeySequence(key.keyCombination()));
}

} // namespace

WindowQuit::WindowQuit(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    QCoreApplication::instance()->installEventFilter(this);
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
        : nullptr;
    if (x11 && x11->connection()) {
        m_protocolsAtom = internAtom(x11->connection(), "WM_PROTOCOLS");
        m_deleteWindowAtom = internAtom(x11->connection(), "WM_DELETE_WINDOW");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

WindowQuit::~WindowQuit()
{
    if (m_deleteWindowAtom)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowQuit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowBlocked && watched == m_window)
        m_blocked = true;
    else if (event->type() == QEvent::WindowUnblocked && watched == m_window)
        m_blocked = false;
    else if (event->type() == QEvent::KeyPress) {
        // Seen here before any widget: an editor has no use for it, and a sheet's window is not
        // the main window's, so a shortcut of the window would not reach it.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched->isWidgetType() && isQuitKey(*key)) {
            if (!key->isAutoRepeat())
                ApplicationQuit::now();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool WindowQuit::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_blocked || eventType != "xcb_generic_event_t")
        return false;
    const auto* generic = static_cast<const xcb_generic_event_t*>(message);
    if ((generic->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != m_protocolsAtom
        || client->data.data32[0] != m_deleteWindowAtom
        || !m_window->testAttribute(Qt::WA_WState_Created)
        || client->window != quint32(m_window->winId()))
        return false;
    // Qt would drop it: the window is blocked by the sheet.
    ApplicationQuit::now();
    return true;
}
