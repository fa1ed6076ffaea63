#pragma once

#include <QList>
#include <QSizeF>

#include <optional>

// Places the answer controls of an attention row: option buttons flow left to right and wrap;
// the reply field, the send button and the menu stay together on one line, the field taking the
// width that is left but never less than `minInputWidth`. Keeps no cache: every call recomputes.
class AttentionInteractionLayout
{
public:
    enum class Role { button, input, send, menu };

    // One child as the layout sees it: what it is and the size it asks for.
    struct Child
    {
        Role role = Role::button;
        QSizeF idealSize;
    };

    struct Placement
    {
        qsizetype subviewIdx = 0;
        double x = 0;
        qsizetype rowIdx = 0;
        // Width given to the child; none means its ideal width.
        std::optional<double> width;
        double elementHeight = 0;
        bool operator==(const Placement&) const = default;
    };

    struct Line
    {
        double top = 0;
        double height = 0;
        bool operator==(const Line&) const = default;
    };

    struct Pass
    {
        QList<Placement> placements;
        QList<Line> lines;
        double height = 0;
    };

    // A child's frame in the layout's own coordinates.
    struct Frame
    {
        qsizetype subviewIdx = 0;
        double x = 0;
        double y = 0;
        std::optional<double> width;
    };

    AttentionInteractionLayout(
        double horizontalSpacing, double verticalSpacing, double minInputWidth);

    double horizontalSpacing() const { return hs; }
    double verticalSpacing() const { return vs; }
    double minInputWidth() const { return minInput; }

    // The placement pass for a given width. Without an input, send and menu there is nothing.
    Pass placements(double width, const QList<Child>& children) const;
    // Without a width: everything on one line. With a width: that width and the pass's height.
    QSizeF sizeThatFits(std::optional<double> width, const QList<Child>& children) const;
    // Each placed child centred vertically in its line.
    QList<Frame> frames(double width, const QList<Child>& children) const;

private:
    double hs;
    double vs;
    double minInput;
};
