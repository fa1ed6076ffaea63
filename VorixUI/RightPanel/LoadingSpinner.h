#pragma once

#include <QWidget>

class ContinuousAnimation;

// The small indeterminate progress indicator: an arc in `textMuted` turning while it is visible,
// still while hidden (no work for a panel that is off screen).
class LoadingSpinner : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ContinuousAnimation* m_spin = nullptr;
    qreal m_angle = 0;
};
