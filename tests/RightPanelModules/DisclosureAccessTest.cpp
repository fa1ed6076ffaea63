// Disclosure rows and "Expand" buttons tell assistive technology whether they are open, and
// follow every change.
#include "Core/RightPanel/SkillDisplay.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/RightPanel/WorkingMemoryCard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Runs the same open and close cycle over two kinds of control and reads the result through Qt's
// accessibility interface, not from the widgets' own state.
TEST(DisclosureAccess, RowsAndExpandButtonsReportWhetherTheyAreOpen)
{
    SkillDisplay skill;
    skill.name = QStringLiteral("inbox-triage");
    skill.description = QStringLiteral("Sorts new mail");
    skill.instructions = QStringLiteral("Label and archive");
    SkillRow row(skill, false, {});
    row.show();
    const auto item = WorkingMemoryItemDisplay::fromJSONObject(
        QJsonDocument::fromJson(R"({"id":"t","content":"Quarterly report\nRaw notes",
            "kind":"task","metadata":{"title":"Quarterly report",
            "description":"Numbers for Q1"}})")
            .object());
    // Stops the test here if the JSON was not accepted, since the card is built from the
    // dereferenced value.
    ASSERT_TRUE(item.has_value());
    WorkingMemoryCard card(*item, {});
    card.resize(380, 300);
    card.show();
    auto* expand = card.findChild<QAbstractButton*>(QStringLiteral("workingMemoryExpand"));
    ASSERT_NE(expand, nullptr);

    // Pairs each control that reports the state with a way to set it: the row is opened by a call,
    // the card by a real click on its button.
    const struct
    {
        const char* name;
        QWidget* control;
        std::function<void(bool)> open;
    } cases[] = {
        { "skill row", row.header(), [&](bool open) { row.setExpanded(open); } },
        { "working memory Expand", expand,
            [&](bool open) {
                // A click toggles, so it is sent only when the card is not yet in the wanted
                // state; otherwise open(true) on an open card would close it.
                if (card.isExpanded() != open)
                    QTest::mouseClick(expand, Qt::LeftButton);
            } },
    };
    for (const auto& c : cases) {
        // The interface is fetched once and kept, while state() is read afresh for each check, so
        // later changes must show through the same interface.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(c.control);
        ASSERT_NE(iface, nullptr) << c.name;
        EXPECT_TRUE(iface->state().expandable) << c.name;
        EXPECT_FALSE(iface->state().expanded) << c.name;
        EXPECT_TRUE(iface->state().collapsed) << c.name;

        c.open(true);
        EXPECT_TRUE(iface->state().expanded) << c.name;
        EXPECT_FALSE(iface->state().collapsed) << c.name;
        // Closing is checked as well, because a control that reported only its opening would pass
        // the checks above.
        c.open(false);
        EXPECT_FALSE(iface->state().expanded) << c.name;
        EXPECT_TRUE(iface->state().collapsed) << c.name;
    }
}
