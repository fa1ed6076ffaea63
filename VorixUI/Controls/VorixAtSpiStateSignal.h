#pragma once

class QAccessibleEvent;

// Qt's AT-SPI bridge (Linux) passes only changes of checked, enabled, active and focused on to
// the accessibility bus: a screen reader never hears a disclosure open or close, nor a tab become
// the selected one. This sends the expanded and selected state changes itself, as
// "object:state-changed:expanded" and "object:state-changed:selected", in the form and on the
// connection Qt's bridge uses, so the path names the same object the bridge serves.
class VorixAtSpiStateSignal
{
public:
    // Hand every state change here after Qt has had it (QAccessible::updateAccessibility).
    // Nothing happens unless it changes `expanded` or `selected` and the application is
    // connected to an accessibility bus with assistive technology on.
    static void relay(QAccessibleEvent* event);
};
