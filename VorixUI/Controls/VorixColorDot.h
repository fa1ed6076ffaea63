#pragma once

#include <QColor>
#include <QWidget>

// A filled circle of one colour, `diameter` pixels square: the state mark of a status row.
class VorixColorDot : public QWidget
{
    Q_OBJECT
public:
    explicit VorixColorDot(int diameter, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
