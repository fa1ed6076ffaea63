/*
 * Collects texts in a queue per window and speaks them by showing a tiny child widget that bears
 * them as its name. Announcing finds or creates that widget, queues the text and starts a
 * zero-length timer; when it fires, the queue is joined, shown and left to a second timer to hide.
 */
#include "VorixAnnouncer.h"

#include "VorixAccessibleElement.h"

#include <QTimer>

namespace {
const char* const announcerName = "vorixAnnouncer";
} // namespace

VorixAnnouncer::VorixAnnouncer(QWidget* window)
    : QWidget(window)
{
    setObjectName(QString::fromLatin1(announcerName));
    // A notification before Qt makes its interface, which it then keeps.
    VorixAccessibleElement::install(this, VorixAccessibleElement::spokenWhenShown);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
    m_say = new QTimer(this);
    m_say->setSingleShot(true);
    m_say->setInterval(0);
    connect(m_say, &QTimer::timeout, this, &VorixAnnouncer::say);
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    m_hide->setInterval(shownMilliseconds);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
}

void VorixAnnouncer::announce(QWidget* from, const QString& text)
{
    QWidget* window = from ? from->window() : nullptr;
    if (!window || text.isEmpty())
        return;
    VorixAnnouncer* announcer = of(window);
    if (!announcer)
        announcer = new VorixAnnouncer(window);
    // A text already waiting is not queued twice. Starting the timer again only restarts it, so
    // several calls in one turn lead to a single announcement.
    if (!announcer->m_waiting.contains(text))
        announcer->m_waiting.append(text);
    announcer->m_say->start();
}

// Looks at direct children only, so the element of a dialog nested under this window is not taken
// for the window's own.
VorixAnnouncer* VorixAnnouncer::of(QWidget* window)
{
    return window ? window->findChild<VorixAnnouncer*>(
               QString::fromLatin1(announcerName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void VorixAnnouncer::say()
{
    // Empties the queue as it reads it, so the next announcement starts afresh.
    const QString text = std::exchange(m_waiting, {}).join(QLatin1Char(' '));
    if (text.isEmpty())
        return;
    // Hidden first, so the alert appears anew and is read again.
    hide();
    // Named while still hidden, so the new text is in place when the element appears.
    setAccessibleName(text);
    show();
    raise();
    // Restarts the countdown, giving a replacing text its full time.
    m_hide->start();
}
