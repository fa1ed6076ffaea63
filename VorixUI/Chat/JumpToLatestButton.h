#pragma once

#include <QAbstractButton>

// The round floating button over the transcript's bottom trailing corner that brings the reader
// back to the newest message: an arrow on an elevated circle with a thin outline and a soft
// shadow. The widget is larger than the circle by the shadow's room; `circleRect` is the circle.
class JumpToLatestButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit JumpToLatestButton(QWidget* parent = nullptr);

    static constexpr int diameter = 36;
    // Room around the circle for the shadow (blur 8, 4 down).
    static constexpr int shadowMargin = 12;

    QRect circleRect() const;
    QSize sizeHint() const override;
    void updateTexts();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void changeEvent(QEvent* event) override;
};
