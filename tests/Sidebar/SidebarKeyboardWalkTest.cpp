// The sidebar (and the sheet of sessions a narrow window shows instead) and every window a press
// in it shows (a confirmation, the emoji picker) walked from the keyboard alone (see
// KeyboardWalk): Tab meets every control in reading order and cycles, Shift+Tab walks back, each
// control shows its focus and has a name; a sheet's Return presses nothing destructive, and
// Escape closes what opened without a write.
#include "HeldSidebar.h"

#include "VorixUI/Sidebar/VorixSessionEmojiPicker.h"

#include "support/ControlWalk.h"
#include "support/KeyboardWalk.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

class SidebarKeyboardWalk : public testing::TestWithParam<bool>
{
protected:
    KeyboardWalk::AppLook look;
};

INSTANTIATE_TEST_SUITE_P(SidebarAndCompactSheet, SidebarKeyboardWalk, testing::Bool(),
    [](const testing::TestParamInfo<bool>& info) {
        return info.param ? "compactSheet" : "sidebar";
    });

TEST_P(SidebarKeyboardWalk, TheViewAndEveryWindowItShowsWalkFromTheKeyboard)
{
    const bool compact = GetParam();
    const std::string name = compact ? "sessions sheet" : "sidebar";
    ControlWalk::WriteGate gate;
    gate.setOpen(true);
    std::unique_ptr<HeldSidebar> shown;
    ControlWalk::View view = heldSidebarView(shown, gate, compact);
    // The view is the active window, as the one the user works in: a window that is not lets
    // the application lose the activation when a menu over it closes, and that closes a picker.
    view.open = [open = view.open]() -> QWidget* {
        QWidget* root = open();
        root->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(root));
        return root;
    };
    const auto writes = [&] { return view.writes().size(); };
    {
        QWidget* root = view.open();
        KeyboardWalk::checkWindow(root, name,
            QStringLiteral("keyboard-") + QString::fromStdString(name).replace(u' ', u'-'));
        view.close();
    }
    const QStringList kinds
        = ControlWalk::eachWindowShown(view, name, [&](QWidget* window, const std::string& where) {
              KeyboardWalk::checkShown(window, where, writes, view.settle);
          });
    // The walk met the emoji picker and the question before a session is deleted.
    const QString met = kinds.join(u'\n');
    for (const char* window : { "VorixSessionEmojiPicker", "VorixSheet/Delete" })
        EXPECT_TRUE(met.contains(QLatin1String(window))) << window << " not reached:\n"
                                                         << met.toStdString();
}
