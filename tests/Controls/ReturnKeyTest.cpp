// Return and Enter press the focused button as Space does, wherever it stands: plain and icon
// buttons, the right panel's text buttons and a skill's row. A destructive button and a
// checkable one (a switch) are left alone, and a held key presses once.
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/PanelButton.h"
#include "VorixUI/RightPanel/SkillRow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Each table row builds one button in a fresh window, gives it the focus, sends Return, keypad
// Enter and an auto-repeated Return, then compares the number of clicks and the checked state with
// what the row expects.
TEST(ReturnKey, PressesTheFocusedButtonButNeverADestructiveOrCheckableOne)
{
    SkillDisplay skill;
    skill.name = QStringLiteral("daily-digest");
    int headerTaps = 0;
    SkillRow::Actions rowActions;
    // Only the skill row receives these actions, so this counter shows that a key press gets past
    // the header's clicked signal to the row's own handler.
    rowActions.onTapHeader = [&] { ++headerTaps; };
    const struct
    {
        const char* name;
        std::function<QAbstractButton*(QWidget*)> make;
        // Clicks expected for each fresh key press, not for the whole run: 1 where the key must
        // work, 0 where it must be ignored.
        int presses;
    } buttons[] = {
        { "primary",
            [](QWidget* p) {
                return new VorixPrimaryButton(
                    QStringLiteral("Save"), false, false, std::nullopt, p);
            },
            1 },
        { "secondary",
            [](QWidget* p) {
                return new VorixSecondaryButton(QStringLiteral("Cancel"), std::nullopt, p);
            },
            1 },
        { "icon (New session, Settings)",
            [](QWidget* p) {
                return new VorixIconButton(
                    QStringLiteral("square.and.pencil"), QStringLiteral("New session"), p);
            },
            1 },
        { "panel text button",
            [](QWidget* p) {
                return new PanelButton(QStringLiteral("Show all"), PanelButton::Style {}, p);
            },
            1 },
        { "chip", [](QWidget* p) { return new ModuleChipButton(QStringLiteral("Edit"), {}, p); },
            1 },
        { "skill row",
            [&](QWidget* p) { return (new SkillRow(skill, false, rowActions, p))->header(); }, 1 },
        { "destructive",
            [](QWidget* p) {
                auto* button = new VorixPrimaryButton(
                    QStringLiteral("Delete"), false, false, std::nullopt, p);
                // Built with the same arguments as the primary button apart from its text, so this
                // flag is what has to stop the key.
                button->setDestructive(true);
                return button;
            },
            0 },
        { "switch", [](QWidget* p) { return new VorixSwitch(p); }, 0 },
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        QAbstractButton* button = b.make(&window);
        // The skill row hands out its header, a button inside a larger widget. Laying out the
        // header alone would pull it from its row, so the parent goes into the layout instead.
        row->addWidget(button->parentWidget() == &window ? button : button->parentWidget());
        window.show();
        window.activateWindow();
        // A widget gets the keyboard focus only in the active window; without this wait the
        // hasFocus check below could fail.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        const bool wasChecked = button->isChecked();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        // The keypad's Enter too; a held key presses only once.
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        // keyClick cannot mark an event as auto-repeat, so the held key is built by hand, with the
        // last argument true, and sent directly.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(button, &repeat);
        // Return and Enter are the two fresh presses: 2 * 1 = 2 for a working button, 2 * 0 = 0
        // for the switch. A repeat that counted would give 3.
        EXPECT_EQ(clicks, 2 * b.presses);
        EXPECT_EQ(button->isChecked(), wasChecked);
    }
    EXPECT_EQ(headerTaps, 2);
}
