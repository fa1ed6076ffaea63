#pragma once

#include "Helpers/PerceptionHelper/AccessibilityBackend.h"
#include "Helpers/PerceptionHelper/DesktopBackend.h"

#include <QColor>
#include <QHash>

#include <algorithm>

#include <memory>

namespace PerceptionTest {

// One element of a scripted accessibility tree; an element with nothing set reads as one that
// stopped answering.
struct FakeNode
{
    std::optional<QString> role;
    std::optional<QString> title;
    std::optional<QString> value;
    std::optional<QString> help;
    std::optional<QString> description;
    std::optional<Perception::ElementFrame> frame;
    std::vector<std::shared_ptr<FakeNode>> children;

    static std::shared_ptr<FakeNode> make(const QString& role, const QString& title = QString());
    std::shared_ptr<FakeNode> add(std::shared_ptr<FakeNode> child);
};

class FakeElement : public Perception::AccessibleElement
{
public:
    explicit FakeElement(std::shared_ptr<FakeNode> node);
    std::optional<QString> role() override { return m_node->role; }
    std::optional<QString> title() override { return m_node->title; }
    std::optional<QString> value() override { return m_node->value; }
    std::optional<QString> help() override { return m_node->help; }
    std::optional<QString> description() override { return m_node->description; }
    std::optional<Perception::ElementFrame> frame() override { return m_node->frame; }
    std::vector<std::unique_ptr<Perception::AccessibleElement>> children(int limit) override;
    const std::shared_ptr<FakeNode>& node() const { return m_node; }

private:
    std::shared_ptr<FakeNode> m_node;
};

// An accessibility service with scripted applications.
class FakeAccessibility : public Perception::AccessibilityBackend
{
public:
    struct App
    {
        std::shared_ptr<FakeNode> root;
        std::shared_ptr<FakeNode> mainWindow;
        std::shared_ptr<FakeNode> firstWindow;
        std::shared_ptr<FakeNode> focused;
        // Top-level windows; when empty, the main and first window stand for them.
        std::vector<std::shared_ptr<FakeNode>> windows;
    };
    Perception::AccessibilityStatus state = Perception::AccessibilityStatus::On;
    // Whether the reading stopped early (the time budget ran out).
    bool cut = false;
    QHash<qint64, App> apps;
    int availabilityChecks = 0;

    Perception::AccessibilityStatus status() override;
    bool cutShort() override { return cut; }
    std::unique_ptr<Perception::AccessibleElement> application(qint64 pid) override;
    std::unique_ptr<Perception::AccessibleElement> mainWindow(
        Perception::AccessibleElement& app) override;
    std::unique_ptr<Perception::AccessibleElement> firstWindow(
        Perception::AccessibleElement& app) override;
    std::unique_ptr<Perception::AccessibleElement> focusedElement(
        Perception::AccessibleElement& app) override;
    std::vector<std::unique_ptr<Perception::AccessibleElement>> windows(
        Perception::AccessibleElement& app) override;

private:
    const App* appOf(Perception::AccessibleElement& element) const;
};

// A desktop with scripted applications and windows; grabs return images of one colour.
class FakeDesktop : public Perception::DesktopBackend
{
public:
    QList<Perception::RunningApplication> applications;
    std::optional<Perception::RunningApplication> frontmost;
    Perception::CaptureAvailability availability = Perception::CaptureAvailability::Available;
    QList<Perception::DisplayInfo> displayList { { 0, QRect(0, 0, 3000, 2000), 2 } };
    QList<Perception::WindowInfo> windowList;
    QColor colour = QColor(10, 200, 30);
    bool grabFails = false;
    // Window grabs come from the window's own copy, else from the screen with this region (in
    // screen pixels) covered by other windows.
    bool ownCopies = false;
    QRegion covered;
    // What was grabbed last: a window id, or 0 with the rectangle.
    quint64 grabbedWindow = 0;
    QRect grabbedRect;
    int grabs = 0;
    int availabilityChecks = 0;

    QList<Perception::RunningApplication> runningApplications() override { return applications; }
    std::optional<Perception::RunningApplication> frontmostApplication() override
    {
        return frontmost;
    }
    Perception::CaptureAvailability captureAvailability() override;
    QList<Perception::DisplayInfo> displays() override { return displayList; }
    QList<Perception::WindowInfo> windows() override { return windowList; }
    // Each reading of the windows "now" takes the next of `laterWindowLists` (windows that move
    // during the capture) and, once they are used up, `windowList`.
    QList<QList<Perception::WindowInfo>> laterWindowLists;
    int laterReads = 0;
    int lagMs = 0;
    bool compositor = false;
    // How long each reading of the windows and each grab takes on the capture's clock; the
    // readings take the next of `laterReadingMs` each, once there are none left `readingMs`.
    int readingMs = 0;
    QList<int> laterReadingMs;
    int grabMs = 0;
    // A reading that ends past the capture's deadline is cut short, amid the windows' changes or
    // not.
    bool readingsAmidChanges = false;
    std::optional<qint64> deadline;
    void setDeadline(std::optional<qint64> deadlineMs) override { deadline = deadlineMs; }
    // Whether a grab wholly black may not be what the windows show; by default while a
    // compositing manager runs.
    std::optional<bool> blankPossible;
    bool blankScreenPossible() override { return blankPossible.value_or(compositor); }
    QList<Perception::WindowInfo> windowsNow() override;
    QList<Perception::WindowInfo> withdrawnList;
    QList<Perception::WindowInfo> withdrawnWindows() override { return withdrawnList; }
    int repaintLagMs() override { return lagMs; }
    bool compositing() override { return compositor; }
    // Time passes only by the capture's waits: the same on a busy machine as on a quiet one.
    qint64 nowMs = 0;
    qint64 clockMs() override { return nowMs; }
    void waitMs(int ms) override { nowMs += std::max(ms, 0); }
    // Each count of window changes takes the next of `laterChangeCounts`, then stays. The last
    // change was seen `msSinceChange` before the first count, the last mapping `msSinceMapping`
    // before it, and both age from then on. The areas asked about are kept.
    QList<quint64> laterChangeCounts;
    quint64 changeCount = 0;
    qint64 msSinceChange = 1000000;
    qint64 msSinceMapping = 1000000;
    std::optional<qint64> firstCountAtMs;
    // Windows mapped or unmapped during the capture: each is seen once `afterGrabs` grabs were
    // taken (0: from the start), and ages from the first look that sees it.
    // A mapping whose place is known touches only the areas that place meets.
    struct Mapping
    {
        int afterGrabs = 0;
        std::optional<Perception::WindowInfo> window;
        std::optional<qint64> seenAtMs = std::nullopt;
        std::optional<QRect> place = std::nullopt;
    };
    QList<Mapping> mappings;
    // How long ago the last change was when the last grab was taken, and when that was.
    qint64 changeAgeAtGrab = -1;
    qint64 lastGrabAtMs = -1;
    QList<QRect> watchedAreas;
    Perception::WindowChanges windowChanges(const QRect& area = QRect()) override;
    QImage grabRect(const Perception::DisplayInfo& display, const QRect& rect) override;
    QImage ownPixelsOf(const Perception::WindowInfo& window) override;
    QImage screenPixelsOf(const Perception::WindowInfo& window) override;
    // Each reading of what covers a window takes the next of `laterCoverings`, then the window's
    // frame with `covered`.
    QList<Perception::WindowCovering> laterCoverings;
    Perception::WindowCovering coveringOf(const Perception::WindowInfo& window) override;

private:
    QImage solid(QSize size) const;
    void noteGrab();
};

} // namespace PerceptionTest
