#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractButton>

#include <optional>

// The right panel's plain text buttons (module tabs, "+ Add", "Show all", "Send feedback",
// "Refresh"): a text with an optional trailing symbol on an optional rounded fill, drawn from one
// style record. Keyboard focus draws the shared focus ring. The text is drawn as given.
class PanelButton : public QAbstractButton
{
    Q_OBJECT
public:
    struct Style
    {
        int fontSize = 12;
        QFont::Weight weight = QFont::DemiBold;
        VorixTheme::ColorRole foreground = VorixTheme::ColorRole::accent;
        std::optional<VorixTheme::ColorRole> fill;
        qreal fillOpacity = 1.0;
        int horizontalPadding = 8;
        int verticalPadding = 4;
        std::optional<int> fixedHeight;
        qreal radius = 8;
        std::optional<QString> trailingSymbol;
        int symbolSize = 10;
        // The label sits at the leading edge and the button takes the full width.
        bool fullWidth = false;
        // Opacity of the whole button while disabled.
        qreal disabledOpacity = 0.4;
    };

    PanelButton(const QString& text, const Style& style, QWidget* parent = nullptr);

    void setStyle(const Style& style);
    const Style& style() const { return m_style; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};
