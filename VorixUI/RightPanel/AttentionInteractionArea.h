#pragma once

#include "Core/RightPanel/AttentionInteractionLayout.h"

#include <QList>
#include <QWidget>

// Holds the answer controls of an attention row and places them with AttentionInteractionLayout:
// chips flow and wrap, the reply field, send button and menu share the last line.
class AttentionInteractionArea : public QWidget
{
public:
    explicit AttentionInteractionArea(QWidget* parent = nullptr);

    // Takes `control` as a child with its role; controls are placed in the order added, after
    // the chips.
    void addControl(QWidget* control, AttentionInteractionLayout::Role role);
    // The option chips (role button), placed first; replaces the previous ones.
    void setChips(const QList<QWidget*>& chips);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<AttentionInteractionLayout::Child> children() const;

    AttentionInteractionLayout m_layout;
    QList<QWidget*> m_chips;
    QList<std::pair<QWidget*, AttentionInteractionLayout::Role>> m_controls;
    QWidget* controlAt(qsizetype index) const;
};
