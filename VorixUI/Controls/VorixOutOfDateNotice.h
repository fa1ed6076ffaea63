#pragma once

#include "VorixLabel.h"

#include "Core/L10n/UserErrorMessage.h"

#include <optional>

// The line under data kept from before a failed load: what is shown is what last loaded and may
// not be current. Every view that keeps its data through a failure shows this same line while
// its controller says the last load failed, and hides it once a load succeeds again. Hidden at
// first; follows the language.
class VorixOutOfDateNotice : public VorixLabel
{
    Q_OBJECT
public:
    explicit VorixOutOfDateNotice(QWidget* parent = nullptr);

    // Nothing was ever loaded: there is no earlier data to call old, so the line says the load
    // failed instead.
    void setNothingLoaded(bool nothingLoaded);
    // Why the last load failed, when known: said after the line, in the language shown.
    void setReason(std::optional<UserErrorMessage> reason);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateText();

    bool m_nothingLoaded = false;
    std::optional<UserErrorMessage> m_reason;
};
