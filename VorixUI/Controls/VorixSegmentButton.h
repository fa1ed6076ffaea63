#pragma once

#include "VorixSegmentStyle.h"

#include <QAbstractButton>

// One segment of a segmented selector: 28 pixels high, an accent fill and bold title when
// selected, a muted title otherwise, drawn at 85 % opacity while held down. The container style is
// carried along but does not change the segment's look.
class VorixSegmentButton : public QAbstractButton
{
    Q_OBJECT
public:
    VorixSegmentButton(
        const QString& title, bool isSelected, VorixSegmentStyle style, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    VorixSegmentStyle segmentStyle() const { return m_style; }

    // The opacity the segment is drawn with now.
    qreal drawnOpacity() const { return isDown() ? 0.85 : 1.0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // The selection follows only setSelected: a click asks, the owner decides.
    void nextCheckState() override { }
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected;
    VorixSegmentStyle m_style;
};
