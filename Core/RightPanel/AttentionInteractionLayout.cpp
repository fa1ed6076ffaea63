/*
 * Computes the geometry of an answer row in one pass over the children's ideal sizes. placements
 * assigns x positions and line numbers, sizeThatFits takes the height from that pass, and frames
 * turns its lines into y positions. The children are named by index throughout, so results belong
 * to the list they were computed from.
 */
#include "Core/RightPanel/AttentionInteractionLayout.h"

#include <algorithm>

AttentionInteractionLayout::AttentionInteractionLayout(
    double horizontalSpacing, double verticalSpacing, double minInputWidth)
    : hs(horizontalSpacing)
    , vs(verticalSpacing)
    , minInput(minInputWidth)
{
}

AttentionInteractionLayout::Pass AttentionInteractionLayout::placements(
    double width, const QList<Child>& children) const
{
    // If a role other than button occurs twice, the later child is the one placed.
    qsizetype input = -1;
    qsizetype send = -1;
    qsizetype menu = -1;
    QList<qsizetype> buttons;
    for (qsizetype i = 0; i < children.size(); ++i) {
        switch (children.at(i).role) {
        case Role::button:
            buttons.append(i);
            break;
        case Role::input:
            input = i;
            break;
        case Role::send:
            send = i;
            break;
        case Role::menu:
            menu = i;
            break;
        }
    }
    Pass pass;
    if (input < 0 || send < 0 || menu < 0)
        return pass;

    const QSizeF sendSize = children.at(send).idealSize;
    const QSizeF menuSize = children.at(menu).idealSize;
    const double inputH = children.at(input).idealSize.height();

    double x = 0;
    double top = 0;
    double lineH = 0;
    bool lineHasButton = false;
    // Placements store the index of a line before it exists; closing the line appends it and makes
    // that index valid. The spacing goes into top only here, so none is added below the last line.
    const auto closeLine = [&] {
        pass.lines.append({ top, lineH });
        top += lineH + vs;
        lineH = 0;
        x = 0;
        lineHasButton = false;
    };

    for (qsizetype index : buttons) {
        const QSizeF size = children.at(index).idealSize;
        // A button with no size takes neither a place nor a spacing.
        if (size.width() <= 0 && size.height() <= 0)
            continue;
        // The test for x > 0 lets a button wider than the whole row stay at the start of a line
        // and overflow, instead of closing a line before it.
        if (x > 0 && x + hs + size.width() > width)
            closeLine();
        if (x > 0)
            x += hs;
        pass.placements.append({ index, x, pass.lines.size(), std::nullopt, size.height() });
        lineH = std::max(lineH, size.height());
        x += size.width();
        lineHasButton = true;
    }

    double gap = x > 0 ? hs : 0;
    // Example with spacing 8, minimum 120, send and menu 30 wide: the group needs 196. In a width
    // of 300, buttons of 60 and 50 end at 118 and leave 174 after the gap, so the group moves to a
    // new line and the field gets 224.
    const double groupNeeds = minInput + sendSize.width() + menuSize.width() + 2 * hs;
    // Without a button on the line a break would gain no room, so the group stays and may run past
    // the width.
    if (lineHasButton && groupNeeds > width - x - gap) {
        closeLine();
        gap = 0;
    }
    const double inputX = x + gap;
    const double inputW
        = std::max(width - x - gap - sendSize.width() - menuSize.width() - 2 * hs, minInput);
    const qsizetype row = pass.lines.size();
    pass.placements.append({ input, inputX, row, inputW, inputH });
    const double sendX = inputX + inputW + hs;
    pass.placements.append({ send, sendX, row, std::nullopt, sendSize.height() });
    pass.placements.append(
        { menu, sendX + sendSize.width() + hs, row, std::nullopt, menuSize.height() });

    lineH = std::max({ lineH, inputH, sendSize.height(), menuSize.height() });
    pass.lines.append({ top, lineH });
    pass.height = top + lineH;
    return pass;
}

QSizeF AttentionInteractionLayout::sizeThatFits(
    std::optional<double> width, const QList<Child>& children) const
{
    if (width)
        return { *width, placements(*width, children).height };
    double total = 0;
    double height = 0;
    for (const Child& child : children) {
        double w = child.idealSize.width();
        // The field counts with at least its minimum width, as it does in placements.
        if (child.role == Role::input)
            w = std::max(w, minInput);
        total += w;
        height = std::max(height, child.idealSize.height());
    }
    if (children.size() > 1)
        total += hs * double(children.size() - 1);
    return { total, height };
}

QList<AttentionInteractionLayout::Frame> AttentionInteractionLayout::frames(
    double width, const QList<Child>& children) const
{
    const Pass pass = placements(width, children);
    QList<Frame> result;
    result.reserve(pass.placements.size());
    for (const Placement& placement : pass.placements) {
        const Line& line = pass.lines.at(placement.rowIdx);
        // A 24 high child in a 40 high line starts 8 below the line's top.
        result.append({ placement.subviewIdx, placement.x,
            line.top + (line.height - placement.elementHeight) / 2, placement.width });
    }
    return result;
}
