#pragma once

#include <QProxyStyle>

// The application's widget style: Fusion with the theme's palette, and the controls Fusion would
// draw in its own plain look painted like the rest of the interface: combo boxes as the rounded
// field frame with a chevron, scroll bars as a thin rounded handle on a clear track without arrow
// buttons, and a multi-line text field that has the focus outlined as a one-line field is. Set once
// on the application (VorixApp::applyAppearance); the screenshot tests use it too.
class VorixStyle : public QProxyStyle
{
    Q_OBJECT
public:
    VorixStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
        QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
        SubControl subControl, const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr, QStyleHintReturn* returnData = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
