#pragma once

#include <QWidget>

// The product's mark: a white calligraphic omega, optionally on a black square with rounded
// corners, drawn in the largest square that fits the widget and centred in it. The size says
// where the mark is meant to stand; the drawing does not depend on it.
class VorixBrandMark : public QWidget
{
    Q_OBJECT
public:
    enum class Size { sidebar, loginHero };

    VorixBrandMark(Size size, bool includeBackground, QWidget* parent = nullptr);

    Size markSize() const { return m_size; }
    bool includesBackground() const { return m_includeBackground; }

    // The square the mark is drawn in, within the widget's rectangle.
    static QRectF markRect(const QRectF& area);
    // The background square's corner radius for a side: side * 2/13.
    static double cornerRadius(double side);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
    bool m_includeBackground;
};
