// Texts for assistive technology made one way: markup stripped, ampersands kept in labels, menus
// opened from the keyboard starting on their first item (and opening no submenu), the roles and
// states of tab rows, toggles and expand buttons, and scroll areas that take a Tab stop only when
// nothing inside can.
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/PanelButton.h"

#include "support/EventLoopTurns.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString accessibleName(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

} // namespace

TEST(AccessibleText, PlainDropsMarkupAndFoldsSpace)
{
    const struct
    {
        const char* given;
        const char* plain;
    } cases[] = {
        { "<p>09:30 · Inbox check · OK</p>", "09:30 · Inbox check · OK" },
        { "<qt>npx server &amp;&amp; echo</qt>", "npx server && echo" },
        { "Line one<br>Line two", "Line one Line two" },
        { "a < b and c > d", "a < b and c > d" },
        { "Open & review", "Open & review" },
        { "  spaced \n\t out  ", "spaced out" },
        { "&lt;b&gt; stays text", "<b> stays text" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(VorixAccessibleText::plain(QString::fromUtf8(row.given)),
            QString::fromUtf8(row.plain))
            << row.given;
}

TEST(AccessibleText, MnemonicSafeLabelsShowAndReadTheirAmpersands)
{
    EXPECT_EQ(VorixAccessibleText::mnemonicSafe(QStringLiteral("Models & Services")),
        QStringLiteral("Models && Services"));
    EXPECT_EQ(VorixAccessibleText::shown(QStringLiteral("Models && Services")),
        QStringLiteral("Models & Services"));
    EXPECT_EQ(VorixAccessibleText::shown(QStringLiteral("&Edit")), QStringLiteral("Edit"));

    ModuleChipButton chip(QStringLiteral("Plans & Goals"), {});
    chip.makePageTab();
    EXPECT_EQ(accessibleName(&chip), QStringLiteral("Plans & Goals"));

    // A menu's items, as the settings section menu builds them.
    QMenu menu;
    QAction* action = menu.addAction(
        VorixAccessibleText::mnemonicSafe(QStringLiteral("Account & Security")));
    menu.popup(QPoint(10, 10));
    QAccessibleInterface* menuInterface = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(menuInterface, nullptr);
    ASSERT_EQ(menuInterface->childCount(), 1);
    EXPECT_EQ(menuInterface->child(0)->text(QAccessible::Name), QStringLiteral("Account & Security"));
    EXPECT_TRUE(action->shortcut().isEmpty());
    menu.close();
}

// Every button that paints its own text takes it as written: shown and read with its ampersand,
// and the Alt shortcut Qt grabs for the character after an `&` presses nothing and moves no
// focus, for the first text and for one set later (a language switch).
TEST(AccessibleText, PaintedButtonsGrabNoAltShortcutFromAnAmpersand)
{
    using Make = std::function<QAbstractButton*(const QString&)>;
    const std::pair<const char*, Make> buttons[] = {
        { "primary",
            [](const QString& text) {
                return new VorixPrimaryButton(text, false, false, std::nullopt);
            } },
        { "secondary",
            [](const QString& text) { return new VorixSecondaryButton(text, std::nullopt); } },
        { "segment",
            [](const QString& text) {
                return new VorixSegmentButton(text, false, VorixSegmentStyle::capsulePill);
            } },
        { "module chip", [](const QString& text) { return new ModuleChipButton(text, {}); } },
        { "panel button", [](const QString& text) { return new PanelButton(text, {}); } },
        { "attention option",
            [](const QString& text) { return new AttentionOptionChip(text, {}); } },
    };
    // The text, and the key Qt would take from it as the button's Alt shortcut.
    const std::pair<const char*, Qt::Key> texts[] = {
        { "R&D review", Qt::Key_D },
        { "Open & review", Qt::Key_Space },
    };
    for (const auto& [kind, make] : buttons) {
        SCOPED_TRACE(kind);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit;
        QAbstractButton* button = make(QString::fromUtf8(texts[0].first));
        layout->addWidget(field);
        layout->addWidget(button);
        int presses = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++presses; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (const auto& [text, key] : texts) {
            SCOPED_TRACE(text);
            button->setText(QString::fromUtf8(text));
            field->setFocus();
            EXPECT_EQ(button->text(), QString::fromUtf8(text));
            EXPECT_EQ(accessibleName(button), QString::fromUtf8(text));
            QTest::keyClick(field, key, Qt::AltModifier);
            EXPECT_FALSE(button->isDown());
            // A shortcut's press is an animated click that lands 100 ms later.
            QTest::qWait(150);
            EXPECT_EQ(presses, 0);
            EXPECT_EQ(QApplication::focusWidget(), field);
        }
    }
}

TEST(AccessibleText, FieldsAreNamedAndMultiLinePlaceholdersRead)
{
    QWidget form;
    auto* label = new QLabel(QStringLiteral("Instructions"), &form);
    auto* edit = new QPlainTextEdit(&form);
    edit->setPlaceholderText(QStringLiteral("Steps the agent should follow…"));
    VorixAccessibleText::nameField(edit, label);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Instructions"));
    EXPECT_EQ(iface->text(QAccessible::Description),
        QStringLiteral("Steps the agent should follow…"));

    auto* tip = new QLabel(QStringLiteral("npx <server>"), &form);
    VorixAccessibleText::setPlainToolTip(tip, QStringLiteral("npx <server> --port 1"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tip)->text(QAccessible::Description),
        QStringLiteral("npx <server> --port 1"));
}

TEST(AccessibleText, MenusOpenedFromTheKeyboardStartOnTheirFirstItem)
{
    QWidget anchor;
    anchor.resize(100, 30);
    anchor.show();
    for (const bool fromKeyboard : { true, false }) {
        QMenu menu;
        QAction* disabled = menu.addAction(QStringLiteral("Unavailable"));
        disabled->setEnabled(false);
        menu.addSeparator();
        QAction* first = menu.addAction(QStringLiteral("Edit"));
        menu.addAction(QStringLiteral("Delete"));
        VorixMenuPopup::popup(&menu, anchor.mapToGlobal(QPoint(0, 30)), &anchor, fromKeyboard);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QCoreApplication::processEvents();
        EXPECT_EQ(menu.activeAction(), fromKeyboard ? first : nullptr);
        // Whole on the screen, even asked for past its trailing edge.
        menu.close();
        const QRect screen = anchor.screen()->availableGeometry();
        VorixMenuPopup::popup(&menu, QPoint(screen.right() - 4, screen.top()), &anchor, false);
        EXPECT_LE(menu.geometry().right(), screen.right());
        menu.close();
    }
}

TEST(AccessibleText, AMenuOpenedFromTheKeyboardOpensNoSubmenuOfItsOwn)
{
    QWidget anchor;
    anchor.resize(100, 30);
    anchor.show();
    QMenu menu;
    QMenu* colors = menu.addMenu(QStringLiteral("Color"));
    colors->addAction(QStringLiteral("Grey"));
    colors->addAction(QStringLiteral("Blue"));
    menu.addAction(QStringLiteral("Rename"));
    QAction* last = menu.addAction(QStringLiteral("Delete"));
    int triggered = 0;
    QObject::connect(&menu, &QMenu::triggered, [&] { ++triggered; });
    VorixMenuPopup::popup(&menu, anchor.mapToGlobal(QPoint(0, 30)), &anchor, true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The first item is chosen, and its submenu stays closed until asked for. Qt opens a submenu
    // at once when a call makes its item active, and otherwise only after a pointer's hover,
    // which this test never gives: so once the item is chosen, an open submenu would be seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu.activeAction() != nullptr; }, 60000));
    EXPECT_EQ(menu.activeAction(), colors->menuAction());
    ASSERT_TRUE(VorixTest::runPostedWork());
    EXPECT_FALSE(colors->isVisible());
    // Up goes round to the last item of this menu; nothing was chosen on the way.
    QTest::keyClick(&menu, Qt::Key_Up);
    EXPECT_EQ(menu.activeAction(), last);
    EXPECT_FALSE(colors->isVisible());
    EXPECT_EQ(triggered, 0);
    menu.close();
}

TEST(AccessibleText, RolesAndStatesOfTabsTogglesAndExpandButtons)
{
    QWidget row;
    auto* tools = new ModuleChipButton(QStringLiteral("Tools"), {}, &row);
    auto* skills = new ModuleChipButton(QStringLiteral("Skills"), {}, &row);
    tools->makePageTab();
    skills->makePageTab();
    tools->setSelected(true);
    QAccessibleInterface* toolsTab = QAccessible::queryAccessibleInterface(tools);
    QAccessibleInterface* skillsTab = QAccessible::queryAccessibleInterface(skills);
    EXPECT_EQ(toolsTab->role(), QAccessible::PageTab);
    EXPECT_TRUE(toolsTab->state().selected);
    // The row's owner moves the selection when a tab is pressed.
    QObject::connect(skills, &QAbstractButton::clicked, [&] {
        tools->setSelected(false);
        skills->setSelected(true);
    });
    skills->click();
    EXPECT_TRUE(skillsTab->state().selected);
    EXPECT_FALSE(toolsTab->state().selected);

    // The panel toggle: a button that reads as pressed while its panel shows.
    auto* toggle = new QPushButton(QStringLiteral("Panel"), &row);
    VorixAccessibleElement::installButton(toggle, QAccessible::Button);
    toggle->setCheckable(true);
    toggle->setChecked(true);
    QAccessibleInterface* toggleButton = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_TRUE(toggleButton->state().pressed);
    toggle->setChecked(false);
    EXPECT_FALSE(toggleButton->state().pressed);

    // An expand button keeps its Press action beside the expanded state.
    auto* expand = new QPushButton(QStringLiteral("Advanced"), &row);
    VorixAccessibleElement::setExpanded(expand, false);
    QAccessibleInterface* expandButton = QAccessible::queryAccessibleInterface(expand);
    ASSERT_NE(expandButton->actionInterface(), nullptr);
    EXPECT_TRUE(expandButton->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(expandButton->state().expandable);
    int clicks = 0;
    QObject::connect(expand, &QAbstractButton::clicked, [&] { ++clicks; });
    expandButton->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicks, 1);
}

TEST(AccessibleText, ScrollAreasStopTabOnlyWithNothingFocusableInside)
{
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* withField = new QScrollArea;
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    auto* field = new QLineEdit;
    innerLayout->addWidget(field);
    withField->setWidget(inner);
    auto* textOnly = new QScrollArea;
    textOnly->setWidget(new QLabel(QStringLiteral("A long read-only text")));
    layout->addWidget(withField);
    layout->addWidget(textOnly);
    VorixTabOrder::follow(&root);
    EXPECT_EQ(withField->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(textOnly->focusPolicy(), Qt::StrongFocus);
    // The field goes away: the area takes the stop back.
    field->hide();
    VorixTabOrder::follow(&root);
    EXPECT_EQ(withField->focusPolicy(), Qt::StrongFocus);
    // An area made not to take the focus stays so.
    auto* never = new QScrollArea;
    never->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(never);
    VorixTabOrder::follow(&root);
    EXPECT_EQ(never->focusPolicy(), Qt::NoFocus);
}
