#pragma once

#include "Core/RightPanel/AttentionDisplayRules.h"

#include <QAbstractButton>

// One answer chip of an attention item: a 26-pixel-high rounded button with an optional symbol
// and a one-line label, coloured by its option style.
class AttentionOptionChip : public QAbstractButton
{
    Q_OBJECT
public:
    AttentionOptionChip(
        const QString& label, const AttentionOptionStyle& style, QWidget* parent = nullptr);

    AttentionOptionStyle optionStyle() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AttentionOptionStyle m_style;
};
