#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractButton>
#include <QFont>
#include <optional>

// The small flat button the right panel modules draw their chips, tabs and pills with: an
// optional symbol and a text on a rounded fill, with an optional hairline. Colours are theme
// roles with opacities, so one control covers the selected and unselected looks.
class ModuleChipButton : public QAbstractButton
{
    Q_OBJECT

public:
    // Makes the chip one of a row of tabs: it reads as a page tab, selected while the owner says
    // so with setSelected (the owner selects one tab of the row).
    void makePageTab();
    void setSelected(bool selected);
    bool isSelected() const;

    struct Look
    {
        VorixTheme::ColorRole foreground = VorixTheme::ColorRole::textMuted;
        std::optional<VorixTheme::ColorRole> fill;
        qreal fillOpacity = 1.0;
        std::optional<VorixTheme::ColorRole> border;
        qreal borderOpacity = 1.0;
        QFont font;
        int height = 28;
        int horizontalPadding = 12;
        qreal radius = 14; // half the height makes a capsule
        bool expands = false; // take the width the layout gives
    };

    ModuleChipButton(const QString& text, const Look& look, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    void setSymbol(const QString& symbol);
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QString m_symbol;
};
