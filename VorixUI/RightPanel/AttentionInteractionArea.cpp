/*
 * Measures and places a set of answer controls by giving their ideal sizes to a layout object and
 * applying the frames it returns. Chips and added controls sit in two lists but share one index
 * space, chips first: children() builds the layout's input in that order, and controlAt() turns a
 * frame's index back into a widget. Measuring and placing both start from children(), so the two
 * must keep the same order.
 */
#include "VorixUI/RightPanel/AttentionInteractionArea.h"

#include <QResizeEvent>

#include <cmath>

AttentionInteractionArea::AttentionInteractionArea(QWidget* parent)
    : QWidget(parent)
    , m_layout(6, 6, 120)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AttentionInteractionArea::addControl(QWidget* control, AttentionInteractionLayout::Role role)
{
    control->setParent(this);
    m_controls.append({ control, role });
    updateGeometry();
}

void AttentionInteractionArea::setChips(const QList<QWidget*>& chips)
{
    // The previous chips are only dropped from the list, not deleted; AttentionRow deletes its own
    // before it calls this.
    m_chips = chips;
    for (QWidget* chip : chips) {
        chip->setParent(this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
    }
    updateGeometry();
    // New chips may leave the area's size unchanged, and then Qt sends no resize event, so the
    // placement is run directly; the null event skips the base class call.
    resizeEvent(nullptr);
}

QWidget* AttentionInteractionArea::controlAt(qsizetype index) const
{
    // With 3 chips, index 2 is the last chip and index 4 is m_controls.at(1).
    return index < m_chips.size() ? m_chips.at(index) : m_controls.at(index - m_chips.size()).first;
}

namespace {

// The size `control` takes when given its size hint: a control with a fixed or bounded size
// (the reply field's fixed height) takes that, and the lines are measured with it, so nothing
// placed reaches past its line or the area.
QSizeF idealSize(const QWidget* control)
{
    return QSizeF(
        control->sizeHint().expandedTo(control->minimumSize()).boundedTo(control->maximumSize()));
}

} // namespace

QList<AttentionInteractionLayout::Child> AttentionInteractionArea::children() const
{
    QList<AttentionInteractionLayout::Child> result;
    for (QWidget* chip : m_chips)
        result.append({ AttentionInteractionLayout::Role::button, idealSize(chip) });
    // A hidden control keeps its entry, with no size, so that the indexes after it still match
    // controlAt().
    for (const auto& [control, role] : m_controls)
        result.append({ role, control->isHidden() ? QSizeF(0, 0) : idealSize(control) });
    return result;
}

int AttentionInteractionArea::heightForWidth(int width) const
{
    // Rounded up, so a height of 57.2 asks for 58 and the last line is not cut.
    return int(std::ceil(m_layout.sizeThatFits(width, children()).height()));
}

QSize AttentionInteractionArea::sizeHint() const
{
    const QSizeF size = m_layout.sizeThatFits(std::nullopt, children());
    return { int(std::ceil(size.width())), int(std::ceil(size.height())) };
}

QSize AttentionInteractionArea::minimumSizeHint() const
{
    return { int(m_layout.minInputWidth()), sizeHint().height() };
}

void AttentionInteractionArea::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QList<AttentionInteractionLayout::Child> kids = children();
    for (const AttentionInteractionLayout::Frame& frame : m_layout.frames(width(), kids)) {
        QWidget* control = controlAt(frame.subviewIdx);
        const QSizeF ideal = kids.at(frame.subviewIdx).idealSize;
        // A frame without a width leaves the control at its ideal width; the height is the ideal
        // one either way.
        const double w = frame.width.value_or(ideal.width());
        control->setGeometry(int(std::round(frame.x)), int(std::round(frame.y)), int(std::round(w)),
            int(std::round(ideal.height())));
    }
}
