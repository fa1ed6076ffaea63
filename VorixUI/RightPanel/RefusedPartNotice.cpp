#include "RefusedPartNotice.h"

#include "Core/L10n/VorixL10n.h"

RefusedPartNotice::RefusedPartNotice(QList<RightPanelOptionalPart> parts, QWidget* parent)
    : VorixOutOfDateNotice(parent)
    , m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("refusedForSizeNotice"));
    setReason(UserErrorMessage::keyed(VorixL10n::Key::errorTooLarge));
}

void RefusedPartNotice::follow(const QList<RightPanelRefusedPart>& refused)
{
    bool isRefused = false;
    bool keepsEarlierData = false;
    for (const RightPanelOptionalPart part : std::as_const(m_parts)) {
        if (const auto refusal = RightPanelRefusals::of(refused, part)) {
            // The first failed part's reason: parts shown together fail together, mostly.
            if (!isRefused) {
                setReason(refusal->reason.isEmpty() ? std::nullopt
                                                    : std::optional(refusal->reason));
            }
            isRefused = true;
            keepsEarlierData = keepsEarlierData || refusal->keepsEarlierData;
        }
    }
    // What is shown is what loaded last, or, when none of it ever did, nothing.
    setNothingLoaded(isRefused && !keepsEarlierData);
    setVisible(isRefused);
}
