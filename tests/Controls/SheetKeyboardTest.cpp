// Return in a sheet: it presses the focused button, confirms with the primary button only when no
// button has the focus, and never presses a destructive button.
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Sidebar/SessionConfirmationSheet.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Names the control that a table row wants focused; Sheet::widget turns it into the widget itself.
enum class Focus { field, cancel, primary, destructive };

// An open, active sheet with a text field, a cancel and a destructive button, and a primary button
// on request. The owner is declared before the sheet because the sheet's initializer takes its
// address, and members are initialized in the order of declaration.
struct Sheet
{
    QWidget owner;
    QPointer<VorixSheet> sheet = new VorixSheet(QStringLiteral("Question"), &owner);
    QLineEdit* field = new QLineEdit;
    VorixSecondaryButton* cancel = nullptr;
    VorixPrimaryButton* primary = nullptr;
    VorixPrimaryButton* destructive = nullptr;

    // The wait is checked with EXPECT_TRUE because the ASSERT macros return from the function,
    // which a constructor does not allow. A sheet that fails to become active is therefore
    // reported, but the test goes on.
    explicit Sheet(bool withPrimary)
    {
        sheet->addRow(field);
        cancel = sheet->addSecondaryButton(QStringLiteral("Cancel"));
        destructive = sheet->addDestructiveButton(QStringLiteral("Delete"));
        if (withPrimary)
            primary = sheet->addPrimaryButton(QStringLiteral("Save"));
        owner.show();
        sheet->open();
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
    }

    // Returns null for Focus::primary when the sheet was built without a primary button, so a row
    // that focuses it must also set withPrimary.
    QWidget* widget(Focus focus) const
    {
        switch (focus) {
        case Focus::field:
            return field;
        case Focus::cancel:
            return cancel;
        case Focus::primary:
            return primary;
        case Focus::destructive:
            return destructive;
        }
        return nullptr;
    }
};

} // namespace

TEST(VorixSheet, ReturnPressesTheFocusedButtonAndNeverADestructiveOne)
{
    const struct
    {
        const char* name;
        bool withPrimary;
        Focus focus;
        // Clicks for each key press; the test sends two keys and doubles the number.
        int cancelClicks;
        int primaryClicks;
        int destructiveClicks;
    } cases[] = {
        { "field with a primary button", true, Focus::field, 0, 1, 0 },
        { "field without one", false, Focus::field, 0, 0, 0 },
        { "cancel focused", true, Focus::cancel, 1, 0, 0 },
        { "cancel focused, no primary", false, Focus::cancel, 1, 0, 0 },
        { "primary focused", true, Focus::primary, 0, 1, 0 },
        { "destructive focused", true, Focus::destructive, 0, 0, 0 },
        { "destructive focused, no primary", false, Focus::destructive, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sheet for each row keeps clicks and focus from leaking into the next one.
        Sheet s(c.withPrimary);
        QSignalSpy cancelSpy(s.cancel, &QAbstractButton::clicked);
        QSignalSpy destructiveSpy(s.destructive, &QAbstractButton::clicked);
        // Stays null in rows without a primary button, as a spy needs an existing object to watch;
        // the count is then taken as 0.
        std::unique_ptr<QSignalSpy> primarySpy;
        if (s.primary)
            primarySpy = std::make_unique<QSignalSpy>(s.primary, &QAbstractButton::clicked);
        QWidget* target = s.widget(c.focus);
        target->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        // Qt reports the main Return key and the keypad's Enter as different key codes, so both
        // are tried. With the cancel button focused, one click each makes 2 * 1 = 2.
        QTest::keyClick(target, Qt::Key_Enter);
        EXPECT_EQ(cancelSpy.count(), 2 * c.cancelClicks);
        EXPECT_EQ(destructiveSpy.count(), 0);
        EXPECT_EQ(primarySpy ? primarySpy->count() : 0, 2 * c.primaryClicks);
        // Space still presses a focused destructive button: it is the deliberate key.
        if (c.focus == Focus::destructive) {
            QTest::keyClick(target, Qt::Key_Space);
            // Exactly 1, since the two keys before it must have added nothing.
            EXPECT_EQ(destructiveSpy.count(), 1);
        }
    }
}

TEST(SessionConfirmationSheet, ReturnAfterOpeningCancelsAndDeletesNothing)
{
    QWidget owner;
    owner.show();
    int confirmed = 0;
    int cancelled = 0;
    // The guarded pointer turns null when the sheet is destroyed, which lets the test check below
    // that it is still there, and at the end that it is gone.
    QPointer<VorixSheet> sheet = SessionConfirmationSheet::open(
        &owner, QStringLiteral("Delete this session?"), QStringLiteral("Gone for good."),
        QStringLiteral("Delete session"), QStringLiteral("Cancel"), [&] { ++confirmed; },
        [&] { ++cancelled; });
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    auto* confirm = sheet->findChild<VorixPrimaryButton*>(QStringLiteral("confirmButton"));
    ASSERT_TRUE(confirm);
    // Makes sure the button found by name is of the kind Return has to skip; otherwise the next
    // check would prove little.
    EXPECT_TRUE(confirm->isDestructive());
    // Return on the focused delete button does nothing; on Cancel it cancels.
    confirm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(confirm, Qt::Key_Return);
    EXPECT_EQ(confirmed, 0);
    // The ignored key must also leave the sheet open, or there would be no cancel button left to
    // find.
    ASSERT_TRUE(sheet);
    auto* cancel = sheet->findChild<QAbstractButton*>(QStringLiteral("cancelButton"));
    cancel->setFocus(Qt::TabFocusReason);
    QTest::keyClick(cancel, Qt::Key_Return);
    EXPECT_EQ(confirmed, 0);
    // Read straight after the key press, so the cancel callback has to run during the click and
    // not later from the event loop.
    EXPECT_EQ(cancelled, 1);
    // The sheet may go away only once events are processed, so this waits for it, ending as soon
    // as the pointer is null and failing after a minute.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 60000));
}
