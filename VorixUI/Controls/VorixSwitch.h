#pragma once

#include <QAbstractButton>

// An on/off switch: a capsule track, accent-tinted when on, with a round knob. Checkable; clicking
// or pressing Space flips it and emits toggled.
class VorixSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VorixSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
