#pragma once

#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

// A named symbol drawn centred in a fixed frame, tinted with a theme colour. The symbol is drawn
// in the box a symbol takes beside text of `fontPixelSize`.
class VorixSymbolView : public QWidget
{
    Q_OBJECT
public:
    VorixSymbolView(const QString& name, int fontPixelSize, VorixTheme::ColorRole role,
        QWidget* parent = nullptr);

    void setName(const QString& name);
    QString name() const { return m_name; }
    void setRole(VorixTheme::ColorRole role);
    void setColor(const QColor& color);
    void setWeight(VorixSymbols::Weight weight);
    // The frame the symbol is centred in; by default the symbol's own box.
    void setFrameSize(QSize size);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_fontPixelSize;
    QColor m_color;
    VorixSymbols::Weight m_weight = VorixSymbols::Weight::regular;
};
