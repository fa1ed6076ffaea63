#pragma once

#include "CoreAnimationPulseShape.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

class ContinuousAnimation;

// A filled shape whose opacity breathes between two values for ever: from the lower bound up to
// the upper one in half a period, eased in and out, and back. One animation per pulse repaints
// only the pulse itself, and it stops while the pulse is hidden. Every change of configuration
// restarts the cycle from the lower bound.
//
// A period of 0 or less shows the shape steadily at the lower bound; a corner radius is clamped
// to 0 .. half the smaller side.
class CoreAnimationPulse : public QWidget
{
    Q_OBJECT
public:
    struct OpacityRange
    {
        double lower = 0;
        double upper = 1;
        bool operator==(const OpacityRange&) const = default;
    };

    CoreAnimationPulse(CoreAnimationPulseShape shape, const QColor& tint, double period,
        OpacityRange opacityRange, QSizeF size, QWidget* parent = nullptr);

    void configure(CoreAnimationPulseShape shape, const QColor& tint, double period,
        OpacityRange opacityRange, QSizeF size);

    CoreAnimationPulseShape shape() const { return m_shape; }
    QColor tint() const { return m_tint; }
    double period() const { return m_period; }
    OpacityRange opacityRange() const { return m_range; }
    QSizeF pulseSize() const { return m_size; }

    // The opacity the shape is drawn with now.
    double currentOpacity() const { return m_opacity; }
    bool isAnimating() const;

    // The opacity at a point of the cycle (phase 0..1): lower at 0 and 1, upper at 0.5.
    static double opacityAt(double phase, OpacityRange range);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restart();

    CoreAnimationPulseShape m_shape;
    QColor m_tint;
    double m_period = 1;
    OpacityRange m_range;
    QSizeF m_size;
    double m_opacity = 0;
    ContinuousAnimation* m_animation = nullptr;
};
