// Keyboard focus on the shared controls: every focusable control draws the ring, a click anywhere
// in a field's frame (or the focus given to the frame) focuses its input, and a disabled primary
// button looks disabled.
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/Screenshot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using VorixTheme::ColorRole;

namespace {

// The differences of the three channels are added up and alpha is ignored. The sum must stay below
// 40: channels each off by 13 give 39 and pass, each off by 14 give 42 and fail.
bool isNear(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 40;
}

// A window with a plain input first, then the control; shown and active.
struct FocusWindow
{
    QWidget window;
    // Declared after the window because members are built in that order and the input needs its
    // parent; the window deletes it.
    QLineEdit* before = new QLineEdit(&window);

    // The layout makes the control a child of the window, which then owns and deletes it, so
    // callers pass a fresh heap widget. The control joins after the input and so follows it in Tab
    // order. The wait matters because widgets get keyboard focus only in an active window.
    explicit FocusWindow(QWidget* control)
    {
        auto* row = new QHBoxLayout(&window);
        row->addWidget(before);
        row->addWidget(control);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

TEST(VorixFocusRing, EveryFocusableControlDrawsItOnKeyboardFocus)
{
    const struct
    {
        const char* name;
        // A factory rather than a widget, since each control dies with the window of its own loop
        // turn.
        std::function<QWidget*()> make;
    } controls[] = {
        { "primary", [] { return new VorixPrimaryButton("Save", false, false, std::nullopt); } },
        { "secondary",
            [] { return new VorixSecondaryButton(QStringLiteral("Cancel"), std::nullopt); } },
        { "icon",
            [] { return new VorixIconButton(QStringLiteral("xmark"), QStringLiteral("Close")); } },
        { "segment",
            [] {
                return new VorixSegmentButton(
                    QStringLiteral("Week"), false, VorixSegmentStyle::capsulePill);
            } },
        { "selected segment",
            [] {
                return new VorixSegmentButton(
                    QStringLiteral("Day"), true, VorixSegmentStyle::capsulePill);
            } },
        { "switch", [] { return new VorixSwitch; } },
        { "search field", [] { return new VorixSearchField(QStringLiteral("Search")); } },
    };
    const QColor accent = VorixTheme::color(ColorRole::accent);
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* control = c.make();
        FocusWindow window(control);
        const QImage unfocused = control->grab().toImage();
        window.before->setFocus();
        // A real Tab press moves the focus with the keyboard's focus reason, which a plain
        // setFocus() call would not give.
        QTest::keyClick(window.before, Qt::Key_Tab);
        // A composite control may hand the focus to a child, as the search field does to its
        // input, so focus inside the control counts too.
        ASSERT_TRUE(control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()));
        const QImage focused = control->grab().toImage();
        EXPECT_NE(focused, unfocused);
        VorixTest::saveScreenshot(
            &window.window, QStringLiteral("focus-ring-") + QString::fromLatin1(c.name));
        const qreal ratio = focused.devicePixelRatio();
        // Pixel coordinates are in device pixels, so the sample sits one logical pixel in from the
        // left edge: column 1 at ratio 1, column 2 at ratio 2. Half the height keeps it away from
        // the corners.
        EXPECT_TRUE(isNear(focused.pixelColor(int(ratio), focused.height() / 2), accent))
            << qPrintable(focused.pixelColor(int(ratio), focused.height() / 2).name());
    }
}

TEST(VorixFocusRing, ClickOnAFieldsFrameOrSymbolFocusesItsInput)
{
    auto* field = new VorixSearchField(QStringLiteral("Search"));
    field->setFixedWidth(240);
    FocusWindow window(field);
    // The left edge, the magnifying glass, the right padding.
    for (const int x : { 2, 16, 236 }) {
        // The focus goes back to the other input before each click, so success at x = 2 cannot
        // carry over to 16 or 236.
        window.before->setFocus();
        ASSERT_FALSE(field->lineEdit()->hasFocus());
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, field->height() / 2));
        EXPECT_TRUE(field->lineEdit()->hasFocus()) << x;
    }
    // The focus given to the field itself goes on to its input.
    window.before->setFocus();
    field->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
}

TEST(VorixPrimaryButton, LooksDisabledUnderADisabledOwner)
{
    QWidget owner;
    auto* button = new VorixPrimaryButton(QStringLiteral("Save"), false, false, std::nullopt);
    auto* row = new QHBoxLayout(&owner);
    row->addWidget(button);
    owner.show();
    // Only the height is centred: the sample is four logical pixels from the left edge, column 8
    // at ratio 2. Each call grabs the button again, so it shows the current state.
    const auto centreColour = [&] {
        const QImage image = button->grab().toImage();
        return image.pixelColor(4 * int(image.devicePixelRatio()), image.height() / 2);
    };
    const QColor accent = VorixTheme::color(ColorRole::accent);
    EXPECT_TRUE(isNear(centreColour(), accent));
    // Only the owner is disabled; Qt passes that state down to the button, which must change its
    // look without a call of its own.
    owner.setEnabled(false);
    EXPECT_FALSE(isNear(centreColour(), accent)) << qPrintable(centreColour().name());
    // Loading keeps the colours around the spinner.
    owner.setEnabled(true);
    // The owner had to be enabled first, or the disabled look would hide what loading does.
    button->setLoading(true);
    EXPECT_TRUE(isNear(centreColour(), accent));
}
