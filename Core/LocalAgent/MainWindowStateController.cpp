/*
 * Restores and records window frames through one event filter on the application. The first Show
 * of a qualifying window queues restoreFrame(), which takes the stored or default frame and passes
 * it through fittedFrame(). Later moves and resizes overwrite a single pending frame and restart a
 * timer, and recordFrame() writes it when the timer fires, on quit or in detachAll(). Since there
 * is one pending frame and one key, the window moved last decides what is stored. The UserDefaults
 * given to attachWindow() is held by reference and must outlive the observer.
 */
#include "MainWindowStateController.h"

#include "Support/UserDefaults.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariantMap>
#include <QWindow>

namespace MainWindowStateController {

namespace {

// A window dragged or resized moves many times a second; its frame is stored once it rests.
constexpr int settleMilliseconds = 300;

// Watches every window of the application: the first show restores, moves and resizes record
// once they have settled (and at quit).
class FrameObserver : public QObject
{
public:
    explicit FrameObserver(Vorix::UserDefaults& defaults)
        : m_defaults(defaults)
    {
        m_settle.setSingleShot(true);
        m_settle.setInterval(settleMilliseconds);
        connect(&m_settle, &QTimer::timeout, this, [this] { recordFrame(m_defaults, m_frame); });
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &FrameObserver::storePending);
    }

    void forget() { m_restored.clear(); }
    // The frame of a move or resize that has not settled yet, stored now.
    void storePending()
    {
        if (!m_settle.isActive())
            return;
        m_settle.stop();
        recordFrame(m_defaults, m_frame);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Events of every kind pass through this filter, so the cheap type test comes first. It
        // returns false throughout, so they still reach their targets.
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !isQualifyingWindow(window))
            return false;
        if (type == QEvent::Show) {
            // A window hidden and shown again is not restored twice. Entries are QPointers, which
            // turn null with their window, so a new window at the same address is not taken for an
            // old one.
            if (!m_restored.contains(window)) {
                m_restored.append(window);
                // Once the window is on screen, so the platform takes the new frame as a move.
                QPointer<QWindow> guard(window);
                Vorix::UserDefaults* defaults = &m_defaults;
                QMetaObject::invokeMethod(
                    window,
                    [guard, defaults] {
                        if (guard)
                            restoreFrame(guard, *defaults);
                    },
                    Qt::QueuedConnection);
            }
        } else if (m_restored.contains(window)) {
            // Frames from before the restore are the platform's placement, not the user's.
            m_frame = window->geometry();
            // Starting a running timer begins the 300 ms anew, so it fires only after the last
            // event of a drag.
            m_settle.start();
        }
        return false;
    }

private:
    Vorix::UserDefaults& m_defaults;
    QList<QPointer<QWindow>> m_restored;
    QTimer m_settle;
    QRectF m_frame;
};

// Turns null when detachAll() deletes the observer or the application deletes it as its child,
// after which attachWindow() can work again.
QPointer<FrameObserver> observer;

std::optional<double> numberIn(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    // QVariant would also convert "300" or true to a number; here only real number types count.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

QScreen* screenOf(const QWindow* window)
{
    QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

} // namespace

QRectF RecordedDefault::frame(const QRectF& screen) const
{
    // Uses only the screen's origin, so the result may reach past a small screen until
    // fittedFrame() corrects it.
    return QRectF(screen.x() + topLeftX, screen.y() + topLeftY, width, height);
}

RecordedDefault recordedDefault() { return RecordedDefault { 2216, 30, 1624, 2130 }; }

void attachWindow(Vorix::UserDefaults& defaults)
{
    if (observer || !QGuiApplication::instance())
        return;
    observer = new FrameObserver(defaults);
    observer->setParent(QGuiApplication::instance());
    QGuiApplication::instance()->installEventFilter(observer);
}

void detachAll()
{
    if (!observer)
        return;
    QGuiApplication::instance()->removeEventFilter(observer);
    observer->storePending();
    observer->forget();
    delete observer;
}

void restoreFrame(QWindow* window, Vorix::UserDefaults& defaults)
{
    QScreen* screen = screenOf(window);
    QRectF frame;
    if (const std::optional<QRectF> stored = storedFrame(defaults)) {
        frame = *stored;
    } else {
        const QRectF screenFrame = screen ? QRectF(screen->geometry()) : QRectF(0, 0, 1920, 1080);
        frame = recordedDefault().frame(screenFrame);
    }
    // The title bar and borders must fit too: fit the outer frame, keep the client area.
    const QMargins margins = window->frameMargins();
    const QRectF outer = frame.marginsAdded(QMarginsF(margins));
    // On a 1920 × 1080 screen at the origin, without panels and with a 30 pixel title bar, the
    // default frame has the outer frame (2216, 0, 1624, 2160). It is fitted to (296, 0, 1624,
    // 1080), which leaves the client area (296, 30, 1624, 1050).
    const QRectF fitted = fittedFrame(screen, outer).marginsRemoved(QMarginsF(margins));
    window->setGeometry(fitted.toRect());
}

void recordFrame(Vorix::UserDefaults& defaults, const QRectF& frame)
{
    defaults.setValue(QLatin1String(defaultsKey),
        QVariantMap { { QStringLiteral("x"), frame.x() }, { QStringLiteral("y"), frame.y() },
            { QStringLiteral("w"), frame.width() }, { QStringLiteral("h"), frame.height() } });
}

std::optional<QRectF> storedFrame(const Vorix::UserDefaults& defaults)
{
    const QVariant value = defaults.value(QLatin1String(defaultsKey));
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const auto x = numberIn(map, "x");
    const auto y = numberIn(map, "y");
    const auto w = numberIn(map, "w");
    const auto h = numberIn(map, "h");
    if (!x || !y || !w || !h)
        return std::nullopt;
    // The negated >= rejects NaN too. recordFrame() does store smaller frames, but they are
    // ignored here and the default takes their place.
    if (!(*w >= minimumWidth) || !(*h >= minimumHeight))
        return std::nullopt;
    return QRectF(*x, *y, *w, *h);
}

void clearStoredFrame(Vorix::UserDefaults& defaults)
{
    defaults.remove(QLatin1String(defaultsKey));
}

QRectF fittedFrame(const std::optional<QRectF>& visibleFrame, const QRectF& frame)
{
    if (!visibleFrame)
        return frame;
    const QRectF& visible = *visibleFrame;
    // The size is shrunk first, so it fits the area. Once the right and bottom edges are pulled
    // in, the left and top checks cannot push them out again.
    const double width = std::min(frame.width(), visible.width());
    const double height = std::min(frame.height(), visible.height());
    double x = frame.x();
    double y = frame.y();
    if (x + width > visible.x() + visible.width())
        x = visible.x() + visible.width() - width;
    if (y + height > visible.y() + visible.height())
        y = visible.y() + visible.height() - height;
    if (x < visible.x())
        x = visible.x();
    if (y < visible.y())
        y = visible.y();
    return QRectF(x, y, width, height);
}

QRectF fittedFrame(const QScreen* screen, const QRectF& frame)
{
    return fittedFrame(
        screen ? std::optional<QRectF>(QRectF(screen->availableGeometry())) : std::nullopt, frame);
}

bool isQualifyingWindow(const QWindow* window)
{
    if (!window || window->type() != Qt::Window)
        return false;
    const Qt::WindowFlags flags = window->flags();
    if (flags.testFlag(Qt::FramelessWindowHint))
        return false;
    // A window whose size is fixed cannot be resized.
    return window->minimumSize() != window->maximumSize();
}

} // namespace MainWindowStateController
