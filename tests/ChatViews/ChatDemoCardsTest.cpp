// The chat column over the real clients and the loopback demo backend: a session whose history
// holds every card shows each of them, and a report's open button shows its sub-session.
#include "DemoChatBackend.h"

#include "Core/Chat/ChatTranscriptBuilder.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/Chat/TranscriptStore.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Chat/TranscriptView.h"

#include "support/Screenshot.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using Kind = ChatTranscriptItem::Kind;

using ChatDemoCards = DemoChatBackend;

TEST_F(ChatDemoCards, TheDemoSessionShowsEveryCardAndOpensASubSession)
{
    open(QStringLiteral("demo-report"));

    QSet<Kind> kinds;
    for (const ChatTranscriptEntry& entry :
        ChatTranscriptBuilder::entries(controller->activeTranscript()->messages()))
        kinds.insert(entry.item.kind());
    for (Kind kind : { Kind::assistantTurnHeader, Kind::assistantThinkingSegment,
             Kind::assistantTextSegment, Kind::toolGroup, Kind::taskReportCard,
             Kind::continuationCard, Kind::continuationBurstFailedNotice })
        EXPECT_TRUE(kinds.contains(kind)) << "the demo lacks row kind " << int(kind);

    ChatPaneModel model;
    ChatPaneBinding::bind(&model, controller.get(), nullptr);
    CenterChatView view(&model, false);
    view.resize(900, 1500);
    view.show();
    view.activateWindow();
    QTest::qWait(40);
    view.flushTranscript();
    TranscriptView* transcript = view.transcript();
    QString report;
    for (int row = 0; row < transcript->rowCount(); ++row)
        if (transcript->entry(row).item.kind() == Kind::taskReportCard
            && transcript->rowAccessibleName(row).contains(QStringLiteral("hiring")))
            report = transcript->rowID(row);
    ASSERT_FALSE(report.isEmpty());
    transcript->toggleExpanded(report);
    QTest::qWait(20);
    EXPECT_FALSE(VorixTest::saveScreenshot(&view, QStringLiteral("chat-demo-cards")).isEmpty());

    const TranscriptRowLayout* layout = transcript->rowLayout(report);
    ASSERT_TRUE(layout);
    const auto open = std::find_if(layout->regions().begin(), layout->regions().end(),
        [](const auto& r) { return r.action == TranscriptRowLayout::Action::openSubSession; });
    ASSERT_NE(open, layout->regions().end()) << "a signed-in user may open the sub-session";
    QTest::mouseClick(transcript->viewport(), Qt::LeftButton, {},
        open->rect.center().toPoint() + transcript->rowRect(report).topLeft());
    // The card opens its own sub-session (the demo once pointed it at an unrelated one), and the
    // composer takes the focus as after any other way of opening a session.
    QTRY_COMPARE_WITH_TIMEOUT(controller->sessionListStore()->selectedSessionID(),
        std::optional<QString>(QStringLiteral("demo-hiring")), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(view.findChild<ComposerTextInput*>()->hasFocus(), 60000);
}

TEST_F(ChatDemoCards, TheDemoLongReplyIsShownInPiecesLaidOutNearTheViewport)
{
    open(QStringLiteral("demo-formats"));
    ChatPaneModel model;
    ChatPaneBinding::bind(&model, controller.get(), nullptr);
    CenterChatView view(&model, false);
    view.resize(900, 1000);
    view.show();
    QTest::qWait(40);
    view.flushTranscript();
    QTest::qWait(40);
    TranscriptView* transcript = view.transcript();
    // The reply is cut off the GUI thread; once its pieces come, every row shows its parse.
    const auto pieces = [transcript](bool* waiting) {
        int count = 0;
        *waiting = false;
        for (int row = 0; row < transcript->rowCount(); ++row) {
            if (const auto* text
                = transcript->entry(row).item.as<ChatTranscriptItem::AssistantTextSegment>()) {
                count += text->pieceIndex > 0 ? 1 : 0;
                *waiting = *waiting || text->plain;
            }
        }
        return count;
    };
    bool waiting = true;
    QTRY_VERIFY_WITH_TIMEOUT((pieces(&waiting), !waiting), 60000);
    EXPECT_GE(pieces(&waiting), 8);
    EXPECT_LE(transcript->layoutCount(), 6);
    // The reply's rows made again may move the end, which the list follows.
    QTRY_VERIFY_WITH_TIMEOUT(transcript->isAtBottom(), 60000);
    EXPECT_FALSE(
        VorixTest::saveScreenshot(&view, QStringLiteral("chat-demo-long-reply")).isEmpty());
}
