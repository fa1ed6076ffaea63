#pragma once

// The outline a pulse fills: a rounded rectangle of the full size, or the ellipse inscribed in it.
struct CoreAnimationPulseShape
{
    enum class Kind { roundedRectangle, circle };

    Kind kind = Kind::circle;
    double cornerRadius = 0; // used by roundedRectangle only

    static CoreAnimationPulseShape roundedRectangle(double cornerRadius)
    {
        return { Kind::roundedRectangle, cornerRadius };
    }
    static CoreAnimationPulseShape circle() { return { Kind::circle, 0 }; }

    // Two circles are equal whatever radius they carry; rounded rectangles compare their radii.
    bool operator==(const CoreAnimationPulseShape& other) const
    {
        if (kind != other.kind)
            return false;
        return kind == Kind::circle || cornerRadius == other.cornerRadius;
    }
};
