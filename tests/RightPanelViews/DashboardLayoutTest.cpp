// The dashboard filled by a burst of answers while it is on screen: the rows that arrive are laid
// out with the panel once, and the panel ends exactly as one built with the same answers.
#include "DashboardFixture.h"
#include "VorixUI/RightPanel/DashboardPanel.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

RightPanelModuleInputs filledInputs() { return DashboardFixture::previewInputs(); }

// As before the first answers: no rows in any card.
RightPanelModuleInputs emptyInputs()
{
    RightPanelModuleInputs inputs = filledInputs();
    inputs.snapshot.attention.clear();
    inputs.snapshot.attentionPendingCount = 0;
    inputs.snapshot.dashboard.cronJobs.clear();
    inputs.snapshot.dashboard.heartbeatTasks.clear();
    inputs.snapshot.dashboard.heartbeatPulses.clear();
    return inputs;
}

// Every widget on screen, by its place in the tree and its geometry in the panel.
QStringList layoutOf(QWidget* panel)
{
    QStringList shown;
    for (QWidget* widget : panel->findChildren<QWidget*>()) {
        if (!widget->isVisible())
            continue;
        const QRect box(widget->mapTo(panel, QPoint(0, 0)), widget->size());
        shown << QStringLiteral("%1 %2 %3,%4 %5x%6")
                     .arg(QString::fromLatin1(widget->metaObject()->className()),
                         widget->objectName())
                     .arg(box.x())
                     .arg(box.y())
                     .arg(box.width())
                     .arg(box.height());
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

class ResizeCount : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            ++count;
        return false;
    }
};

} // namespace

TEST(DashboardLayout, ABurstOfRowsIsLaidOutOnceAndAsAFreshPanelWould)
{
    struct Case
    {
        const char* name;
        // The panel starts without rows, and the answers bring them one after another.
        bool burst;
        // The panel's size changes while the answers are being applied.
        bool resizedMeanwhile;
    };
    const Case cases[] = {
        { "rows arrive", true, false },
        { "rows arrive, resized meanwhile", true, true },
        { "nothing changes, resized meanwhile", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardPanel panel(c.burst ? emptyInputs() : filledInputs());
        panel.resize(420, 1400);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        settle();
        // The card below the others moves or resizes each time the panel is laid out.
        QWidget* lastCard = panel.findChild<QWidget*>(QStringLiteral("feedbackCard"));
        ASSERT_NE(lastCard, nullptr);
        ResizeCount layouts;
        lastCard->installEventFilter(&layouts);

        if (c.burst) {
            // Each answer brings its own rows, as at start-up.
            RightPanelModuleInputs inputs = emptyInputs();
            inputs.snapshot.attention = filledInputs().snapshot.attention;
            inputs.snapshot.attentionPendingCount = filledInputs().snapshot.attentionPendingCount;
            panel.setInputs(inputs);
            inputs.snapshot.dashboard.heartbeatTasks
                = filledInputs().snapshot.dashboard.heartbeatTasks;
            inputs.snapshot.dashboard.heartbeatPulses
                = filledInputs().snapshot.dashboard.heartbeatPulses;
            panel.setInputs(inputs);
        }
        panel.setInputs(filledInputs());
        if (c.resizedMeanwhile)
            panel.resize(380, 1500);
        settle();
        // Once per burst, not once per row.
        EXPECT_LE(layouts.count, 2);

        DashboardPanel fresh(filledInputs());
        fresh.resize(panel.size());
        fresh.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
        settle();
        EXPECT_EQ(layoutOf(&panel), layoutOf(&fresh));
    }
}
