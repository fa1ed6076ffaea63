#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

// A thin bar, 4 pixels high, filled from the left in proportion to a fraction, in a colour role,
// over a raised-surface track. It takes the width it is offered.
class VorixProgressBar : public QWidget
{
    Q_OBJECT
public:
    VorixProgressBar(double fraction, VorixTheme::ColorRole tone, QWidget* parent = nullptr);

    // Stores the fraction clamped: 0 or less gives 0, above 1 gives 1. A value that is not a
    // number is kept and draws an empty track.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    void setTone(VorixTheme::ColorRole tone);
    VorixTheme::ColorRole tone() const { return m_tone; }

    static double clampFraction(double fraction);
    // The filled width for an offered width: never below 0, and 0 for a fraction that is not a
    // number.
    static double fillWidth(double fraction, double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    VorixTheme::ColorRole m_tone;
};
