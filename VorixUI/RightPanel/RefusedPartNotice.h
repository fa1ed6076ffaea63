#pragma once

#include "Core/RightPanel/RightPanelRefusedPart.h"
#include "VorixUI/Controls/VorixOutOfDateNotice.h"

// The line shown where a part of the panel is shown while its read failed in the last refresh (its
// answer refused for its size, or any other failure): what is shown is what last loaded and may
// not be current, or, when none of it ever loaded, that it could not be loaded yet; then why. Hidden while none of its parts is
// refused. Every view that shows one of those lists (the dashboard's cards, the attention inbox)
// says so with this line, and shows no empty state for a list that never loaded.
class RefusedPartNotice : public VorixOutOfDateNotice
{
    Q_OBJECT
public:
    // The line of the lists `parts`, shown together in one place.
    explicit RefusedPartNotice(QList<RightPanelOptionalPart> parts, QWidget* parent = nullptr);

    // Shows the line for what the last refresh refused (RightPanelSnapshot::refusedForSize).
    void follow(const QList<RightPanelRefusedPart>& refused);

private:
    QList<RightPanelOptionalPart> m_parts;
};
