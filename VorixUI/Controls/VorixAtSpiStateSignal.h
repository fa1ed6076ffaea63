#pragma once

class QAccessibleEvent;

// Qt's AT-SPI bridge (Linux) passes only changes of checked, enabled, active and focused on to
// the accessibility bus: a screen reader never hears a disclosure open or close, a tab become
// the selected one, nor a button become busy. This sends the expanded, selected and busy state
// changes itself, as "object:state-changed:expanded", "object:state-changed:selected" and
// "object:state-changed:busy", in the form and on the
// connection Qt's bridge uses, so the path names the same object the bridge serves.
class VorixAtSpiStateSignal
{
public:
    // Hand every state change here after Qt has had it (QAccessible::updateAccessibility).
    // Nothing happens unless it changes `expanded`, `selected` or `busy` and the application is
    // connected to an accessibility bus with assistive technology on.
    static void relay(QAccessibleEvent* event);
};
