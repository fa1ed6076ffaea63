/*
 * Drives the shared controls one at a time, with synthetic mouse, key and accessibility input or
 * through their setters, and checks what getters, signals and child widgets report afterwards.
 * Signal spies tell user input, which must be reported, from setter calls, which must stay silent
 * so that an owner can write a value back without a loop. Several cases separate an absent
 * optional from a present but empty string, since controls treat the two differently. Child
 * widgets are looked up by object name, so renaming one breaks a test here. A QApplication must
 * exist before these widgets are built.
 */
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Controls/CoreAnimationPulse.h"
#include "VorixUI/Controls/VorixCard.h"
#include "VorixUI/Controls/VorixFormField.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixProgressBar.h"
#include "VorixUI/Controls/VorixSearchField.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Controls/VorixToggleRow.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VorixTheme::ColorRole;

TEST(VorixProgressBar, ClampsTheFractionButKeepsNaN)
{
    // NaN compares unequal to itself, so it cannot be a row in the table below and needs the
    // separate isnan check.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        double in;
        double stored;
    } cases[] = { { -0.3, 0 }, { 0, 0 }, { 0.5, 0.5 }, { 1, 1 }, { 1.7, 1 },
        { -std::numeric_limits<double>::infinity(), 0 },
        { std::numeric_limits<double>::infinity(), 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(VorixProgressBar::clampFraction(c.in), c.stored) << c.in;
    EXPECT_TRUE(std::isnan(VorixProgressBar::clampFraction(nan)));

    // The bar keeps NaN as its fraction, yet the fill width computed from it is 0, so an unknown
    // value draws like an empty bar.
    VorixProgressBar bar(nan, ColorRole::accent);
    EXPECT_TRUE(std::isnan(bar.fraction()));
    EXPECT_EQ(VorixProgressBar::fillWidth(bar.fraction(), 200), 0);
    EXPECT_EQ(VorixProgressBar::fillWidth(0.5, 200), 100);
    // A track of zero width gives a zero fill even at fraction 1.
    EXPECT_EQ(VorixProgressBar::fillWidth(1, 0), 0);
    EXPECT_EQ(bar.sizeHint().height(), 4);
}

TEST(VorixSegmentedSelector, ReportsEveryPressAndHighlightsOnlyTheSelection)
{
    const QList<VorixSegmentedSelector::Option> options { { QStringLiteral("day"),
                                                              QStringLiteral("Day") },
        { QStringLiteral("week"), QStringLiteral("Week") },
        { QStringLiteral("month"), QStringLiteral("Month") } };
    // The selection "none" matches no option id, which leaves all three segments unselected at the
    // start.
    VorixSegmentedSelector selector(
        options, QStringLiteral("none"), VorixSegmentStyle::capsulePill);
    QSignalSpy spy(&selector, &VorixSegmentedSelector::optionSelected);
    for (VorixSegmentButton* segment : selector.segments())
        EXPECT_FALSE(segment->isSelected());

    QTest::mouseClick(selector.segments()[1], Qt::LeftButton);
    // Asserted rather than expected because the next line indexes the first recorded signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("week"));
    // The selector does not select by itself.
    EXPECT_FALSE(selector.segments()[1]->isSelected());

    // Plays the owner's part by answering the signal with a new selection. The click that follows
    // hits a segment already selected and must still report. The count going from 1 to exactly 2
    // also shows that setSelection emitted nothing.
    selector.setSelection(QStringLiteral("week"));
    EXPECT_TRUE(selector.segments()[1]->isSelected());
    QTest::mouseClick(selector.segments()[1], Qt::LeftButton);
    EXPECT_EQ(spy.count(), 2);

    VorixSegmentButton* held = selector.segments()[0];
    // setDown puts the button in its pressed state without a mouse event, so the dimmed opacity
    // can be read while it is held.
    held->setDown(true);
    EXPECT_DOUBLE_EQ(held->drawnOpacity(), 0.85);
    held->setDown(false);
    EXPECT_DOUBLE_EQ(held->drawnOpacity(), 1.0);
}

TEST(VorixPrimaryButton, LoadingAndDisabledIgnoreClicks)
{
    // Full truth table of the two flags: one click gets through when both are false, and either
    // flag alone is enough to block it.
    const struct
    {
        bool loading;
        bool disabled;
        int clicks;
    } cases[] = { { false, false, 1 }, { true, false, 0 }, { false, true, 0 }, { true, true, 0 } };
    for (const auto& c : cases) {
        VorixPrimaryButton button(
            QStringLiteral("Save"), c.loading, c.disabled, QStringLiteral("checkmark"));
        // mouseClick aims at the centre of the widget, so the button first takes the size it would
        // ask for in a layout.
        button.resize(button.sizeHint());
        QSignalSpy spy(&button, &QAbstractButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(spy.count(), c.clicks) << c.loading << c.disabled;
    }

    // A disabled owner keeps the button disabled.
    QWidget owner;
    auto* button
        = new VorixPrimaryButton(QStringLiteral("Save"), false, false, std::nullopt, &owner);
    owner.setEnabled(false);
    // Ending the loading state must not override the disabled parent.
    button->setLoading(false);
    EXPECT_FALSE(button->isEnabled());
    // Qt re-enables a child along with its parent unless the child was disabled explicitly, so
    // this also proves that setLoading(false) left no disabled flag behind on the button.
    owner.setEnabled(true);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->sizeHint().height(), 36);
}

TEST(VorixSecondaryButton, AlwaysClickable)
{
    VorixSecondaryButton button(QStringLiteral("Refresh"), std::nullopt);
    button.resize(button.sizeHint());
    QSignalSpy spy(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST(VorixCard, HeaderOnlyWhenSomethingIsThere)
{
    VorixCard bare(std::nullopt, std::nullopt, nullptr, ColorRole::surface);
    EXPECT_FALSE(bare.hasHeader());
    VorixCard trailingOnly(std::nullopt, std::nullopt, new QWidget, ColorRole::surface);
    EXPECT_TRUE(trailingOnly.hasHeader());
    // QString() fills the optional with an empty string, which counts as a title: the header and
    // its title label exist, while the nullopt subtitle gets no label.
    VorixCard emptyTitle(QString(), std::nullopt, nullptr, ColorRole::surface);
    EXPECT_TRUE(emptyTitle.hasHeader());
    EXPECT_NE(emptyTitle.findChild<QLabel*>(QStringLiteral("cardTitle")), nullptr);
    EXPECT_EQ(emptyTitle.findChild<QLabel*>(QStringLiteral("cardSubtitle")), nullptr);
}

TEST(VorixStateNotice, IsOneElementForAssistiveTechnology)
{
    VorixStateNotice notice(QStringLiteral("Offline"), QStringLiteral("The agent is not connected"),
        VorixStateNotice::Tone::warning);
    // The same interface pointer is read again after setDescription, so the name has to follow the
    // notice's current text and not a copy taken when the interface was made.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&notice);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(
        element->text(QAccessible::Name), QStringLiteral("Offline. The agent is not connected"));
    notice.setDescription(QStringLiteral("Retrying"));
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Offline. Retrying"));
}

TEST(VorixSearchField, ReportsEveryEditAndTakesTextWithoutReporting)
{
    VorixSearchField field(QStringLiteral("Search tools"));
    QSignalSpy spy(&field, &VorixSearchField::textEdited);
    EXPECT_EQ(field.placeholder(), QStringLiteral("Search tools"));
    // keyClicks sends one key at a time, so the field reports "a" and then "ab"; the second signal
    // carries the whole text, not the last character.
    QTest::keyClicks(field.lineEdit(), QStringLiteral("ab"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("ab"));
    field.setText(QStringLiteral("xyz"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(field.text(), QStringLiteral("xyz"));
    // Return must leave the text as it is.
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(field.text(), QStringLiteral("xyz"));
    EXPECT_EQ(field.sizeHint().height(), 32);
}

TEST(VorixFormField, BoxHeightsAndHelperLine)
{
    // Paired with the textarea below so that each optional part is seen both ways: input has an
    // empty helper and is not required, area has no helper and is required.
    VorixFormField input(QStringLiteral("Name"), VorixFormField::Kind::input,
        QStringLiteral("Your name"), QString(), false);
    VorixFormField area(
        QStringLiteral("Notes"), VorixFormField::Kind::textarea, std::nullopt, std::nullopt, true);
    EXPECT_EQ(input.findChild<QWidget*>(QStringLiteral("fieldBox"))->minimumHeight(), 36);
    EXPECT_EQ(area.findChild<QWidget*>(QStringLiteral("fieldBox"))->minimumHeight(), 168);
    // An empty helper is still a line; an absent one is none.
    EXPECT_NE(input.findChild<QLabel*>(QStringLiteral("helper")), nullptr);
    EXPECT_EQ(area.findChild<QLabel*>(QStringLiteral("helper")), nullptr);
    EXPECT_EQ(input.findChild<QLabel*>(QStringLiteral("requiredMarker")), nullptr);
    EXPECT_NE(area.findChild<QLabel*>(QStringLiteral("requiredMarker")), nullptr);
    // Without a placeholder: the localised default of the locale current at construction.
    EXPECT_EQ(area.placeholder(), VorixL10n::text(VorixL10n::Key::commonPlaceholderInput));
    // The comparison above would also hold if both strings were empty, so the default must be
    // shown to have text.
    EXPECT_FALSE(area.placeholder().isEmpty());
}

TEST(VorixToggleRow, FlipsThroughTheOwnersValue)
{
    // Unlike the form field's helper, an empty description here counts as no description.
    VorixToggleRow row(QStringLiteral("Heartbeat"), QString(), false);
    EXPECT_FALSE(row.showsDescription());
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Heartbeat"));
    QSignalSpy spy(&row, &VorixToggleRow::toggled);
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    // The signal carried the new value, true. The owner refuses it by setting the row back to off,
    // which must not emit a second signal.
    row.setOn(false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(row.isOn());
}

TEST(VorixToggleRow, IsOneAccessibleCheckBox)
{
    VorixToggleRow row(QStringLiteral("Heartbeat"), QStringLiteral("Wake the agent hourly"), true);
    QSignalSpy spy(&row, &VorixToggleRow::toggled);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::CheckBox);
    // The label and the switch must not appear as separate elements, or a screen reader would
    // announce the row in pieces.
    EXPECT_EQ(element->childCount(), 0);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Heartbeat"));
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("Wake the agent hourly"));
    EXPECT_TRUE(element->state().checkable);
    EXPECT_TRUE(element->state().checked);

    // The element's action flips the switch like a click, through the owner's signal.
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The row starts on, so the action reports false and the accessible state follows at once.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_FALSE(element->state().checked);
    row.setOn(true);
    EXPECT_TRUE(element->state().checked);
}

TEST(CoreAnimationPulse, BreathesBetweenItsBoundsAndRestartsOnChange)
{
    // One cycle runs from the lower bound at phase 0 up to the upper bound at 0.5 and back at 1. A
    // quarter of the way in, the value is the midpoint, (0.3 + 0.9) / 2 = 0.6.
    const CoreAnimationPulse::OpacityRange range { 0.3, 0.9 };
    EXPECT_DOUBLE_EQ(CoreAnimationPulse::opacityAt(0, range), 0.3);
    EXPECT_DOUBLE_EQ(CoreAnimationPulse::opacityAt(0.5, range), 0.9);
    EXPECT_NEAR(CoreAnimationPulse::opacityAt(1, range), 0.3, 1e-12);
    EXPECT_NEAR(CoreAnimationPulse::opacityAt(0.25, range), 0.6, 1e-9);
    EXPECT_DOUBLE_EQ(CoreAnimationPulse::opacityAt(0.4, { 0.5, 0.5 }), 0.5);

    EXPECT_EQ(CoreAnimationPulseShape::circle(), CoreAnimationPulseShape {});
    EXPECT_EQ(
        CoreAnimationPulseShape::roundedRectangle(6), CoreAnimationPulseShape::roundedRectangle(6));
    EXPECT_NE(CoreAnimationPulseShape::roundedRectangle(6), CoreAnimationPulseShape::circle());

    CoreAnimationPulse pulse(
        CoreAnimationPulseShape::circle(), Qt::white, 1.2, range, QSizeF(10, 10));
    EXPECT_FALSE(pulse.isAnimating()); // hidden
    pulse.show();
    EXPECT_TRUE(pulse.isAnimating());
    // qWaitFor runs the event loop and returns as soon as the opacity has left its lower bound, so
    // the one-minute limit costs time only when the animation does not move.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pulse.currentOpacity() > 0.3; }, 60000))
        << "the shown pulse stood still at " << pulse.currentOpacity();
    // No events run between this call and the checks, so the restart at the lower bound and the
    // resize must happen inside configure itself.
    pulse.configure(
        CoreAnimationPulseShape::roundedRectangle(6), Qt::white, 1.2, range, QSizeF(40, 12));
    EXPECT_DOUBLE_EQ(pulse.currentOpacity(), 0.3);
    EXPECT_EQ(pulse.size(), QSize(40, 12));
    pulse.hide();
    EXPECT_FALSE(pulse.isAnimating());

    // A duration of 0 means no animation: the pulse stays at the lower bound even when shown.
    CoreAnimationPulse steady(
        CoreAnimationPulseShape::circle(), Qt::white, 0, range, QSizeF(10, 10));
    steady.show();
    EXPECT_FALSE(steady.isAnimating());
    EXPECT_DOUBLE_EQ(steady.currentOpacity(), 0.3);
}
