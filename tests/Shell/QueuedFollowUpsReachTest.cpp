// Every queued follow-up stays readable and cancellable, however many are queued: in a narrow
// desktop window (the chat column beside the right panel) and in the compact window, in
// every language, each chip can be brought into view the user's way (the mouse wheel over the
// chips, or the keyboard reaching its Cancel), then shows "Queued" and its preview without being
// squeezed, lies in the chat column with nothing over it, and its Cancel cancels that follow-up,
// by pointer and by keyboard; a Cancel that holds the keyboard is in view again once the chips
// are built anew, whatever was pressed last.
#include "App/LanguageChangeRelay.h"
#include "Core/Chat/ChatController.h"
#include "Core/Chat/ComposerStore.h"
#include "Core/Chat/SessionListStore.h"
#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "VorixUI/Chat/CenterChatView.h"
#include "VorixUI/Chat/ComposerBar.h"
#include "VorixUI/Chat/ComposerTextInput.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Shell/MobileShellView.h"
#include "VorixUI/Shell/ShellModules.h"

#include "support/Screenshot.h"
#include "SignedInTestShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace queuedReach {

using VorixTest::SignedInTestShell;

constexpr const char* queuedReplyStream = "/api/agent/message-stream";

// The follow-up queued as `n`-th: short ones and ones longer than a chip shows.
QString followUpText(int n)
{
    return n % 3 == 0 ? QStringLiteral("Follow-up %1: and then compare the two build caches line "
                                       "by line before the release")
                            .arg(n)
                      : QStringLiteral("Follow-up %1").arg(n);
}

class QueuedFollowUpsReach : public ::testing::Test
{
protected:
    void SetUp() override { ShellModules::registerAll(); }
    void TearDown() override { LocaleSetting::instance().followSystem(); }

    LanguageChangeRelay relay;
};

struct ShownChat
{
    SignedInTestShell& window;

    CenterChatView* chat() const
    {
        if (MobileShellView* compact = window.shell->compact())
            return compact->chatView();
        return window.shell->desktopChat();
    }
    ComposerBar* composer() const { return chat()->composer(); }
    QScrollArea* area() const { return composer()->findChild<QScrollArea*>(); }

    void typeAndSend(const QString& text) const
    {
        ComposerTextInput* input = composer()->input();
        input->setFocus();
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Return);
    }

    QStringList previews() const
    {
        QStringList texts;
        for (QWidget* chip : composer()->queuedChips())
            texts << chip->findChild<VorixLabel*>(QStringLiteral("queuedPreview"))->text();
        return texts;
    }

    // The chips' area, as far as the window shows it.
    QRect areaInWindow() const
    {
        QWidget* viewport = area()->viewport();
        return QRect(viewport->mapTo(window.shell, QPoint(0, 0)), viewport->size());
    }

    // Turns the mouse wheel over the chips until `chip` is wholly in view; false when it never is.
    bool wheelTo(QWidget* chip) const
    {
        QWidget* viewport = area()->viewport();
        for (int turn = 0; turn < 200; ++turn) {
            const QRect at(chip->mapTo(viewport, QPoint(0, 0)), chip->size());
            if (viewport->rect().contains(at))
                return true;
            const int step = at.top() < 0 ? 120 : -120;
            const QPointF point(viewport->rect().center());
            QWheelEvent wheel(point, viewport->mapToGlobal(point), QPoint(), QPoint(0, step),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            QCoreApplication::processEvents();
        }
        return false;
    }

    // What keeps the chip in view from being read and cancelled, if anything.
    QStringList chipFaults(QWidget* chip) const
    {
        QStringList faults;
        const QString preview
            = chip->findChild<VorixLabel*>(QStringLiteral("queuedPreview"))->text();
        const QRect inWindow(chip->mapTo(window.shell, QPoint(0, 0)), chip->size());
        if (!areaInWindow().contains(inWindow)
            || !chat()->rect().contains(
                QRect(chat()->mapFrom(window.shell, inWindow.topLeft()), inWindow.size())))
            faults << preview + QStringLiteral(": not wholly in the chat column");
        // Whatever the window shows at the chip's texts and its Cancel is the chip's own.
        for (QWidget* part : chip->findChildren<QWidget*>()) {
            const QPoint center = part->mapTo(window.shell, part->rect().center());
            QWidget* there = window.shell->childAt(center);
            if (there != part && !part->isAncestorOf(there))
                faults << preview
                        + QStringLiteral(": %1 lies under %2")
                              .arg(part->objectName(),
                                  there ? QString::fromLatin1(there->metaObject()->className())
                                        : QStringLiteral("nothing"));
        }
        // Not squeezed: "Queued" whole, the preview as wide as it asks (up to its cap), or the
        // chip as wide as the row where the row is narrower than that.
        const int row = area()->viewport()->width() - 40;
        for (VorixLabel* label : chip->findChildren<VorixLabel*>()) {
            const int wanted = std::min(label->sizeHint().width(), label->maximumWidth());
            if (label->width() < wanted && chip->width() < row)
                faults << preview
                        + QStringLiteral(": \"%1\" gets %2 of its %3 pixels")
                              .arg(label->text())
                              .arg(label->width())
                              .arg(wanted);
        }
        return faults;
    }
};

} // namespace queuedReach

using namespace queuedReach;

TEST_F(QueuedFollowUpsReach, EveryQueuedFollowUpIsReadableAndCancellableAtAnyCount)
{
    constexpr int queuedCount = 14;
    // The narrowest desktop window that shows the right panel beside the chat, and a compact one.
    for (const int width : { 1100, 520 }) {
        SCOPED_TRACE(width);
        LocaleSetting::instance().setLocale(VorixLocale::enUS);
        SignedInTestShell window({ .width = width, .height = 800, .activate = true });
        const ShownChat shown { window };
        ChatController* chat = window.shell->controllers().chat;
        const QString session = chat->sessionListStore()->sessions().first().id;
        QCoro::waitFor(chat->selectSession(session));
        window.settle();
        ASSERT_EQ(bool(window.shell->compact()), width == 520);

        // Every reply is held at the backend: the first message streams, the rest queue.
        window.backend.hold("POST", queuedReplyStream, 100);
        shown.typeAndSend(QStringLiteral("first"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.backend.held("POST", queuedReplyStream) == 1; }, 60000));
        QStringList expected;
        for (int n = 1; n <= queuedCount; ++n) {
            shown.typeAndSend(followUpText(n));
            expected << followUpText(n);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.previews() == expected; }, 60000))
            << shown.previews().join(u'\n').toStdString();

        for (const VorixLocale locale : VorixL10n::allLocales()) {
            SCOPED_TRACE(int(locale));
            LocaleSetting::instance().setLocale(locale);
            window.settle();
            // The chips stand in a few lines at most: the transcript keeps its room.
            EXPECT_LT(shown.area()->height(), shown.chat()->height() / 3);
            for (QWidget* chip : shown.composer()->queuedChips()) {
                ASSERT_TRUE(shown.wheelTo(chip));
                for (const QString& fault : shown.chipFaults(chip))
                    ADD_FAILURE() << fault.toStdString();
            }
        }
        LocaleSetting::instance().setLocale(VorixLocale::enUS);
        window.settle();
        VorixTest::saveScreenshot(window.shell,
            QStringLiteral("queued-follow-ups-") + (width == 520 ? "compact" : "desktop"));

        // The last chip, out of view, cancelled by pointer where it is drawn once scrolled to.
        QWidget* last = shown.composer()->queuedChips().last();
        ASSERT_TRUE(shown.wheelTo(last));
        auto* cancel = last->findChild<QAbstractButton*>(QStringLiteral("cancelQueued"));
        QTest::mouseClick(window.shell->windowHandle(), Qt::LeftButton, {},
            cancel->mapTo(window.shell, cancel->rect().center()));
        expected.removeLast();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.previews() == expected; }, 60000));

        // From the keyboard: back from the attach button through every Cancel to the first, each
        // shown as it gets the keyboard, and the first one cancelled.
        shown.composer()->attachButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> reached;
        for (int step = 0; step < queuedCount * 2 && reached.size() < expected.size(); ++step) {
            QTest::keyClick(window.shell->windowHandle(), Qt::Key_Backtab);
            QCoreApplication::processEvents();
            QWidget* focused = QApplication::focusWidget();
            if (!focused || focused->objectName() != QLatin1String("cancelQueued"))
                break;
            reached << focused;
            const QRect at(focused->mapTo(shown.area()->viewport(), QPoint(0, 0)), focused->size());
            EXPECT_TRUE(shown.area()->viewport()->rect().contains(at))
                << "Cancel " << reached.size() << " from the end is out of view";
        }
        ASSERT_EQ(reached.size(), expected.size());
        QTest::keyClick(window.shell->windowHandle(), Qt::Key_Space);
        expected.removeFirst();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown.previews() == expected; }, 60000));

        // The keyboard on the last Cancel, the chips turned away from it with the wheel; then the
        // reply ends and the first follow-up goes out, so the chips are built anew: the chip that
        // holds the keyboard is brought back into view, not left where no one sees it.
        const auto lastCancel = [&] {
            return shown.composer()->queuedChips().last()->findChild<QAbstractButton*>(
                QStringLiteral("cancelQueued"));
        };
        const auto inView = [&](QWidget* control) {
            QWidget* viewport = shown.area()->viewport();
            return viewport->rect().contains(
                QRect(control->mapTo(viewport, QPoint(0, 0)), control->size()));
        };
        lastCancel()->setFocus(Qt::TabFocusReason);
        // The last press is the pointer's, on a text that takes no keyboard (so the keyboard
        // stays): nothing brings a control into view for having been reached from the keyboard.
        const auto takesNoKeyboard = [](QWidget* widget) {
            for (; widget; widget = widget->parentWidget()) {
                if (widget->focusPolicy() & Qt::ClickFocus)
                    return false;
                if (widget->isWindow())
                    break;
            }
            return true;
        };
        QLabel* text = nullptr;
        for (QLabel* label : window.shell->findChildren<QLabel*>()) {
            if (!text && label->isVisible() && !label->text().isEmpty() && takesNoKeyboard(label))
                text = label;
        }
        ASSERT_NE(text, nullptr);
        QTest::mouseClick(text, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), lastCancel());
        ASSERT_TRUE(shown.wheelTo(shown.composer()->queuedChips().first()));
        ASSERT_FALSE(inView(lastCancel())) << "every chip fits: nothing to bring into view";
        window.backend.release("POST", queuedReplyStream, 1);
        expected.removeFirst();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.previews() == expected; }, 60000));
        ASSERT_EQ(QApplication::focusWidget(), lastCancel());
        EXPECT_TRUE(QTest::qWaitFor([&] { return inView(lastCancel()); }, 60000))
            << "the Cancel holding the keyboard is out of view after the chips were rebuilt";
        window.backend.release("POST", queuedReplyStream);
        QTest::qWaitFor([&] { return !chat->composerStore()->isStreaming(session); }, 60000);
    }
}
