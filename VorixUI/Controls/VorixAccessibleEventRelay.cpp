/*
 * Registers interface factories with Qt and passes each event on in a fixed order: the observer,
 * Qt's own accessibility update, then the AT-SPI state signal.
 */
#include "VorixAccessibleEventRelay.h"

#include "VorixAtSpiStateSignal.h"

#include <algorithm>
#include <vector>

void VorixAccessibleEventRelay::installFactoryOnce(QAccessible::InterfaceFactory factory)
{
    // Shared by all relays, so a factory two kinds of widget both pass reaches Qt once.
    static std::vector<QAccessible::InterfaceFactory> installed;
    if (std::find(installed.begin(), installed.end(), factory) != installed.end())
        return;
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

bool VorixAccessibleEventRelay::listening() const
{
    return m_observer || QAccessible::isActive();
}

void VorixAccessibleEventRelay::send(QAccessibleEvent* event) const
{
    if (m_observer)
        m_observer(event);
    QAccessible::updateAccessibility(event);
    VorixAtSpiStateSignal::relay(event);
}
