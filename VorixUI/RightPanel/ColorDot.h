#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

// A filled circle of a theme colour centred in its frame (status dots of chips, tasks, pulses).
class ColorDot : public QWidget
{
    Q_OBJECT
public:
    ColorDot(VorixTheme::ColorRole role, int diameter, QWidget* parent = nullptr);
    VorixTheme::ColorRole role() const { return m_role; }
    void setRole(VorixTheme::ColorRole role);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorixTheme::ColorRole m_role;
    int m_diameter;
};
