#pragma once

#include <QWidget>

#include <functional>
#include <optional>

// The thin separator between the sidebar and the chat column. Dragging it proposes a new sidebar
// width to its owner on every movement, from the width the sidebar had when the drag began, so
// the drag follows the pointer even while the owner clamps; it knows no limits itself. Hovering
// shows the left-right resize cursor. 8 pixels wide, a 1-pixel line in the middle.
class ResizableSidebarDivider : public QWidget
{
    Q_OBJECT
public:
    using ResizeHandler = std::function<void(double)>;

    ResizableSidebarDivider(double currentWidth, ResizeHandler onResize, QWidget* parent = nullptr);

    // The sidebar's width as the owner currently lays it out.
    void setCurrentWidth(double width) { m_currentWidth = width; }
    double currentWidth() const { return m_currentWidth; }
    bool isDragging() const { return m_dragStartWidth.has_value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void propose(double globalX);

    double m_currentWidth;
    ResizeHandler m_onResize;
    std::optional<double> m_dragStartWidth;
    double m_dragOriginX = 0;
};
