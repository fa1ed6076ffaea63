// The queued follow-ups as the user sees them, in the chat column over the real clients and the
// loopback backend: while a reply streams, every change of the queue (one queued, two, many, one
// cancelled by pointer or keyboard, a reply ending) leaves every queued follow-up's chip drawn on
// screen with its Cancel under the pointer, the keyboard on a Cancel stays in the row, and what
// goes out is what is left, in order.
#include "DemoChatBackend.h"

#include "Core/Chat/ComposerStore.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ChatPaneBinding.h"
#include "VorixUI/Chat/ChatPaneModel.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Theme/VorixTheme.h"

#include "support/Screenshot.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

constexpr const char* queuedStream = "/api/agent/message-stream";

struct QueuedFollowUpsView : DemoChatBackend
{
    void SetUp() override
    {
        DemoChatBackend::SetUp();
        open(QStringLiteral("demo-main"));
        ChatPaneBinding::bind(&model, controller.get(), nullptr);
        view = std::make_unique<CenterChatView>(&model, false);
        view->resize(900, 700);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        DemoChatBackend::TearDown();
    }

    // Types `text` into the composer and sends it with Return, as the user does.
    void typeAndSend(const QString& text)
    {
        ComposerTextInput* input = view->composer()->input();
        input->setFocus();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    // The texts sent to the backend so far, in order.
    QStringList sent() const
    {
        QStringList texts;
        for (const VorixTest::RecordedRequest& request : backend.requests(queuedStream))
            texts << QJsonDocument::fromJson(request.body).object().value("message").toString();
        return texts;
    }

    // The previews of the chips the user sees now, left to right: a chip counts only when it is
    // on screen whole and its pixels show the chip (its muted fill over most of it).
    QStringList drawnChips()
    {
        QApplication::processEvents();
        const QImage shot = view->grab().toImage();
        const QColor fill = VorixTheme::color(VorixTheme::ColorRole::surfaceMuted);
        QStringList drawn;
        for (QWidget* chip : view->composer()->queuedChips()) {
            const QRect inView(chip->mapTo(view.get(), QPoint(0, 0)), chip->size());
            if (chip->visibleRegion() != QRegion(chip->rect()) || inView.height() < 10
                || !QRect(QPoint(0, 0), shot.size() / shot.devicePixelRatio()).contains(inView))
                continue;
            const qreal ratio = shot.devicePixelRatio();
            qint64 filled = 0;
            qint64 all = 0;
            for (int y = int(inView.top() * ratio); y < int(inView.bottom() * ratio); ++y) {
                for (int x = int(inView.left() * ratio); x < int(inView.right() * ratio); ++x) {
                    filled += QColor(shot.pixel(x, y)).rgb() == fill.rgb();
                    ++all;
                }
            }
            if (filled * 3 > all)
                drawn << chip->findChild<VorixLabel*>(QStringLiteral("queuedPreview"))->text();
        }
        return drawn;
    }

    // Clicks the Cancel of the chip showing `preview` where it is drawn on screen: the click
    // goes to whatever lies under that point of the window.
    void cancelByPointer(const QString& preview)
    {
        for (QWidget* chip : view->composer()->queuedChips()) {
            if (chip->findChild<VorixLabel*>(QStringLiteral("queuedPreview"))->text() != preview)
                continue;
            auto* cancel = chip->findChild<QAbstractButton*>(QStringLiteral("cancelQueued"));
            const QPoint at = cancel->mapTo(view.get(), cancel->rect().center());
            QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, at);
            return;
        }
        ADD_FAILURE() << "no chip for " << preview.toStdString();
    }

    ChatPaneModel model;
    std::unique_ptr<CenterChatView> view;
};

} // namespace

TEST_F(QueuedFollowUpsView, EveryQueuedFollowUpStaysDrawnAndCancellableAsTheQueueChanges)
{
    ComposerStore* composer = controller->composerStore();
    const QString session = QStringLiteral("demo-main");
    // Every reply is held at the backend until the test lets it go.
    backend.hold("POST", queuedStream, 100);
    typeAndSend(QStringLiteral("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.held("POST", queuedStream) == 1; }, 60000));
    ASSERT_TRUE(composer->isStreaming(session));

    const auto expectDrawn = [&](const char* step, const QStringList& expected) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawnChips() == expected; }, 60000))
            << step << ": drawn " << drawnChips().join(", ").toStdString() << ", expected "
            << expected.join(", ").toStdString();
    };
    typeAndSend(QStringLiteral("one"));
    expectDrawn("one queued", { "one" });
    typeAndSend(QStringLiteral("two"));
    expectDrawn("two queued", { "one", "two" });
    for (const char* more : { "three", "four", "five" })
        typeAndSend(QString::fromLatin1(more));
    expectDrawn("many queued", { "one", "two", "three", "four", "five" });
    VorixTest::saveScreenshot(view.get(), QStringLiteral("chat-queued-follow-ups"));

    cancelByPointer(QStringLiteral("three"));
    expectDrawn("one cancelled by pointer", { "one", "two", "four", "five" });

    // From the keyboard: a follow-up cancelled leaves the keyboard on the strip, where a second
    // Space cancels nothing; a chip keeps it when a reply's end sends an older follow-up; keys go
    // to the window, which hands them to whatever has the keyboard then.
    const auto cancelOf = [&](const QString& preview) -> QWidget* {
        for (QWidget* chip : view->composer()->queuedChips())
            if (chip->findChild<VorixLabel*>(QStringLiteral("queuedPreview"))->text() == preview)
                return chip->findChild<QAbstractButton*>(QStringLiteral("cancelQueued"));
        return nullptr;
    };
    const auto restsOnAPlace = [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && VorixKeyboardPlace::isPlace(focused)
            && view->composer()->isAncestorOf(focused);
    };
    cancelOf(QStringLiteral("two"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view->windowHandle(), Qt::Key_Space);
    expectDrawn("one cancelled from the keyboard", { "one", "four", "five" });
    EXPECT_TRUE(restsOnAPlace());
    QTest::keyClick(view->windowHandle(), Qt::Key_Space);
    expectDrawn("Space again on the strip", { "one", "four", "five" });

    // A reply ends and sends the oldest follow-up; the others stay drawn, the keyboard stays.
    cancelOf(QStringLiteral("four"))->setFocus(Qt::TabFocusReason);
    backend.release("POST", queuedStream, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requests(queuedStream).size() == 2; }, 60000));
    expectDrawn("a reply ended", { "four", "five" });
    EXPECT_EQ(QApplication::focusWidget(), cancelOf(QStringLiteral("four")));
    QTest::keyClick(view->windowHandle(), Qt::Key_Space);
    expectDrawn("the last but one cancelled", { "five" });
    EXPECT_TRUE(restsOnAPlace());

    // The last one goes while its Cancel has the keyboard: it rests in the composer, on a place.
    cancelOf(QStringLiteral("five"))->setFocus(Qt::TabFocusReason);
    backend.release("POST", queuedStream, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requests(queuedStream).size() == 3; }, 60000));
    expectDrawn("the last one sent", {});
    QWidget* focused = QApplication::focusWidget();
    EXPECT_TRUE(focused && !(focused->focusPolicy() & Qt::TabFocus)
        && view->composer()->isAncestorOf(focused))
        << (focused ? focused->metaObject()->className() : "nothing");
    backend.release("POST", queuedStream);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !composer->isStreaming(session); }, 60000));
    EXPECT_TRUE(view->composer()->queuedChips().isEmpty());
    EXPECT_EQ(sent(), (QStringList { "first", "one", "five" }));
}
