// The transcript's cards as a user meets them in the list: disclosures opened by click and key
// and kept by row, the task report's Stop and open actions, the continuation card's staff block,
// the copy button of an answer's text and the pulses that move only while shown.
#include "TranscriptFixtures.h"

#include "Support/AsyncKit.h"
#include "VorixUI/Chat/TranscriptAccessible.h"
#include "VorixUI/Chat/TranscriptRowLayout.h"
#include "VorixUI/Chat/TranscriptView.h"

#include "support/Screenshot.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

using namespace ChatViewsTest;
using Kind = ChatTranscriptItem::Kind;
using Action = TranscriptRowLayout::Action;

namespace {

// One constant instant, 1700003600 seconds since the epoch in UTC, handed to the row context as
// its clock, so whatever a layout derives from the current time is the same on every run.
QDateTime fixedNow() { return QDateTime::fromSecsSinceEpoch(1700000000 + 3600, Qt::UTC); }

// Defaults to a signed-in viewer who is not staff. `actions` switches cancelling and opening a
// sub-session together; a test that needs a signed-out viewer clears `authenticated` on the
// returned value.
TranscriptRowContext context(bool staff = false, bool actions = true)
{
    TranscriptRowContext value;
    value.now = fixedNow;
    value.authenticated = true;
    value.viewerIsStaff = staff;
    value.canCancelSubSession = actions;
    value.canOpenSubSession = actions;
    return value;
}

// What makes the message a task report card is its metadata alone. The tags travel as a JSON array
// inside a string, and "sub-1" is the session that the Stop and open tests expect to get back.
M report(const char* id, qint64 second, const char* status, bool withSession = true)
{
    // Without a session the key is left out altogether, not set to an empty string.
    M message = M(id, ChatRole::assistant, second);
    if (withSession)
        message.meta("session_id", QStringLiteral("sub-1"));
    return message.meta("type", QStringLiteral("task_report"))
        .meta("title", QStringLiteral("Refactor parser"))
        .meta("status", QString::fromLatin1(status))
        .meta("round_count", QStringLiteral("3"))
        .meta("duration", QStringLiteral("4m 12s"))
        .meta("tags", QStringLiteral("[\"parser\",\"tokenizer\",\"ci\"]"))
        .meta("summary",
            QStringLiteral("Split the tokenizer out of the parser and moved the error recovery "
                           "into its own pass; the grammar tests pass."));
}

// The card's content is JSON text in one metadata value. The raw prompt sits under "admin", which
// the staff test relies on, and `allow_self_pause` false is what the chip test sees as "Do not
// pause".
M continuation(const char* id, qint64 second)
{
    return M(id, ChatRole::assistant, second)
        .meta("type", QStringLiteral("continuation_card"))
        .meta("continuation",
            QStringLiteral("{\"card\":{\"title\":\"Finish the release checklist\",\"summary\":"
                           "\"Vorix picked the checklist up again after the session had been "
                           "idle for an hour; two items were still open and one of them waits "
                           "on the staging database.\",\"kind_label\":\"Task\",\"trigger_label\":"
                           "\"Idle resume\",\"focus\":\"Re-run checkout-e2e, then tag the "
                           "release.\",\"admin\":{\"raw_prompt\":\"Resume working item 42. Do "
                           "not pause yourself.\"}},\"policy\":{\"allow_self_pause\":false}}"));
}

// Tests rely on this order and on the fixed identifiers: index 2 is the running report and the
// last message is the reply still thinking. A second call gives the same identifiers, so rows
// built from it can be matched with rows built earlier.
QList<ChatMessageDisplay> cards()
{
    // The trailing HTML comment is there to be stripped: the copy test expects the sentence
    // without it.
    const QString answer = QStringLiteral("The tokenizer now lives in its own file.<!-- n -->");
    return {
        M("u1", ChatRole::user, 1).body(QStringLiteral("Refactor the parser.")),
        M("a1", ChatRole::assistant, 2)
            .turn("T1")
            .model("model-a")
            .body(answer)
            .segments({
                ThinkingSegment { QStringLiteral("The parser mixes lexing and parsing.\nSplit "
                                                 "them first, then fix recovery."),
                    std::nullopt, QStringLiteral("generic") },
                TextSegment { answer },
            }),
        report("r1", 3, "in_progress"),
        continuation("c1", 4),
        M("a2", ChatRole::assistant, 5).turn("T2").streaming(StreamingPhase::thinking),
    };
}

// Gives the first entry of that kind, so with several reports in the list only the first can be
// reached this way. A miss records a failure but does not stop the test, which goes on with an
// empty identifier.
QString idOf(const QList<ChatTranscriptEntry>& entries, Kind kind)
{
    for (const ChatTranscriptEntry& entry : entries)
        if (entry.item.kind() == kind)
            return entry.id;
    ADD_FAILURE() << "no entry of kind " << int(kind);
    return {};
}

// A view showing the cards, tall enough that every row is laid out.
struct CardsView
{
    explicit CardsView(
        TranscriptRowContext rowContext = context(), QList<ChatMessageDisplay> messages = cards())
        : entries(ChatTranscriptBuilder::entries(messages))
    {
        // Size, context and entries are all set before the view is shown. The short wait then runs
        // the event loop, so that showing and layout are done before a test reads row geometry or
        // clicks.
        view.resize(760, 1400);
        view.setRowContext(rowContext);
        view.setEntries(entries);
        view.show();
        QTest::qWait(20);
    }

    QString id(Kind kind) const { return idOf(entries, kind); }
    // The row of the message with this identifier.
    QString rowOf(const QString& messageID) const
    {
        // Entries without a message are passed over and the first match wins, as one message can
        // give several rows. A miss returns an empty string without a test failure, unlike idOf().
        for (const ChatTranscriptEntry& entry : entries)
            if (entry.item.message() && entry.item.message()->id == messageID)
                return entry.id;
        return {};
    }
    int height(const QString& id) const { return view.rowRect(id).height(); }

    // The centre of the row's first region doing `action`, in viewport coordinates.
    std::optional<QPoint> regionPoint(const QString& id, Action action) const
    {
        // A row without a layout and a row without the button both give nullopt. Tests use that as
        // the sign that an action is not offered.
        const TranscriptRowLayout* layout = view.rowLayout(id);
        if (!layout)
            return std::nullopt;
        for (const TranscriptRowLayout::Region& region : layout->regions())
            if (region.action == action)
                return region.rect.center().toPoint() + view.rowRect(id).topLeft();
        return std::nullopt;
    }

    // The point is looked up anew for each click, because an earlier click may have changed row
    // heights. A failed ASSERT here leaves only this helper; the calling test continues.
    void click(const QString& id, Action action)
    {
        const std::optional<QPoint> point = regionPoint(id, action);
        ASSERT_TRUE(point) << "no region " << int(action) << " in " << id.toStdString();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, *point);
        // Lets events caused by the click be handled before the caller looks. It must stay well
        // under the 60 ms the fake cancel takes, or the spinner would be gone before it is
        // checked.
        QTest::qWait(5);
    }

    // Set once from the constructor's messages. A later setEntries() on the view does not change
    // it, so id() and rowOf() go on searching the first list.
    QList<ChatTranscriptEntry> entries;
    TranscriptView view;
};

} // namespace

TEST(TranscriptCards, DisclosuresOpenByClickAndKeyAndStayWithTheirRow)
{
    CardsView cards;
    for (Kind kind :
        { Kind::assistantThinkingSegment, Kind::taskReportCard, Kind::continuationCard }) {
        const QString id = cards.id(kind);
        // The closed height is the baseline: opening must exceed it, and closing must bring back
        // exactly the same value, so no space may be left behind by the details.
        const int closed = cards.height(id);
        cards.click(id, Action::toggleExpanded);
        EXPECT_TRUE(cards.view.viewState(id).expanded) << int(kind);
        EXPECT_GT(cards.height(id), closed) << "open shows the details: " << int(kind);
        cards.click(id, Action::toggleExpanded);
        EXPECT_FALSE(cards.view.viewState(id).expanded) << int(kind);
        EXPECT_EQ(cards.height(id), closed) << int(kind);
    }

    // The keyboard's row toggles with Space.
    const QString thinking = cards.id(Kind::assistantThinkingSegment);
    cards.view.setFocus();
    // Bounded by the number of rows, so a row the keyboard cannot reach ends in the failed
    // assertion below and not in an endless loop.
    for (int i = 0; i < cards.entries.size() && cards.view.currentRowID() != thinking; ++i)
        QTest::keyClick(&cards.view, Qt::Key_Down);
    ASSERT_EQ(cards.view.currentRowID(), thinking);
    QTest::keyClick(&cards.view, Qt::Key_Space);
    EXPECT_TRUE(cards.view.viewState(thinking).expanded);

    // A new value of the same rows (the reply streams on) keeps what is open; another session
    // starts closed.
    QList<ChatMessageDisplay> grown = ::cards();
    // The new message goes after the existing ones, whose identifiers are unchanged, so the open
    // row is still in the list. The function is called as `::cards()` because the local view hides
    // its name.
    grown.append(M("u9", ChatRole::user, 9).body(QStringLiteral("And the docs?")));
    cards.view.setEntries(ChatTranscriptBuilder::entries(grown));
    EXPECT_TRUE(cards.view.viewState(thinking).expanded);
    const QString text = cards.id(Kind::assistantThinkingSegment);
    EXPECT_EQ(text, thinking);
    // The entries are not replaced here, so it is the change of session alone that closes the row.
    cards.view.setSessionIdentity(QStringLiteral("another"));
    EXPECT_FALSE(cards.view.viewState(thinking).expanded);
}

// Lays the card out directly, without a view, for each combination in the table. Stop needs status
// "in_progress", a session and the cancel permission, but not a signed-in viewer. Open needs a
// session, the open permission and a signed-in viewer, whatever the status.
TEST(TranscriptCards, TaskReportOffersStopAndOpenOnlyWhenTheyCanWork)
{
    struct Case
    {
        // The first four fields are inputs, and `stop` and `open` are the expected outcome. The
        // "running" row shows that only the exact status "in_progress" counts as under way.
        const char* status;
        bool withSession;
        bool actions;
        bool authenticated;
        bool stop;
        bool open;
    };
    const Case cases[] = {
        { "in_progress", true, true, true, true, true },
        { "in_progress", false, true, true, false, false },
        { "in_progress", true, false, true, false, false },
        { "in_progress", true, true, false, true, false },
        { "complete", true, true, true, false, true },
        { "running", true, true, true, false, true },
    };
    for (const Case& c : cases) {
        const M message = report("r1", 1, c.status, c.withSession);
        TranscriptRowContext rowContext = context(false, c.actions);
        rowContext.authenticated = c.authenticated;
        const QList<ChatTranscriptEntry> entries = ChatTranscriptBuilder::entries({ message });
        TranscriptRowViewState open;
        // The open button is laid out only among the details, so a closed card would lack it in
        // every case and the table would prove nothing about it.
        open.expanded = true;
        const auto card = std::find_if(entries.begin(), entries.end(),
            [](const ChatTranscriptEntry& e) { return e.item.kind() == Kind::taskReportCard; });
        ASSERT_NE(card, entries.end());
        const auto layout = TranscriptRowLayout::make(*card, 800, rowContext, open);
        auto has = [&](Action action) {
            return std::any_of(layout->regions().begin(), layout->regions().end(),
                [&](const TranscriptRowLayout::Region& r) { return r.action == action; });
        };
        // Labels the failing case with whatever it lacks, for example "in_progress signed out" for
        // the fourth row.
        const std::string name = std::string(c.status) + (c.withSession ? "" : " no session")
            + (c.actions ? "" : " no actions") + (c.authenticated ? "" : " signed out");
        EXPECT_EQ(has(Action::cancelSubSession), c.stop) << name;
        EXPECT_EQ(has(Action::openSubSession), c.open) << name;
        // The bar depends on the status alone: a running report without a session or actions still
        // has it.
        EXPECT_EQ(!layout->animatedRect().isEmpty(), QByteArray(c.status) == "in_progress")
            << "only a running report carries the moving bar: " << name;
    }
}

// Expanded-state changes told to assistive technology, counted by an observer of the transcript.
int cardsExpandedTold = 0;

// A free function with a global count, because the observer is set as a plain function pointer and
// cannot carry state. The type is checked before the cast, since only state change events have
// changedStates(). That set tells that the expanded state changed, not in which direction, so a
// closing card would count too.
void countCardsExpandedTold(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::StateChanged
        && static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().expanded)
        ++cardsExpandedTold;
}

// Runs the same steps twice, once with a cancel that succeeds and once with one that fails. The
// handler reports success as an empty optional and failure as the error text.
TEST(TranscriptCards, StopShowsTheSpinnerUntilTheCancelReturnsAndShowsAFailure)
{
    TranscriptAccessible::setObserver(&countCardsExpandedTold);
    // Removes the observer however the test ends, also when an ASSERT returns early, so later
    // tests do not go on counting into it.
    const auto stopObserving = qScopeGuard([] { TranscriptAccessible::setObserver(nullptr); });
    for (const bool fails : { false, true }) {
        // Reset before the view is built, so each pass counts only its own events.
        cardsExpandedTold = 0;
        CardsView cards;
        const QString id = cards.id(Kind::taskReportCard);
        QStringList cancelled;
        cards.view.onCancelSubSession
            = [&cancelled, fails](QString sessionID) -> QCoro::Task<std::optional<QString>> {
            cancelled.append(sessionID);
            // Long enough for the checks after the click to see the cancel under way, and short
            // enough to finish within the 150 ms wait below. `fails` is read from the closure
            // after this point, so the closure has to outlive the wait.
            co_await Vorix::sleepFor(std::chrono::milliseconds(60));
            co_return fails ? std::optional<QString>(QStringLiteral("backend down"))
                            : std::optional<QString>();
        };
        cards.click(id, Action::cancelSubSession);
        EXPECT_EQ(cancelled, QStringList { QStringLiteral("sub-1") });
        EXPECT_TRUE(cards.view.viewState(id).cancelling) << "the spinner replaces Stop at once";
        EXPECT_FALSE(cards.regionPoint(id, Action::cancelSubSession))
            << "no second cancel from the same card";
        // Resumes the pending cancel by running the event loop: 150 ms leaves ample room over its
        // 60 ms.
        QTest::qWait(150);
        const TranscriptRowViewState after = cards.view.viewState(id);
        EXPECT_FALSE(after.cancelling);
        EXPECT_TRUE(cards.regionPoint(id, Action::cancelSubSession)) << "Stop is back";
        if (fails) {
            // An ASSERT, because the next line dereferences the value. The expected text shows
            // that the handler's "backend down" gets the prefix "Cancel failed: " before it is
            // stored with the row.
            ASSERT_TRUE(after.actionError);
            EXPECT_EQ(*after.actionError, QStringLiteral("Cancel failed: backend down"));
            EXPECT_TRUE(after.expanded) << "the details open so the error is seen";
            EXPECT_GT(cardsExpandedTold, 0) << "and a reader hears the card open";
        } else {
            EXPECT_FALSE(after.actionError);
            EXPECT_FALSE(after.expanded);
            EXPECT_EQ(cardsExpandedTold, 0);
        }
    }
}

TEST(TranscriptCards, OpenFullSessionCallsTheActionWithTheReportsSession)
{
    CardsView cards;
    const QString id = cards.id(Kind::taskReportCard);
    QStringList opened;
    // It waits for nothing; `co_return` is there to make the lambda a coroutine, as the handler's
    // return type requires. The identifier is therefore recorded without a further wait.
    cards.view.onOpenSubSession = [&opened](QString sessionID) -> QCoro::Task<void> {
        opened.append(sessionID);
        co_return;
    };
    EXPECT_FALSE(cards.regionPoint(id, Action::openSubSession)) << "the button is in the details";
    // The card has to be opened first, as the button has no region while it is closed.
    cards.click(id, Action::toggleExpanded);
    cards.click(id, Action::openSubSession);
    EXPECT_EQ(opened, QStringList { QStringLiteral("sub-1") });
}

TEST(TranscriptCards, OnlyStaffSeeTheRawPromptOfAContinuation)
{
    for (const bool staff : { false, true }) {
        CardsView cards(context(staff));
        const QString id = cards.id(Kind::continuationCard);
        cards.click(id, Action::toggleExpanded);
        ASSERT_TRUE(cards.view.viewState(id).expanded);
        // The prompt's toggle must be missing for other viewers even with the card open, so the
        // rest of the loop, which clicks it, runs for staff only.
        EXPECT_EQ(bool(cards.regionPoint(id, Action::togglePrompt)), staff);
        if (!staff)
            continue;
        const int withoutPrompt = cards.height(id);
        cards.click(id, Action::togglePrompt);
        EXPECT_TRUE(cards.view.viewState(id).promptExpanded);
        // Asking for more than 20 extra pixels means that the prompt's text itself takes up room,
        // not just a slightly changed header.
        EXPECT_GT(cards.height(id), withoutPrompt + 20);
        // Closing the card keeps the prompt's state for the next opening.
        cards.click(id, Action::toggleExpanded);
        // The click before closed the card and this one opens it again. The prompt's state is
        // stored apart from the card's own, which is why it survives.
        cards.click(id, Action::toggleExpanded);
        EXPECT_TRUE(cards.view.viewState(id).promptExpanded);
    }
}

TEST(TranscriptCards, ContinuationChipsThatDoNotFitLeaveAPlusCountAndTheNameHasTheSummary)
{
    // The card's entry is picked out by kind, so that `entries[0]` is the card whatever other rows
    // the builder puts beside it.
    const QList<ChatTranscriptEntry> all
        = ChatTranscriptBuilder::entries({ continuation("c1", 4) });
    QList<ChatTranscriptEntry> entries;
    for (const ChatTranscriptEntry& entry : all)
        if (entry.item.kind() == Kind::continuationCard)
            entries.append(entry);
    ASSERT_EQ(entries.size(), 1);
    // Chips are recognised by their 10 pixel font, so a change of that size, or another text of
    // the card drawn in it, changes what this returns.
    const auto chipTexts = [&](int width) {
        QStringList texts;
        const auto layout = TranscriptRowLayout::make(entries[0], width, context());
        for (const TranscriptRowLayout::Element& element : layout->elements())
            if (element.kind == TranscriptRowLayout::Element::Kind::text
                && element.font.pixelSize() == 10)
                texts.append(element.text);
        return texts;
    };
    // Trigger, kind and "Do not pause": all three in a wide card, the first and a count in a
    // narrow one.
    EXPECT_EQ(chipTexts(760),
        QStringList({ QStringLiteral("Idle resume"), QStringLiteral("Task"),
            QStringLiteral("Do not pause") }));
    const QStringList narrow = chipTexts(150);
    ASSERT_FALSE(narrow.isEmpty());
    EXPECT_EQ(narrow.first(), QStringLiteral("Idle resume"));
    // The count covers the chips left out. With one chip shown there are two texts, and 3 - (2 -
    // 1) gives "+2". Together with the checks around it, this allows just that result: a single
    // text could not be both "Idle resume" and "+3".
    EXPECT_EQ(narrow.last(), QStringLiteral("+%1").arg(3 - (narrow.size() - 1)));
    EXPECT_LT(narrow.size(), 3);

    // The name takes no width, so it lists all three chips even where a narrow card would show a
    // count. The summary keeps its own full stop, hence the "., " before the first chip.
    EXPECT_EQ(TranscriptRowLayout::accessibleName(entries[0], context()),
        QStringLiteral("Finish the release checklist: Vorix picked the checklist up again after "
                       "the session had been idle for an hour; two items were still open and one "
                       "of them waits on the staging database., Idle resume, Task, Do not pause"));
}

TEST(TranscriptCards, AnswerTextCopiesItsOwnStrippedText)
{
    CardsView cards;
    const QString id = cards.id(Kind::assistantTextSegment);
    const TranscriptRowLayout* layout = cards.view.rowLayout(id);
    ASSERT_TRUE(layout);
    // The button has a place in the layout before the pointer is anywhere near the row.
    ASSERT_FALSE(layout->copyButton().isEmpty());
    const QRect row = cards.view.rowRect(id);
    EXPECT_NEAR(layout->copyButton().right(), layout->contentRect().right() - 2, 0.5)
        << "at the text's top trailing corner";
    // Like the action regions, the button is placed in row coordinates and has to be moved by the
    // row's corner to be clicked in the viewport.
    const QPoint button = layout->copyButton().center().toPoint() + row.topLeft();
    QTest::mouseMove(cards.view.viewport(), button);
    QTest::mouseClick(cards.view.viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(QApplication::clipboard()->text(),
        QStringLiteral("The tokenizer now lives in its own file."));
    EXPECT_TRUE(cards.view.copyFeedbackShown(id));

    // Painted reasoning cannot be selected: its row copies it whole instead.
    cards.view.copyRow(cards.id(Kind::assistantThinkingSegment));
    // Both lines arrive although the row is still closed: copying does not depend on what is
    // unfolded.
    EXPECT_EQ(QApplication::clipboard()->text(),
        QStringLiteral(
            "The parser mixes lexing and parsing.\nSplit them first, then fix recovery."));

    // An empty segment offers nothing to copy.
    const QList<ChatTranscriptEntry> empty = ChatTranscriptBuilder::entries(
        { M("a9", ChatRole::assistant, 1).segments({ TextSegment { QString() } }) });
    // Either outcome is accepted for an empty segment: no row at all, or a row with neither a copy
    // button nor a text to copy.
    for (const ChatTranscriptEntry& entry : empty)
        if (entry.item.kind() == Kind::assistantTextSegment) {
            EXPECT_TRUE(TranscriptRowLayout::make(entry, 800, context())->copyButton().isEmpty());
            EXPECT_FALSE(TranscriptRowLayout::copyText(entry));
        }
}

TEST(TranscriptCards, PulsesMoveOnlyWhileALiveRowIsShown)
{
    CardsView cards;
    EXPECT_TRUE(cards.view.isAnimating()) << "live activity and the running report are in view";
    cards.view.hide();
    EXPECT_FALSE(cards.view.isAnimating());
    cards.view.show();
    QTest::qWait(20);
    EXPECT_TRUE(cards.view.isAnimating());

    // The same list without anything live stands still.
    QList<ChatMessageDisplay> still = ::cards();
    // Takes away the two live rows: the thinking reply at the end, then the running report at
    // index 2, which is swapped for a finished one. Removing the last message leaves the earlier
    // indexes as they were.
    still.removeLast();
    still[2] = report("r1", 3, "complete");
    CardsView quiet(context(), still);
    EXPECT_FALSE(quiet.view.isAnimating());

    // Opening a card turns its chevron for a moment, then everything rests again.
    quiet.view.toggleExpanded(quiet.id(Kind::continuationCard));
    EXPECT_TRUE(quiet.view.isAnimating());
    // Polls until the turn is over, so the long limit costs time only when the animation never
    // ends.
    QTRY_VERIFY_WITH_TIMEOUT(!quiet.view.isAnimating(), 60000);
}

namespace {

// Where a row's painted pixels change over a second and a half of its animation, as the window
// shows it frame after frame, in row coordinates; empty for a row that stands still.
QRect movingPixels(TranscriptView& view, const QString& rowID)
{
    QList<QImage> frames;
    // Sixteen grabs with 90 ms before each make 1440 ms. A pulse has to differ from the first
    // frame in at least one later grab to be noticed.
    for (int i = 0; i < 16; ++i) {
        QTest::qWait(90);
        // Converted to one format without transparency, so that pixel values of different frames
        // can be compared directly.
        frames.append(view.viewport()->grab(view.rowRect(rowID)).toImage().convertToFormat(
            QImage::Format_RGB32));
    }
    QRect moving;
    for (int y = 0; y < frames.first().height(); ++y)
        for (int x = 0; x < frames.first().width(); ++x)
            for (const QImage& frame : std::as_const(frames))
                if (frame.pixel(x, y) != frames.first().pixel(x, y)) {
                    // One differing frame is enough for a pixel. The result is the box around all
                    // such pixels, so still pixels between two moving ones lie inside it too.
                    moving |= QRect(x, y, 1, 1);
                    break;
                }
    return moving;
}

// The longest run of pixels unlike the row's background along its middle line.
int longestMark(TranscriptView& view, const QString& rowID)
{
    const QImage row = view.viewport()->grab(view.rowRect(rowID)).toImage().convertToFormat(
        QImage::Format_RGB32);
    // The background is taken from the last pixel of the middle line, so the measure works only
    // while nothing is painted at the row's right edge there.
    const QRgb background = row.pixel(row.width() - 1, row.height() / 2);
    int longest = 0;
    int run = 0;
    for (int x = 0; x < row.width(); ++x) {
        // A background pixel sets the run back to 0. Marked pixels in the pattern no, yes, yes,
        // no, yes give runs of 0, 1, 2, 0, 1 and a longest mark of 2. Gaps between letters keep
        // words short, while a solid bar counts in full.
        run = row.pixel(x, row.height() / 2) != background ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

// The live row of a reply that thinks without text yet: its dot pulses, and beside the words a
// placeholder bar is drawn and breathes too; a reply that streams text has no bar.
TEST(TranscriptCards, TheLiveRowDrawsAPulsingPlaceholderBarWhileTheReplyThinks)
{
    const QList<ChatMessageDisplay> thinking {
        M("u1", ChatRole::user, 1).body(QStringLiteral("Check the logs.")),
        M("a1", ChatRole::assistant, 2).turn("T1").streaming(StreamingPhase::thinking),
    };
    CardsView cards(context(), thinking);
    const QString live = cards.id(Kind::assistantLiveActivity);
    ASSERT_FALSE(live.isEmpty());
    EXPECT_GE(longestMark(cards.view, live), 100) << "a bar, not only letters";
    const QRect moving = movingPixels(cards.view, live);
    EXPECT_GE(moving.width(), 100) << "the bar breathes, not only the dot";
    // The dot sits at the row's start, so movement reaching this far to the right has to come from
    // the bar.
    EXPECT_GE(moving.right(), 150);

    QList<ChatMessageDisplay> streaming = thinking;
    // This reply has no text either; only its phase differs from the one above, so it is the phase
    // that takes the bar away.
    streaming[1] = M("a1", ChatRole::assistant, 2).turn("T1").streaming(StreamingPhase::streaming);
    CardsView text(context(), streaming);
    const QString line = text.id(Kind::assistantLiveActivity);
    EXPECT_LT(longestMark(text.view, line), 60);
    EXPECT_LT(movingPixels(text.view, line).right(), 40) << "only the dot pulses";
}

// The brain of reasoning that is still arriving pulses; once the message stops streaming it
// stands still.
TEST(TranscriptCards, TheBrainOfLiveReasoningPulses)
{
    // Both variants carry the same body and the same live reasoning and differ only in the
    // streaming phase, so a difference in movement can only come from that.
    const auto session = [](bool streaming) {
        M message = M("s1", ChatRole::system, 2)
                        .body(QStringLiteral("Working through the restart log."))
                        .live(QStringLiteral("The restarts line up with the backup window."));
        if (streaming)
            message.streaming(StreamingPhase::streaming);
        return QList<ChatMessageDisplay> {
            M("u1", ChatRole::user, 1).body(QStringLiteral("Why does it restart?")),
            message,
        };
    };
    CardsView live(context(), session(true));
    const QRect moving = movingPixels(live.view, live.id(Kind::systemMessage));
    EXPECT_FALSE(moving.isEmpty()) << "the brain pulses";
    // The limits hold the box of all changed pixels to the size of a small icon; any other moving
    // part of the row would stretch it.
    EXPECT_LE(moving.width(), 24) << "and nothing else moves";
    EXPECT_LE(moving.height(), 24);
    EXPECT_LT(moving.left(), 60) << "at the start of the reasoning box's header";

    CardsView stopped(context(), session(false));
    EXPECT_TRUE(movingPixels(stopped.view, stopped.id(Kind::systemMessage)).isEmpty());
}

// A card reads what it shows, closed and open: every text it paints (its controls aside, which
// are its children) is in its name, so the tools of a tool group, a report's duration and tags
// and the burst notice's chips are heard as they are seen.
TEST(TranscriptCards, CardsReadWhatTheyShowClosedAndOpen)
{
    QList<ChatMessageDisplay> messages = cards();
    // The tool message shares turn T1 with the answer that follows it and makes two calls, which
    // give the tool group its content.
    messages.insert(1, M("t1", ChatRole::tool, 1).turn("T1").call("fs.read").call("shell.run"));
    messages.append(M("b1", ChatRole::system, 6)
                        .meta("type", QStringLiteral("continuation_burst_failed"))
                        .meta("error_type", QStringLiteral("RateLimitError"))
                        .meta("consecutive_failures", QStringLiteral("3"))
                        .meta("cooldown_seconds", QStringLiteral("300"))
                        .body(QStringLiteral("The provider refused three requests in a row.")));
    CardsView shown(context(), messages);
    for (const Kind kind : { Kind::toolGroup, Kind::taskReportCard, Kind::continuationCard,
             Kind::continuationBurstFailedNotice }) {
        const QString id = shown.id(kind);
        // Closed comes first because the loop toggles: a single toggle from the closed state opens
        // the card. Rows without a disclosure are checked closed only.
        for (const bool open : { false, true }) {
            if (open && !shown.view.rowHasDisclosure(id))
                continue;
            if (open)
                shown.view.toggleExpanded(id);
            // Name and layout are both fetched after the toggle, so they describe the same state
            // of the card.
            const QString name = shown.view.rowAccessibleName(shown.view.rowIndex(id));
            const TranscriptRowLayout* layout = shown.view.readingLayout(id);
            ASSERT_NE(layout, nullptr);
            QStringList texts;
            for (const TranscriptRowLayout::Element& element : layout->elements()) {
                // A text counts as a control's label when its centre lies in a region with an
                // action of its own. The region that opens the card is the exception, so texts in
                // it must still be part of the name.
                const bool control = std::any_of(layout->regions().begin(),
                    layout->regions().end(), [&](const TranscriptRowLayout::Region& region) {
                        return region.action != Action::toggleExpanded
                            && region.rect.contains(element.rect.center());
                    });
                if (element.kind == TranscriptRowLayout::Element::Kind::text && !control)
                    texts.append(element.text);
            }
            // Body texts are kept apart from the elements, so they have to be collected
            // separately.
            for (int body = 0; body < layout->bodyCount(); ++body)
                texts.append(layout->body(body)->text());
            for (QString text : std::as_const(texts)) {
                // As drawn: a middle dot before the rounds and duration, a line cut short.
                text.remove(QRegularExpression(QStringLiteral("^· |…$")));
                // The name holds the hidden chips in full and not the "+2" that stands for them on
                // screen, so such counts are skipped along with blank texts.
                if (text.trimmed().isEmpty() || text.startsWith(u'+'))
                    continue;
                EXPECT_TRUE(name.contains(text.trimmed()))
                    << int(kind) << (open ? " open" : " closed") << ": \"" << text.toStdString()
                    << "\" not in \"" << name.toStdString() << "\"";
            }
        }
    }
    // The notice's raw values reach the reader in words: three consecutive failures become "3× in
    // a row", and a cooldown of 300 seconds, divided by 60, becomes "Retry in ~5 min".
    const QString burst = shown.view.rowAccessibleName(
        shown.view.rowIndex(shown.id(Kind::continuationBurstFailedNotice)));
    EXPECT_TRUE(burst.contains(QStringLiteral("3× in a row"))) << burst.toStdString();
    EXPECT_TRUE(burst.contains(QStringLiteral("Retry in ~5 min"))) << burst.toStdString();
    const QString report
        = shown.view.rowAccessibleName(shown.view.rowIndex(shown.id(Kind::taskReportCard)));
    EXPECT_TRUE(report.contains(QStringLiteral("4m 12s"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("#tokenizer"))) << report.toStdString();
}

TEST(TranscriptCards, AssistiveTechnologyOpensACardWithPress)
{
    CardsView cards;
    const QString id = cards.id(Kind::continuationCard);
    QAccessibleInterface* row = cards.view.accessibleRow(cards.view.rowIndex(id));
    // Both pointers are checked before use, as an accessible object without actions returns a null
    // action interface.
    ASSERT_TRUE(row && row->actionInterface());
    const QString press = QAccessibleActionInterface::pressAction();
    EXPECT_TRUE(row->actionInterface()->actionNames().contains(press));
    row->actionInterface()->doAction(press);
    // There is no wait after doAction(), so the press has to open the card synchronously.
    EXPECT_TRUE(cards.view.viewState(id).expanded);

    // Row 0 is the user's message, the first in the list.
    QAccessibleInterface* user = cards.view.accessibleRow(0);
    ASSERT_TRUE(user && user->actionInterface());
    EXPECT_FALSE(user->actionInterface()->actionNames().contains(press))
        << "a message has nothing to open";
}

TEST(TranscriptCards, ScreenshotsOfEveryCardInEachState)
{
    QList<ChatMessageDisplay> messages = cards();
    // Each insertion counts on the one before it. The final order is question, answer, the
    // running, complete and timed-out reports, the burst notice, the continuation and the thinking
    // reply.
    messages.insert(3, report("r2", 3, "complete"));
    messages.insert(4, report("r3", 3, "timeout").meta("tags", QString()));
    messages.insert(5,
        M("b1", ChatRole::system, 4)
            .meta("type", QStringLiteral("continuation_burst_failed"))
            .meta("error_type", QStringLiteral("RateLimitError"))
            .meta("consecutive_failures", QStringLiteral("3"))
            .meta("cooldown_seconds", QStringLiteral("300"))
            .body(QStringLiteral("The provider refused three requests in a row.")));
    CardsView collapsed(context(true), messages);
    collapsed.view.resize(760, 1100);
    QTest::qWait(20);
    // Only the saving of a picture is checked; it is not compared with a reference image.
    EXPECT_FALSE(VorixTest::saveScreenshot(&collapsed.view, QStringLiteral("chat-cards-collapsed"))
                     .isEmpty());

    CardsView open(context(true), messages);
    open.view.resize(760, 1800);
    QTest::qWait(20);
    open.view.onCancelSubSession = [](QString) -> QCoro::Task<std::optional<QString>> {
        // Far longer than the 300 ms before the picture is taken, so the running report is caught
        // with its spinner.
        co_await Vorix::sleepFor(std::chrono::seconds(5));
        co_return std::nullopt;
    };
    // Opens every row that offers it apart from user messages. The region is looked up for each
    // row in turn, because each opened card moves the ones below it.
    for (const ChatTranscriptEntry& entry : open.entries)
        if (entry.item.kind() != Kind::userMessage
            && open.regionPoint(entry.id, Action::toggleExpanded))
            open.click(entry.id, Action::toggleExpanded);
    // Has to follow the loop, since the prompt's toggle exists only in an open continuation card.
    open.click(open.id(Kind::continuationCard), Action::togglePrompt);
    // Chosen by message, as the list holds three reports and only "r1" is in progress and offers
    // Stop.
    open.click(open.rowOf(QStringLiteral("r1")), Action::cancelSubSession);
    // Past the chevrons' turn.
    QTest::qWait(300);
    EXPECT_FALSE(
        VorixTest::saveScreenshot(&open.view, QStringLiteral("chat-cards-open")).isEmpty());
}
