#pragma once

#include "VorixUI/Theme/VorixSymbols.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QAbstractButton>

// A borderless button that is one symbol at a given size, weight and colour role, centred in a
// fixed frame whose whole area is clickable. `label` is what assistive technology reads.
class ComposerSymbolButton : public QAbstractButton
{
    Q_OBJECT
public:
    ComposerSymbolButton(const QString& systemName, int symbolSize, VorixSymbols::Weight weight,
        VorixTheme::ColorRole role, QSize frame, const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemName;
    int m_symbolSize;
    VorixSymbols::Weight m_weight;
    VorixTheme::ColorRole m_role;
    QSize m_frame;
};
