#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

#include <optional>

// A coloured dot, 8 pixels, with an optional label after it in the same colour. A label that is
// present is drawn, also when empty (with its 6-pixel spacing).
class VorixStatusDot : public QWidget
{
    Q_OBJECT
public:
    enum class Tone { success, warning, danger, neutral };

    VorixStatusDot(Tone tone, std::optional<QString> label, QWidget* parent = nullptr);

    void setTone(Tone tone);
    void setLabel(std::optional<QString> label);
    Tone tone() const { return m_tone; }
    std::optional<QString> label() const { return m_label; }

    static VorixTheme::ColorRole role(Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tone m_tone;
    std::optional<QString> m_label;
};
