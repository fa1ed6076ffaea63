// Every animation that runs while the window is otherwise at rest repaints what it changes and
// nothing more: the running dots of the session lists (the sidebar's rows and the sessions
// sheet's), the spinners (a busy primary button, the panels' loading spinner) and the breathing
// placeholder. A step that repaints a whole list or button for a dot of a few pixels costs the
// idle window several times its processor time. Each is shown among other widgets in a window,
// and every paint in that window is added up over many animation steps, in window coordinates.
// A step changes nothing a screen reader is told about.
#include "VorixUI/Controls/AnimationClock.h"
#include "VorixUI/Controls/CoreAnimationPulse.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/RightPanel/LoadingSpinner.h"
#include "VorixUI/Sidebar/SidebarSessionDecorations.h"
#include "VorixUI/Sidebar/SidebarSessionListModel.h"
#include "VorixUI/Sidebar/SidebarSessionRowDelegate.h"

#include "Core/Platform/DesktopMotionPreference.h"
#include "Core/Sidebar/SidebarSessionFactory.h"

#include "support/AccessibleEventLog.h"
#include "support/EventLoopTurns.h"
#include "support/RunningSessionList.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace animationRepaint {

// Every paint of a widget of `window`, in the window's coordinates.
struct WindowPaints : QObject
{
    explicit WindowPaints(QWidget* window)
        : m_window(window)
    {
        QApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->window() != m_window)
            return false;
        painted += static_cast<QPaintEvent*>(event)->region().translated(
            widget->mapTo(m_window, QPoint(0, 0)));
        return false;
    }

    QPointer<QWidget> m_window;
    QRegion painted;
};

// One animation as the window shows it: what is built into `column`, and where in `window` a step
// may change pixels.
struct Animation
{
    const char* name;
    std::function<void(QVBoxLayout* column)> build;
    std::function<QRegion(QWidget* window)> changing;
};

// The state the list's owner answers for a row, besides the pulse.
using RowStateFor
    = std::function<void(const SidebarSessionFactory::Entry&, SidebarSessionRowDelegate::RowState&)>;

// A list of 30 sessions, two of them running, with the rows and the pulse of `look`.
void buildSessionList(
    QVBoxLayout* column, SidebarSessionRowDelegate::Look look, RowStateFor stateFor = {})
{
    QListView* list = VorixTest::runningSessionList(
        look, 30, [](int row) { return row == 2 || row == 5; }, std::move(stateFor));
    list->setObjectName(QStringLiteral("sessions"));
    list->setMinimumHeight(400);
    column->addWidget(list);
}

QRegion sessionDots(QWidget* window)
{
    auto* list = window->findChild<QListView*>(QStringLiteral("sessions"));
    const auto* model = static_cast<const SidebarSessionListModel*>(list->model());
    const auto* rows = static_cast<const SidebarSessionRowDelegate*>(list->itemDelegate());
    QRegion dots;
    for (int row = 0; row < model->rowCount(); ++row) {
        const SidebarSessionFactory::Entry& entry = model->entryAt(row);
        const QRect cell = list->visualRect(model->index(row, 0));
        dots += rows->runningDotArea(cell, entry, rows->stateFor(entry))
                    .translated(list->viewport()->mapTo(window, QPoint(0, 0)));
    }
    return dots;
}

// The whole of the widget named `name`: an animation that is all the widget shows.
QRegion widgetArea(QWidget* window, const char* name)
{
    auto* widget = window->findChild<QWidget*>(QString::fromLatin1(name));
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Every animation that runs for as long as it is shown.
std::vector<Animation> everyAnimation()
{
    return {
        { "sidebar running dots",
            [](QVBoxLayout* column) {
                buildSessionList(column, SidebarSessionRowDelegate::Look::desktop);
            },
            sessionDots },
        { "sessions sheet running dots",
            [](QVBoxLayout* column) {
                buildSessionList(column, SidebarSessionRowDelegate::Look::sheet);
            },
            sessionDots },
        { "busy primary button",
            [](QVBoxLayout* column) {
                auto* button
                    = new VorixPrimaryButton(QStringLiteral("Save changes to the working memory"),
                        true, false, std::nullopt);
                button->setObjectName(QStringLiteral("button"));
                column->addWidget(button);
            },
            [](QWidget* window) {
                // The spinner, before the label: the label, which starts 11 past the middle of the
                // room it leaves (half the spinner and its spacing), is never repainted.
                auto* button = window->findChild<QWidget*>(QStringLiteral("button"));
                const QPoint at = button->mapTo(window, QPoint(0, 0));
                const int labelWidth = button->fontMetrics().horizontalAdvance(
                    QStringLiteral("Save changes to the working memory"));
                return QRegion(
                    QRect(at, QSize((button->width() - labelWidth) / 2 + 8, button->height())));
            } },
        { "loading spinner",
            [](QVBoxLayout* column) {
                auto* spinner = new LoadingSpinner;
                spinner->setObjectName(QStringLiteral("spinner"));
                column->addWidget(spinner);
            },
            [](QWidget* window) { return widgetArea(window, "spinner"); } },
        { "breathing placeholder",
            [](QVBoxLayout* column) {
                auto* pulse = new CoreAnimationPulse(CoreAnimationPulseShape::roundedRectangle(6),
                    QColor(120, 120, 120), 1.2, { 0.3, 0.9 }, QSizeF(180, 12));
                pulse->setObjectName(QStringLiteral("pulse"));
                column->addWidget(pulse);
            },
            [](QWidget* window) { return widgetArea(window, "pulse"); } },
    };
}

// The paint passes of a window: one for every turn of the event loop in which it painted.
struct PaintPasses : QObject
{
    explicit PaintPasses(QWidget* window)
        : m_window(window)
    {
        QApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()
            || static_cast<QWidget*>(watched)->window() != m_window || m_inPass)
            return false;
        ++passes;
        m_inPass = true;
        // Every paint of this pass is sent before the loop turns again.
        QMetaObject::invokeMethod(this, [this] { m_inPass = false; }, Qt::QueuedConnection);
        return false;
    }

    QPointer<QWidget> m_window;
    bool m_inPass = false;
    int passes = 0;
};

// A paint device that counts what is drawn on it: the texts, and everything else.
class DrawingCounter : public QPaintDevice
{
public:
    explicit DrawingCounter(QSize size)
        : m_engine(this)
        , m_size(size)
    {
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    int texts() const { return m_engine.texts; }
    int shapes() const { return m_engine.shapes; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    struct Engine : QPaintEngine
    {
        explicit Engine(DrawingCounter* device)
            : QPaintEngine(QPaintEngine::AllFeatures)
            , m_device(device)
        {
        }
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override { }
        Type type() const override { return User; }
        void drawTextItem(const QPointF&, const QTextItem&) override { ++texts; }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++shapes; }
        void drawPath(const QPainterPath&) override { ++shapes; }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override { ++shapes; }
        void drawRects(const QRectF*, int) override { ++shapes; }
        void drawEllipse(const QRectF&) override { ++shapes; }
        void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
        {
            ++shapes;
        }
        DrawingCounter* m_device;
        int texts = 0;
        int shapes = 0;
    };

    mutable Engine m_engine;
    QSize m_size;
};

// The region of each paint of `widget`, in its coordinates.
struct PaintRegions : QObject
{
    explicit PaintRegions(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint && m_recording)
            regions.append(static_cast<QPaintEvent*>(event)->region());
        return false;
    }

    QPointer<QWidget> m_widget;
    bool m_recording = true;
    QList<QRegion> regions;
};

} // namespace animationRepaint

using namespace animationRepaint;

TEST(AnimationRepaint, EveryAnimationRepaintsOnlyWhatItChanges)
{
    DesktopMotionPreference::shared()->setReduceMotion(false);
    for (const Animation& animation : everyAnimation()) {
        SCOPED_TRACE(animation.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        // Other widgets around it, which no step may repaint.
        auto* above = new QWidget;
        above->setMinimumHeight(40);
        column->addWidget(above);
        animation.build(column);
        column->addStretch();
        window.resize(360, 560);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(VorixTest::runAnimationFrames(100));
        const QRegion changing = animation.changing(&window);
        ASSERT_FALSE(changing.isEmpty());

        WindowPaints paints(&window);
        VorixTest::AccessibleEventLog heard;
        ASSERT_TRUE(VorixTest::runAnimationFrames(400));
        EXPECT_FALSE(paints.painted.isEmpty()) << "the animation stood still";
        const auto told = VorixTest::AccessibleEventLog::within(heard.take(), &window);
        EXPECT_TRUE(told.isEmpty()) << "a step told a screen reader: "
                                    << VorixTest::AccessibleEventLog::describe(told).toStdString();
        const QRegion beyond = paints.painted - changing;
        EXPECT_TRUE(beyond.isEmpty())
            << "repainted beyond what changes: " << beyond.boundingRect().width() << "x"
            << beyond.boundingRect().height() << " at " << beyond.boundingRect().x() << ","
            << beyond.boundingRect().y() << " (changing: " << changing.boundingRect().width() << "x"
            << changing.boundingRect().height() << ")";
    }
}

// Every animation steps on the one shared clock, a modest number of times a second, all of them
// in the same turn: the window shown with every animation repaints once per step of the clock,
// not once per frame of each animation (each frame costs the toolkit about what a small spinner
// costs to draw).
TEST(AnimationRepaint, EveryAnimationStepsTogetherOnTheSharedClock)
{
    DesktopMotionPreference::shared()->setReduceMotion(false);
    const std::vector<Animation> animations = everyAnimation();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    for (const Animation& animation : animations)
        animation.build(column);
    column->addStretch();
    window.resize(360, 1400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(VorixTest::runAnimationFrames(100));

    int steps = 0;
    const QMetaObject::Connection counting = QObject::connect(
        AnimationClock::shared(), &AnimationClock::stepped, [&steps] { ++steps; });
    WindowPaints paints(&window);
    PaintPasses passes(&window);
    QTRY_VERIFY_WITH_TIMEOUT(steps >= 25, 60000);
    QObject::disconnect(counting);
    // A pass may still be under way for the last step, and one may have begun before the first.
    EXPECT_LE(passes.passes, steps + 2) << "the window repainted more often than the clock stepped";
    for (const Animation& animation : animations) {
        SCOPED_TRACE(animation.name);
        EXPECT_FALSE((paints.painted & animation.changing(&window)).isEmpty())
            << "the animation stood still";
    }
}

// A step of the running dots draws the dots and nothing of the texts around them (the titles,
// times and emoji it would lay out only for them to be clipped away cost many times the dots),
// and what the step leaves on screen is what a paint of the whole list shows: for rows of every
// kind (a colour label, an emoji, an agent's symbol, a title cut short, selected and hovered), in
// both looks. Each region a step repainted is painted again at once, on a list painted whole
// just before at the same point of the breathing, and on a device that counts what is drawn.
TEST(AnimationRepaint, AStepOfTheRunningDotsDrawsTheDotsAloneAndLeavesTheRowsAsAWholePaintDoes)
{
    DesktopMotionPreference::shared()->setReduceMotion(false);
    for (const auto look :
        { SidebarSessionRowDelegate::Look::desktop, SidebarSessionRowDelegate::Look::sheet }) {
        SCOPED_TRACE(look == SidebarSessionRowDelegate::Look::desktop ? "desktop" : "sheet");
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        buildSessionList(column, look,
            [](const SidebarSessionFactory::Entry& entry,
                SidebarSessionRowDelegate::RowState& state) {
                state.isSelected = entry.id == QStringLiteral("s4");
                state.isHovered = entry.id == QStringLiteral("s7");
            });
        window.resize(360, 560);
        auto* list = window.findChild<QListView*>(QStringLiteral("sessions"));
        auto* model = static_cast<SidebarSessionListModel*>(list->model());
        QList<SidebarSessionFactory::Entry> entries;
        for (int n = 0; n < 12; ++n) {
            SidebarSessionFactory::Entry entry = VorixTest::sessionRow(n, n != 0);
            if (n % 3 == 1)
                entry.colorLabel = SessionColorLabel::red;
            if (n % 4 == 2)
                entry.emoji = QStringLiteral("\U0001F680");
            if (n % 5 == 3)
                entry.title = QStringLiteral("f").repeated(200);
            entry.isAgent = n % 6 == 5;
            entries.append(entry);
        }
        model->setEntries(entries);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(VorixTest::runAnimationFrames(100));

        PaintRegions steps(list->viewport());
        ASSERT_TRUE(VorixTest::runAnimationFrames(400));
        steps.m_recording = false;
        ASSERT_FALSE(steps.regions.isEmpty()) << "the dots stood still";
        const QRegion dots = sessionDots(&window).translated(
            -list->viewport()->mapTo(&window, QPoint(0, 0)));
        for (const QRegion& step : std::as_const(steps.regions)) {
            ASSERT_TRUE((step - dots).isEmpty()) << "a step repainted more than the dots";
            DrawingCounter drawn(list->viewport()->size());
            list->viewport()->render(&drawn, QPoint(), step);
            EXPECT_GT(drawn.shapes(), 0) << "the step drew no dot";
            EXPECT_EQ(drawn.texts(), 0) << "a step of the dots drew texts";

            const QImage whole = list->viewport()->grab().toImage();
            QImage stepped = whole.copy();
            {
                QPainter painter(&stepped);
                // The region lands with its corner at the offset given.
                list->viewport()->render(&painter, step.boundingRect().topLeft(), step);
            }
            if (stepped != whole) {
                whole.save(QStringLiteral("animation-step-whole.png"));
                stepped.save(QStringLiteral("animation-step-shown.png"));
            }
            ASSERT_TRUE(stepped == whole)
                << "a step left the rows otherwise than a whole paint (saved "
                   "animation-step-whole.png and animation-step-shown.png)";
        }
    }
}
