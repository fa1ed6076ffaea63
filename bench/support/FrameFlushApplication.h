#pragma once

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <functional>

// The application object of the start-up measurements: it tells when the event that painted a
// frame has been handled, and the frame has then been flushed to the window system. (A zero-time
// timer started at the paint would also wait for every event queued before it, which is not part
// of the frame.)
class FrameFlushApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // Call at a paint: painted() then says once the event that painted has been handled.
    void notePaint() { m_paintDepth = m_depth; }
    bool painted() const { return m_paintDepth > 0 && m_depth < std::max(1, m_paintDepth - 1); }
    void clearPaint() { m_paintDepth = 0; }

    // Called on the main thread after each of its events has been handled.
    std::function<void()> eventHandled;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Other threads deliver their own events through here too; frames are the main thread's.
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (eventHandled)
            eventHandled();
        return handled;
    }

private:
    // How many events are being delivered, one inside the other.
    int m_depth = 0;
    // The depth of the paint event noted; 0 when none.
    int m_paintDepth = 0;
};
