/*
 * Answers questions about applications, windows and pixels from data that a test sets beforehand.
 * Accessibility calls wrap shared nodes in newly made elements and trace an application element
 * back to its script through the node it holds. Desktop calls share one clock, `nowMs`, which
 * readings and grabs push forward by set amounts, so ages and deadlines follow from the order of
 * the calls. Queued "later" values are used up first, then a standing value answers.
 */
#include "FakeBackends.h"

#include <algorithm>

namespace PerceptionTest {

// A null title leaves the optional unset, so the node reads as having no title; an empty but
// non-null string is stored as a title.
std::shared_ptr<FakeNode> FakeNode::make(const QString& role, const QString& title)
{
    auto node = std::make_shared<FakeNode>();
    node->role = role;
    if (!title.isNull())
        node->title = title;
    return node;
}

// Returns the child rather than this node, so a caller can create, attach and keep it in one
// expression.
std::shared_ptr<FakeNode> FakeNode::add(std::shared_ptr<FakeNode> child)
{
    children.push_back(child);
    return child;
}

FakeElement::FakeElement(std::shared_ptr<FakeNode> node)
    : m_node(std::move(node))
{
}

std::vector<std::unique_ptr<Perception::AccessibleElement>> FakeElement::children(int limit)
{
    std::vector<std::unique_ptr<Perception::AccessibleElement>> list;
    for (const auto& child : m_node->children) {
        if (int(list.size()) >= limit)
            break;
        list.push_back(std::make_unique<FakeElement>(child));
    }
    return list;
}

Perception::AccessibilityStatus FakeAccessibility::status()
{
    ++availabilityChecks;
    return state;
}

std::unique_ptr<Perception::AccessibleElement> FakeAccessibility::application(qint64 pid)
{
    const auto it = apps.constFind(pid);
    if (it == apps.constEnd())
        return nullptr;
    return std::make_unique<FakeElement>(it->root);
}

// Elements are made afresh by each call, so the application is recognised by its root node's
// identity, not by the element's address. A window's element matches no root and gives null. The
// result points into `apps` and holds only until that hash is changed.
const FakeAccessibility::App* FakeAccessibility::appOf(Perception::AccessibleElement& element) const
{
    const auto& node = static_cast<FakeElement&>(element).node();
    for (const App& app : apps)
        if (app.root == node)
            return &app;
    return nullptr;
}

std::unique_ptr<Perception::AccessibleElement> FakeAccessibility::mainWindow(
    Perception::AccessibleElement& app)
{
    const App* scripted = appOf(app);
    return scripted && scripted->mainWindow ? std::make_unique<FakeElement>(scripted->mainWindow)
                                            : nullptr;
}

std::unique_ptr<Perception::AccessibleElement> FakeAccessibility::firstWindow(
    Perception::AccessibleElement& app)
{
    const App* scripted = appOf(app);
    return scripted && scripted->firstWindow ? std::make_unique<FakeElement>(scripted->firstWindow)
                                             : nullptr;
}

std::unique_ptr<Perception::AccessibleElement> FakeAccessibility::focusedElement(
    Perception::AccessibleElement& app)
{
    const App* scripted = appOf(app);
    return scripted && scripted->focused ? std::make_unique<FakeElement>(scripted->focused)
                                         : nullptr;
}

std::vector<std::unique_ptr<Perception::AccessibleElement>> FakeAccessibility::windows(
    Perception::AccessibleElement& app)
{
    std::vector<std::unique_ptr<Perception::AccessibleElement>> list;
    const App* scripted = appOf(app);
    if (!scripted)
        return list;
    std::vector<std::shared_ptr<FakeNode>> nodes = scripted->windows;
    if (nodes.empty()) {
        // The same node may be both main and first window; the search keeps it from being listed
        // twice. Null entries are skipped, so an application without windows gives an empty list.
        for (const auto& node : { scripted->mainWindow, scripted->firstWindow })
            if (node && std::find(nodes.begin(), nodes.end(), node) == nodes.end())
                nodes.push_back(node);
    }
    for (const auto& node : nodes)
        list.push_back(std::make_unique<FakeElement>(node));
    return list;
}

Perception::CaptureAvailability FakeDesktop::captureAvailability()
{
    ++availabilityChecks;
    return availability;
}

QList<Perception::WindowInfo> FakeDesktop::windowsNow()
{
    ++laterReads;
    // The cost is charged before the deadline test: with a deadline of 100, a reading that ends at
    // 100 succeeds and one that ends at 101 throws. A reading that throws has used up its queued
    // duration but not its queued window list.
    nowMs += laterReadingMs.isEmpty() ? readingMs : laterReadingMs.takeFirst();
    if (deadline && nowMs > *deadline)
        throw Perception::ReadingCutShort(readingsAmidChanges);
    return laterWindowLists.isEmpty() ? windowList : laterWindowLists.takeFirst();
}

Perception::WindowChanges FakeDesktop::windowChanges(const QRect& area)
{
    watchedAreas.append(area);
    // The first count fixes the origin of ageing. With `msSinceChange` 500 and a first count at
    // 20, a count at 50 reports 530.
    if (!firstCountAtMs)
        firstCountAtMs = nowMs;
    if (!laterChangeCounts.isEmpty())
        changeCount = laterChangeCounts.takeFirst();
    const qint64 aged = nowMs - *firstCountAtMs;
    Perception::WindowChanges changes { changeCount, msSinceChange + aged, msSinceMapping + aged,
        {} };
    for (Mapping& mapping : mappings) {
        // An empty area stands for the whole desktop, so a known place rules a mapping out only
        // when a real area was asked about.
        if (mapping.afterGrabs > grabs
            || (mapping.place && !area.isEmpty() && !mapping.place->intersects(area)))
            continue;
        if (!mapping.seenAtMs)
            mapping.seenAtMs = nowMs;
        changes.mappings.append({ mapping.window, nowMs - *mapping.seenAtMs, mapping.place });
        changes.msSinceLastMapping
            = std::min(changes.msSinceLastMapping, nowMs - *mapping.seenAtMs);
    }
    return changes;
}

QImage FakeDesktop::solid(QSize size) const
{
    if (grabFails || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void FakeDesktop::noteGrab()
{
    ++grabs;
    lastGrabAtMs = nowMs;
    // Taken before the grab's own duration is added, so the age is that at the start of the grab.
    changeAgeAtGrab = msSinceChange + (firstCountAtMs ? nowMs - *firstCountAtMs : 0);
    nowMs += grabMs;
}

QImage FakeDesktop::grabRect(const Perception::DisplayInfo&, const QRect& rect)
{
    noteGrab();
    grabbedWindow = 0;
    grabbedRect = rect;
    return solid(rect.size());
}

QImage FakeDesktop::ownPixelsOf(const Perception::WindowInfo& window)
{
    // A refused copy leaves before `noteGrab`, so it costs no time and does not count as a grab.
    if (!ownCopies)
        return {};
    noteGrab();
    grabbedWindow = window.id;
    grabbedRect = window.frame;
    return solid(window.frame.size());
}

QImage FakeDesktop::screenPixelsOf(const Perception::WindowInfo& window)
{
    noteGrab();
    grabbedWindow = window.id;
    grabbedRect = window.frame;
    return solid(window.frame.size());
}

Perception::WindowCovering FakeDesktop::coveringOf(const Perception::WindowInfo& window)
{
    if (!laterCoverings.isEmpty())
        return laterCoverings.takeFirst();
    return { window.frame, covered.intersected(window.frame) };
}

} // namespace PerceptionTest
