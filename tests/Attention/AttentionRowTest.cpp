/*
 * Drives real AttentionRow widgets with simulated clicks and keys, and checks both what they send
 * and what they show afterwards. RowFixture owns a shown row and records each call of its callback
 * in a list that the tests compare. Because the row may update its children later, tests run
 * processEvents before looking at chips or geometry again. Two tests also save a screenshot of the
 * laid out rows.
 */
#include "Core/RightPanel/AttentionReplies.h"
#include "Core/RightPanel/RightPanelController.h"
#include "VorixUI/RightPanel/AttentionOptionChip.h"
#include "VorixUI/RightPanel/AttentionRow.h"

#include "support/Screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// One call of the row's callback without the item. The defaulted comparison lets a test check a
// whole list of calls at once, including which values were absent.
struct RowSent
{
    AttentionAction action;
    std::optional<int> minutes;
    std::optional<QString> ids;
    std::optional<QString> reply;
    bool operator==(const RowSent&) const = default;
};

// The callback captures this and appends to sent, so sent is declared before row: it exists when
// the row is built and is destroyed after it. The replies store is not owned here, so tests
// declare it ahead of the fixture.
struct RowFixture
{
    QList<RowSent> sent;
    AttentionRow row;

    explicit RowFixture(const AttentionItemDisplay& item, AttentionReplies* replies = nullptr)
        : row(
            item,
            [this](const AttentionItemDisplay&, AttentionAction action, std::optional<int> m,
                std::optional<QString> ids, std::optional<QString> reply) {
                sent.append({ action, m, ids, reply });
            },
            replies)
    {
        // QWidget::heightForWidth gives -1 when a widget has no such height, so 200 stands in
        // then. The row is shown so that it gets laid out and clicks land on its chips.
        row.resize(360, row.heightForWidth(360) > 0 ? row.heightForWidth(360) : 200);
        row.show();
    }

    // Searched afresh on each call, so a test gets the chips that exist now and not pointers kept
    // from before an update.
    QList<AttentionOptionChip*> chips() const { return row.findChildren<AttentionOptionChip*>(); }
    AttentionOptionChip* chip(const QString& label) const
    {
        for (AttentionOptionChip* c : chips()) {
            if (c->text() == label)
                return c;
        }
        // The label must match exactly. A wrong one ends here as a null pointer, which the callers
        // use without a check.
        return nullptr;
    }
};

AttentionItemDisplay rowItem(
    AttentionItemDisplay::InteractionType type, QList<AttentionItemDisplay::ResponseOption> options)
{
    AttentionItemDisplay result;
    result.feedId = QStringLiteral("f");
    result.sourceKind = QStringLiteral("calendar");
    result.title = QStringLiteral("Two meetings overlap on Friday");
    result.interactionType = type;
    result.responseOptions = options;
    result.capabilities = { QStringLiteral("snooze"), QStringLiteral("dismiss") };
    return result;
}
} // namespace

TEST(AttentionRow, MultiSelectSendsTickedOptionsInOptionOrder)
{
    RowFixture f(rowItem(AttentionItemDisplay::InteractionType::multiSelect,
        { { "a", "Alpha" }, { "b", "Beta" }, { "c", "Gamma" } }));
    EXPECT_FALSE(f.row.canSendInlineReply());
    // Beta is ticked before Alpha, so an answer in click order would be "b,a"; the expected "a,b"
    // shows that the item's option order wins.
    QTest::mouseClick(f.chip("Beta"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QTest::mouseClick(f.chip("Alpha"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.row.selectedOptionIDs(), (QSet<QString> { "a", "b" }));
    EXPECT_EQ(f.chip("Alpha")->optionStyle().symbolName, QStringLiteral("checkmark.square.fill"));
    ASSERT_TRUE(f.row.canSendInlineReply());
    f.row.sendInlineReply();
    EXPECT_EQ(
        f.sent, (QList<RowSent> { { AttentionAction::act, std::nullopt, "a,b", std::nullopt } }));
    // The ids are cleared as soon as the answer is sent, but the chip's symbol is read only after
    // pending events have run.
    EXPECT_TRUE(f.row.selectedOptionIDs().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(f.chip("Alpha")->optionStyle().symbolName, QStringLiteral("square"));
}

TEST(AttentionRow, OptionPressCarriesTheNoteAndKeepsIt)
{
    RowFixture f(rowItem(AttentionItemDisplay::InteractionType::choice,
        { { "keep", "Keep both" }, { "move", "Move the review" } }));
    auto* field = f.row.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    QTest::keyClicks(field, QStringLiteral("  after lunch "));
    QTest::mouseClick(f.chip("Move the review"), Qt::LeftButton);
    // The note is sent trimmed beside the option id, while the field keeps the text exactly as
    // typed, spaces included.
    EXPECT_EQ(
        f.sent, (QList<RowSent> { { AttentionAction::act, std::nullopt, "move", "after lunch" } }));
    EXPECT_EQ(field->text(), QStringLiteral("  after lunch "));

    // Return sends the reply alone and empties the field.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.sent.size(), 2);
    // No option id is sent here, which tells a typed reply from an option press.
    EXPECT_EQ(f.sent.last(),
        (RowSent { AttentionAction::act, std::nullopt, std::nullopt, "after lunch" }));
    EXPECT_TRUE(field->text().isEmpty());
}

TEST(AttentionRow, PreviewItemsRenderAndWrap)
{
    const RightPanelSnapshot snapshot = RightPanelController::previewSnapshot();
    QWidget surface;
    surface.setAutoFillBackground(true);
    QPalette palette = surface.palette();
    palette.setColor(QPalette::Window, QColor(0x16, 0x16, 0x18));
    surface.setPalette(palette);
    auto* column = new QVBoxLayout(&surface);
    column->setSpacing(8);
    // The callback is empty since nothing is pressed here. The surface is the parent and deletes
    // the rows.
    for (const AttentionItemDisplay& attention : snapshot.attention)
        column->addWidget(new AttentionRow(attention, {}, &surface));
    surface.resize(340, surface.heightForWidth(340) > 0 ? surface.heightForWidth(340) : 1400);
    surface.show();
    QCoreApplication::processEvents();
    // Every row shows its reply field wholly inside the row.
    for (AttentionRow* row : surface.findChildren<AttentionRow*>()) {
        auto* field = row->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        // The field may sit deeper than a direct child, so its origin is mapped to the row's
        // coordinates before the two rectangles are compared.
        const QRect inRow(field->mapTo(row, QPoint(0, 0)), field->size());
        EXPECT_TRUE(row->rect().contains(inRow)) << row->item().title.toStdString();
        EXPECT_GE(field->width(), 120);
    }
    VorixTest::saveScreenshot(&surface, QStringLiteral("attention-rows"));
}

TEST(AttentionRow, AnUnsentAnswerComesBackWithItsTextAndError)
{
    AttentionItemDisplay item = rowItem(AttentionItemDisplay::InteractionType::textReply, {});
    AttentionReplies replies;
    // Stored under the item's feed id before the row is built, because the row is expected to
    // start with this text in its field.
    replies.restore(item.feedId, QStringLiteral("Move the review to Monday"));
    item.failedActionError
        = UserErrorMessage::plain(QStringLiteral("The backend could not be reached."));
    RowFixture f(item, &replies);
    auto* field = f.row.findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("Move the review to Monday"));
    auto* error = f.row.findChild<QLabel*>(QStringLiteral("attentionRowError"));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    // Plain text keeps markup inside an error message from being rendered.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(error->text().contains(QStringLiteral("The backend could not be reached.")));
    EXPECT_FALSE(error->accessibleName().isEmpty());
    // The error line takes room too, so the row is given its height for 360 again and laid out
    // before the check that the label lies fully inside.
    f.row.resize(360, f.row.heightForWidth(360));
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.row.rect().contains(QRect(error->mapTo(&f.row, QPoint(0, 0)), error->size())));
    VorixTest::saveScreenshot(&f.row, QStringLiteral("attention-row-unsent"));

    // Sent again, as any reply.
    ASSERT_TRUE(f.row.canSendInlineReply());
    f.row.sendInlineReply();
    EXPECT_EQ(f.sent.last().reply, QStringLiteral("Move the review to Monday"));

    // A row without a failure shows no error line.
    AttentionReplies plainReplies;
    // Both items have feed id "f", so a separate store keeps the first row's reply out of this
    // one.
    RowFixture plain(rowItem(AttentionItemDisplay::InteractionType::textReply, {}), &plainReplies);
    auto* none = plain.row.findChild<QLabel*>(QStringLiteral("attentionRowError"));
    // Either form is accepted: no label at all, or one that exists but is hidden.
    EXPECT_TRUE(!none || none->isHidden());

    // The failure arrives with a newer state of the item, shown in the same row: the reply comes
    // back into the empty line and the error shows; once the item is answered it goes.
    AttentionItemDisplay failed = plain.row.item();
    // The reply goes into the store before setItem, so it is there to be picked up when the row
    // receives the failed state.
    plainReplies.restore(failed.feedId, QStringLiteral("Monday then"));
    failed.failedActionError
        = UserErrorMessage::plain(QStringLiteral("The backend could not be reached."));
    plain.row.setItem(failed);
    auto* shown = plain.row.findChild<QLabel*>(QStringLiteral("attentionRowError"));
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_EQ(plain.row.inlineReply(), QStringLiteral("Monday then"));
    // Clearing the error hides the same label, but the restored reply must stay in the field.
    failed.failedActionError.reset();
    plain.row.setItem(failed);
    EXPECT_TRUE(shown->isHidden());
    EXPECT_EQ(plain.row.inlineReply(), QStringLiteral("Monday then")) << "what is typed stays";
}
