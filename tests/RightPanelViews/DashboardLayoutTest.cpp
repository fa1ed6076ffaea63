// The dashboard filled by a burst of answers while it is on screen: the rows that arrive are laid
// out with the panel once, and the panel ends exactly as one built with the same answers.
#include "DashboardFixture.h"
#include "VorixUI/RightPanel/DashboardPanel.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The answers of a start-up one after another, each bringing its own rows: none yet, then the
// attention items, then the heartbeat, then everything.
QList<RightPanelModuleInputs> answerSteps()
{
    const RightPanelModuleInputs filled = DashboardFixture::previewInputs();
    RightPanelModuleInputs inputs = filled;
    inputs.snapshot.attention.clear();
    inputs.snapshot.attentionPendingCount = 0;
    inputs.snapshot.dashboard.cronJobs.clear();
    inputs.snapshot.dashboard.heartbeatTasks.clear();
    inputs.snapshot.dashboard.heartbeatPulses.clear();
    QList<RightPanelModuleInputs> steps { inputs };
    inputs.snapshot.attention = filled.snapshot.attention;
    inputs.snapshot.attentionPendingCount = filled.snapshot.attentionPendingCount;
    steps << inputs;
    inputs.snapshot.dashboard.heartbeatTasks = filled.snapshot.dashboard.heartbeatTasks;
    inputs.snapshot.dashboard.heartbeatPulses = filled.snapshot.dashboard.heartbeatPulses;
    steps << inputs << filled;
    return steps;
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

// A panel built at once with `inputs`, at `size`, laid out.
QStringList freshLayout(const RightPanelModuleInputs& inputs, QSize size)
{
    DashboardPanel fresh(inputs);
    fresh.resize(size);
    fresh.show();
    if (!QTest::qWaitForWindowExposed(&fresh))
        return { QStringLiteral("the fresh panel was never shown") };
    settle();
    return layoutOf(&fresh);
}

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
    const QList<RightPanelModuleInputs> steps = answerSteps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DashboardPanel panel(c.burst ? steps.first() : steps.last());
        panel.resize(420, 1400);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        settle();
        // The card below the others moves or resizes each time the panel is laid out.
        QWidget* lastCard = panel.findChild<QWidget*>(QStringLiteral("feedbackCard"));
        ASSERT_NE(lastCard, nullptr);
        ResizeCount layouts;
        lastCard->installEventFilter(&layouts);

        // All answers in one go, as at start-up.
        for (qsizetype i = c.burst ? 1 : steps.size() - 1; i < steps.size(); ++i)
            panel.setInputs(steps[i]);
        if (c.resizedMeanwhile)
            panel.resize(380, 1500);
        settle();
        // Once per burst, not once per row.
        EXPECT_LE(layouts.count, 2);
        EXPECT_EQ(layoutOf(&panel), freshLayout(steps.last(), panel.size()));
    }
}

TEST(DashboardLayout, AfterEachAnswerThePanelIsAsAFreshOne)
{
    const QList<RightPanelModuleInputs> steps = answerSteps();
    DashboardPanel panel(steps.first());
    panel.resize(420, 1400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    settle();
    for (qsizetype i = 1; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        panel.setInputs(steps[i]);
        settle();
        EXPECT_EQ(layoutOf(&panel), freshLayout(steps[i], panel.size()));
    }
}
