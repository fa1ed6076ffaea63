// Every sheet as assistive technology meets it: each field has a name, the first focus lands on
// the sheet's first control (never on a scroll area), a scroll area is a Tab stop only when
// nothing inside can take the focus and then has a name, and no accessible text carries markup.
#include "Shell/ShellViewModel.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixTabOrder.h"
#include "VorixUI/RightPanel/AttentionRow.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using VorixTest::SignedInTestShell;

QString describeWidget(const QObject* object)
{
    if (!object)
        return QStringLiteral("(none)");
    return QString::fromLatin1(object->metaObject()->className()) + u':' + object->objectName();
}

bool takesInput(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

struct AccessFaults
{
    QStringList unnamed;
    QStringList markup;
};

// Walks the tree under `iface`: focusable fields and controls without a name, and names or
// descriptions with markup in them.
void collectAccessFaults(QAccessibleInterface* iface, AccessFaults& faults, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 60)
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QString name = iface->text(QAccessible::Name);
    const QString where = describeWidget(iface->object());
    const bool focusable = state.focusable
        || (iface->object() && iface->object()->isWidgetType()
            && (static_cast<QWidget*>(iface->object())->focusPolicy() & Qt::TabFocus));
    if (focusable && (takesInput(iface->role()) || iface->role() == QAccessible::ScrollBar
            || qobject_cast<QAbstractScrollArea*>(iface->object()))
        && name.trimmed().isEmpty())
        faults.unnamed << where + QStringLiteral(" role ") + QString::number(int(iface->role()));
    // Markup a reader would speak: HTML tags (a placeholder such as "<tool>" is text).
    static const QRegularExpression tag(QStringLiteral(
        "</?(?:p|br|b|i|u|em|strong|qt|html|body|div|span|a|ul|ol|li|h[1-6]|code|pre)\\b[^<>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString& text : { name, iface->text(QAccessible::Description) }) {
        if (text.contains(tag))
            faults.markup << where + QStringLiteral(": ") + text.left(80);
    }
    // A list's rows are named by its model.
    if (iface->role() == QAccessible::List)
        return;
    for (int i = 0; i < iface->childCount(); ++i)
        collectAccessFaults(iface->child(i), faults, depth + 1);
}

// The scroll areas under `root` that Tab stops on, and whether each has a name.
QStringList unnamedScrollStops(QWidget* root)
{
    QStringList unnamed;
    for (QScrollArea* area : root->findChildren<QScrollArea*>()) {
        if (!area->isVisibleTo(root) || !(area->focusPolicy() & Qt::TabFocus))
            continue;
        if (area->accessibleName().trimmed().isEmpty())
            unnamed << describeWidget(area);
    }
    return unnamed;
}

// Opens a sheet as the user does and makes it the active window, as it is on a desktop; the
// sheet, or null when none opened or it never became active.
VorixSheet* openActiveSheet(const SignedInTestShell& shell, const std::function<void()>& open)
{
    open();
    shell.settle();
    VorixSheet* sheet = shell.openSheet();
    if (!sheet)
        return nullptr;
    sheet->activateWindow();
    if (!QTest::qWaitForWindowActive(sheet))
        return nullptr;
    shell.settle();
    return sheet;
}

class SheetAccessTest : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
};

// Opens each sheet the way the user does and checks it as assistive technology sees it.
TEST_F(SheetAccessTest, EverySheetNamesItsFieldsAndStartsOnItsFirstControl)
{
    SignedInTestShell shell({ .width = 1600, .activate = true });
    for (const auto& [name, open] : VorixTest::desktopSheetOpenings(shell)) {
        SCOPED_TRACE(name.toStdString());
        VorixSheet* sheet = openActiveSheet(shell, open);
        ASSERT_NE(sheet, nullptr) << "no sheet opened and became active";

        AccessFaults faults;
        collectAccessFaults(QAccessible::queryAccessibleInterface(sheet), faults);
        EXPECT_TRUE(faults.unnamed.isEmpty()) << faults.unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(faults.markup.isEmpty()) << faults.markup.join(u'\n').toStdString();
        EXPECT_TRUE(unnamedScrollStops(sheet).isEmpty())
            << unnamedScrollStops(sheet).join(u'\n').toStdString();

        // The first focus is the first control in reading order, never a scroll area.
        QWidget* focused = QApplication::focusWidget();
        QList<QWidget*> order;
        for (QWidget* widget : VorixTabOrder::readingOrder(sheet)) {
            if (widget->isVisible() && widget->isEnabled()
                && (widget->focusPolicy() & Qt::TabFocus))
                order.append(widget);
        }
        ASSERT_FALSE(order.isEmpty());
        EXPECT_FALSE(qobject_cast<QAbstractScrollArea*>(focused)
            && !qobject_cast<QAbstractScrollArea*>(order.first()))
            << describeWidget(focused).toStdString();
        EXPECT_EQ(focused, order.first())
            << describeWidget(focused).toStdString() << " instead of "
            << describeWidget(order.first()).toStdString();
        VorixTest::saveScreenshot(sheet, QStringLiteral("sheet-access-") + name);
        shell.closeExtras();
    }
}

// What each button of `root` shows and what a reader hears of it differ: a mnemonic `&` eaten,
// a name that is not the label. Qt's own buttons show `&&` as `&`; ours draw their text as it is.
QStringList buttonsNamedOtherwise(QWidget* root)
{
    static const QStringList qtDrawn { QStringLiteral("QPushButton"), QStringLiteral("QCheckBox"),
        QStringLiteral("QRadioButton"), QStringLiteral("QToolButton") };
    QStringList faults;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        const QString shown
            = qtDrawn.contains(QString::fromLatin1(button->metaObject()->className()))
            ? VorixAccessibleText::shown(button->text())
            : button->text();
        const QString heard
            = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
        if (heard != shown)
            faults << describeWidget(button) + QStringLiteral(": shows \"") + shown
                    + QStringLiteral("\", reads \"") + heard + u'"';
    }
    return faults;
}

// The pickers and number fields of `root` that a reader cannot tell apart: a combo box not
// labelled by the label beside it (Linux names a combo box only that way), a number field whose
// name carries its value (heard again at every step).
QStringList fieldsUnlabelled(QWidget* root)
{
    QStringList faults;
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(root))
            continue;
        const auto labels
            = QAccessible::queryAccessibleInterface(combo)->relations(QAccessible::Label);
        if (labels.isEmpty() || labels.first().first->text(QAccessible::Name).trimmed().isEmpty())
            faults << describeWidget(combo) + QStringLiteral(": labelled by nothing");
    }
    for (QAbstractSpinBox* spin : root->findChildren<QAbstractSpinBox*>()) {
        if (!spin->isVisibleTo(root))
            continue;
        const QString name = QAccessible::queryAccessibleInterface(spin)->text(QAccessible::Name);
        if (name.trimmed().isEmpty() || name.contains(spin->text()))
            faults << describeWidget(spin) + QStringLiteral(": named \"") + name + u'"';
    }
    return faults;
}

// Every sheet, and the attention detail of every kind of item (one offers "Open & review"): each
// button reads as it shows, each picker is labelled, no number field carries its value as a name.
TEST_F(SheetAccessTest, EverySheetButtonReadsAsItShowsAndEveryPickerIsLabelled)
{
    SignedInTestShell shell({ .width = 1600, .activate = true });
    std::vector<VorixTest::SheetOpening> openings = VorixTest::desktopSheetOpenings(shell);
    shell.navigate(AppRoute::dashboard());
    const qsizetype rows = shell.shell->findChildren<AttentionRow*>().size();
    ASSERT_GT(rows, 1);
    for (qsizetype i = 0; i < rows; ++i) {
        openings.push_back({ QStringLiteral("attention-detail-%1").arg(i), [&shell, i] {
                                shell.navigate(AppRoute::dashboard());
                                const auto found = shell.shell->findChildren<AttentionRow*>();
                                ASSERT_GT(found.size(), i);
                                found.at(i)->openDetail();
                            } });
    }
    bool metAnAmpersand = false;
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name.toStdString());
        VorixSheet* sheet = openActiveSheet(shell, open);
        ASSERT_NE(sheet, nullptr) << "no sheet opened and became active";
        for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
            metAnAmpersand |= button->isVisibleTo(sheet) && button->text().contains(u'&');
        const QStringList buttons = buttonsNamedOtherwise(sheet);
        EXPECT_TRUE(buttons.isEmpty()) << buttons.join(u'\n').toStdString();
        const QStringList fields = fieldsUnlabelled(sheet);
        EXPECT_TRUE(fields.isEmpty()) << fields.join(u'\n').toStdString();
        shell.closeExtras();
    }
    EXPECT_TRUE(metAnAmpersand) << "no sheet showed a button with an ampersand";
}

// The compact layout's sheets (sessions, session context) and the main views' scroll areas.
TEST_F(SheetAccessTest, CompactSheetsAndViewsTakeNoUnnamedScrollStop)
{
    SignedInTestShell shell({ .width = 420, .activate = true });
    MobileShellView* compact = shell.shell->compact();
    ASSERT_NE(compact, nullptr);
    const std::pair<const char*, std::function<void()>> openings[] = {
        { "sessions", [&] { compact->showSessionsSheet(); } },
        { "session-context", [&] { compact->showModulesSheet(); } },
    };
    for (const auto& [name, open] : openings) {
        SCOPED_TRACE(name);
        VorixSheet* sheet = openActiveSheet(shell, open);
        ASSERT_NE(sheet, nullptr) << "no sheet opened and became active";
        AccessFaults faults;
        collectAccessFaults(QAccessible::queryAccessibleInterface(sheet), faults);
        EXPECT_TRUE(faults.unnamed.isEmpty()) << faults.unnamed.join(u'\n').toStdString();
        EXPECT_TRUE(unnamedScrollStops(sheet).isEmpty())
            << unnamedScrollStops(sheet).join(u'\n').toStdString();
        EXPECT_FALSE(qobject_cast<QScrollArea*>(QApplication::focusWidget()))
            << describeWidget(QApplication::focusWidget()).toStdString();
        shell.closeExtras();
    }
}

} // namespace
