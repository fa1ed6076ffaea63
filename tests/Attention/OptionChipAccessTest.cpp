// Option chips that tick an answer read as check boxes with their ticked state, in the row and
// in the detail sheet, and keep it through the rebuild that follows a click.
#include "VorixUI/RightPanel/AttentionDetailSheet.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/RightPanel/AttentionRow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Both views get the same item from here, with nothing ticked yet. The multiSelect type is what
// makes the options checkable, and the ids t1 to t3 reappear below in the object names of the
// sheet's check boxes.
AttentionItemDisplay multiSelectItem()
{
    AttentionItemDisplay item;
    item.feedId = QStringLiteral("feed-1");
    item.sourceKind = QStringLiteral("news");
    item.title = QStringLiteral("Which topics go into the morning brief?");
    item.status = QStringLiteral("pending");
    item.interactionType = AttentionItemDisplay::InteractionType::multiSelect;
    item.responseOptions = { { "t1", "Markets" }, { "t2", "Weather" }, { "t3", "Local news" } };
    return item;
}

// The checked state of every option as assistive technology reads it, by option label.
QMap<QString, bool> tickedAsRead(const QList<QAbstractButton*>& options)
{
    QMap<QString, bool> ticked;
    for (QAbstractButton* option : options) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(option);
        EXPECT_NE(iface, nullptr);
        // EXPECT_NE records the failure but does not return, so a missing interface has to be
        // skipped here before it is dereferenced. Its label is then missing from the map, which
        // fails the caller's comparison as well.
        if (!iface)
            continue;
        EXPECT_EQ(iface->role(), QAccessible::CheckBox) << option->text().toStdString();
        EXPECT_TRUE(iface->state().checkable) << option->text().toStdString();
        EXPECT_EQ(iface->text(QAccessible::Name), option->text());
        ticked.insert(option->text(), iface->state().checked);
    }
    return ticked;
}

// Collects the checkable chips the row holds at this moment. Call it again after each click rather
// than keeping the list, because the row replaces its chips and old pointers no longer stand for
// what is shown.
QList<QAbstractButton*> rowChips(const AttentionRow& row)
{
    QList<QAbstractButton*> chips;
    for (AttentionOptionChip* chip : row.findChildren<AttentionOptionChip*>()) {
        if (chip->isCheckable())
            chips.append(chip);
    }
    return chips;
}

QAbstractButton* withText(const QList<QAbstractButton*>& buttons, const QString& text)
{
    for (QAbstractButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    // Null means no label matched; labels are compared exactly, and the first match wins.
    return nullptr;
}

} // namespace

TEST(OptionChipAccess, TickedOptionsReadAsCheckedCheckBoxes)
{
    const QMap<QString, bool> none { { "Markets", false }, { "Weather", false },
        { "Local news", false } };
    const QMap<QString, bool> weather { { "Markets", false }, { "Weather", true },
        { "Local news", false } };

    AttentionRow row(multiSelectItem(), {});
    row.resize(360, 240);
    row.show();
    // Stops the test before the click if a chip is missing, since withText() would then have no
    // button to hand to mouseClick.
    ASSERT_EQ(rowChips(row).size(), 3);
    EXPECT_EQ(tickedAsRead(rowChips(row)), none);
    QTest::mouseClick(withText(rowChips(row), "Weather"), Qt::LeftButton);
    // The chips are built anew after the click: the new ones carry the tick.
    QCoreApplication::processEvents();
    EXPECT_EQ(tickedAsRead(rowChips(row)), weather);

    QPointer<AttentionDetailSheet> sheet = new AttentionDetailSheet(multiSelectItem(), {}, nullptr,
        RelativeTimeFormatter([] { return QDateTime::currentDateTimeUtc(); }));
    sheet->show();
    QList<QAbstractButton*> boxes;
    for (const char* id : { "t1", "t2", "t3" })
        boxes.append(sheet->findChild<QAbstractButton*>(
            QStringLiteral("attentionDetailCheckbox:") + QString::fromLatin1(id)));
    // findChild returns null for an unknown object name, and tickedAsRead() reads text() from each
    // entry, so the test must stop here if a box was not found.
    ASSERT_FALSE(boxes.contains(nullptr));
    EXPECT_EQ(tickedAsRead(boxes), none);
    QTest::mouseClick(withText(boxes, "Weather"), Qt::LeftButton);
    // Unlike the row, the sheet is read through the same pointers after the click: the boxes must
    // stay in place and change their own state.
    EXPECT_EQ(tickedAsRead(boxes), weather);
    delete sheet.data();
}
