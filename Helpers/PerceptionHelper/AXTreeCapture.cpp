#include "Helpers/PerceptionHelper/AXTreeCapture.h"

#include "Helpers/PerceptionHelper/AccessibilityBackend.h"
#include "Helpers/PerceptionHelper/DesktopBackend.h"
#include "Helpers/PerceptionHelper/SensitiveAppsConfig.h"

#include <QJsonArray>
#include <QTextBoundaryFinder>

#include <cmath>

namespace Perception {

namespace {

// A coordinate truncated toward zero, or nothing when it has no 64-bit integer value; a node then
// carries no "frame" rather than a made-up one.
std::optional<qint64> truncated(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(whole);
}

bool sameRect(const std::optional<ElementFrame>& frame, const QRect& rect)
{
    return frame && qRound64(frame->x) == rect.x() && qRound64(frame->y) == rect.y()
        && qRound64(frame->width) == rect.width() && qRound64(frame->height) == rect.height();
}

// The same window reported at a scale: its place and size, times one factor, are the window's.
bool sameRectScaled(const std::optional<ElementFrame>& frame, const QRect& rect)
{
    const FrameMapping mapping = frameMappingFor(frame, rect);
    if (mapping.factor == 1)
        return false;
    const double slack = 2 * mapping.factor;
    return std::abs(frame->x * mapping.factor - rect.x()) <= slack
        && std::abs(frame->y * mapping.factor - rect.y()) <= slack;
}

// The accessible window that is the desktop's `window`: the same place and size and the same
// title, else the same place and size, else the same title. When none is, the active window
// stands for an active one and the largest for any other, as the desktop chose.
std::unique_ptr<AccessibleElement> windowLike(
    AccessibilityBackend& backend, AccessibleElement& application, const WindowInfo& window)
{
    std::vector<std::unique_ptr<AccessibleElement>> windows = backend.windows(application);
    std::unique_ptr<AccessibleElement>* byFrame = nullptr;
    std::unique_ptr<AccessibleElement>* byTitle = nullptr;
    std::unique_ptr<AccessibleElement>* largest = nullptr;
    double largestArea = -1;
    for (auto& candidate : windows) {
        const std::optional<ElementFrame> frame = candidate->frame();
        // Toolkits differ in which frame they report: Qt the window's own area, GTK the frame
        // with the window manager's decorations.
        const bool frameMatches = sameRect(frame, window.frame)
            || sameRectScaled(frame, window.frame) || sameRect(frame, window.outerFrame())
            || sameRectScaled(frame, window.outerFrame());
        const bool titleMatches = !window.title.isEmpty() && candidate->title() == window.title;
        if (frameMatches && titleMatches)
            return std::move(candidate);
        if (frameMatches && !byFrame)
            byFrame = &candidate;
        if (titleMatches && !byTitle)
            byTitle = &candidate;
        const double area = frame ? frame->width * frame->height : 0;
        if (area > largestArea) {
            largestArea = area;
            largest = &candidate;
        }
    }
    if (byFrame)
        return std::move(*byFrame);
    if (byTitle)
        return std::move(*byTitle);
    if (window.active)
        if (auto active = backend.mainWindow(application))
            return active;
    return largest ? std::move(*largest) : nullptr;
}

} // namespace

ElementFrame FrameMapping::map(const ElementFrame& frame) const
{
    if (factor == 1)
        return frame;
    return { toX + (frame.x - fromX) * factor, toY + (frame.y - fromY) * factor,
        frame.width * factor, frame.height * factor };
}

namespace {

// How far off the height of a window reported at `mapping`'s scale lands, in screen pixels; the
// width fits by construction.
double heightMiss(const FrameMapping& mapping, const ElementFrame& reported, const QRect& onScreen)
{
    return std::abs(reported.height * mapping.factor - onScreen.height());
}

} // namespace

FrameMapping frameMappingFor(const std::optional<ElementFrame>& reported, const QRect& onScreen)
{
    // Toolkits scale by whole or simple fractional factors, at most 4 in practice; a window
    // reported smaller than it is by another ratio in each direction is another window.
    constexpr double smallestFactor = 1.05;
    constexpr double largestFactor = 4.05;
    if (!reported || !(reported->width >= 1) || !(reported->height >= 1) || onScreen.isEmpty())
        return {};
    const double factor = onScreen.width() / reported->width;
    if (!(factor >= smallestFactor && factor <= largestFactor))
        return {};
    // Rounding to whole logical pixels leaves up to one logical pixel on each side.
    const FrameMapping mapping { factor, reported->x, reported->y, double(onScreen.x()),
        double(onScreen.y()) };
    if (heightMiss(mapping, *reported, onScreen) > 2 * factor)
        return {};
    return mapping;
}

FrameMapping frameMappingFor(const std::optional<ElementFrame>& reported, const WindowInfo& window)
{
    const FrameMapping own = frameMappingFor(reported, window.frame);
    if (window.decoratedFrame.isEmpty())
        return own;
    // A toolkit that reports the decorated frame (GTK) is laid onto that; of two fits the closer
    // one wins.
    const FrameMapping decorated = frameMappingFor(reported, window.decoratedFrame);
    if (decorated.factor == 1)
        return own;
    if (own.factor == 1
        || heightMiss(decorated, *reported, window.decoratedFrame)
            < heightMiss(own, *reported, window.frame))
        return decorated;
    return own;
}

qint64 graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QJsonObject> walkAXElement(AccessibleElement& element, int depth, int maxDepth,
    AXSummary& summary, const SensitiveAppsConfig& redaction, const FrameMapping& mapping)
{
    QJsonObject node;
    qint64 textChars = 0;
    const std::optional<QString> role = element.role();
    if (role)
        node.insert(QStringLiteral("role"), *role);
    const bool blocked = redaction.isRoleBlocked(role);
    if (const auto title = element.title()) {
        node.insert(QStringLiteral("title"), *title);
        textChars += graphemeCount(*title);
    }
    if (const auto value = element.value()) {
        if (blocked) {
            node.insert(QStringLiteral("value"), QStringLiteral("<redacted>"));
            summary.redactionApplied = true;
        } else {
            node.insert(QStringLiteral("value"), *value);
            textChars += graphemeCount(*value);
        }
    }
    if (const auto help = element.help())
        node.insert(QStringLiteral("help"), *help);
    if (const auto description = element.description()) {
        node.insert(QStringLiteral("description"), *description);
        textChars += graphemeCount(*description);
    }
    if (const auto reported = element.frame()) {
        const ElementFrame frame = mapping.map(*reported);
        const auto x = truncated(frame.x), y = truncated(frame.y);
        const auto w = truncated(frame.width), h = truncated(frame.height);
        if (x && y && w && h)
            node.insert(QStringLiteral("frame"), QJsonArray { *x, *y, *w, *h });
    }
    if (depth < maxDepth) {
        // One child more than is walked tells whether the list was cut.
        const auto elements = element.children(axTreeMaxChildren + 1);
        if (int(elements.size()) > axTreeMaxChildren)
            summary.truncated = true;
        QJsonArray children;
        for (int i = 0; i < int(elements.size()) && i < axTreeMaxChildren; ++i)
            if (auto childNode = walkAXElement(
                    *elements[size_t(i)], depth + 1, maxDepth, summary, redaction, mapping))
                children.append(*childNode);
        if (!children.isEmpty())
            node.insert(QStringLiteral("children"), children);
    } else if (!node.isEmpty() && !summary.truncated && !element.children(1).empty()) {
        summary.truncated = true;
    }
    if (node.isEmpty())
        return std::nullopt;
    summary.nodeCount += 1;
    summary.textChars += textChars;
    return node;
}

AXSummary captureAXTree(AccessibilityBackend& backend, Target target, std::optional<qint64> pid,
    const SensitiveAppsConfig& redaction, const WindowInfo* window)
{
    AXSummary summary;
    if (!pid || backend.status() == AccessibilityStatus::Unreachable)
        return summary;
    std::unique_ptr<AccessibleElement> application = backend.application(*pid);
    if (!application) {
        summary.partial = backend.cutShort();
        return summary;
    }
    std::unique_ptr<AccessibleElement> root;
    if (target == Target::App && window) {
        root = windowLike(backend, *application, *window);
    } else if (target == Target::App) {
        root = backend.mainWindow(*application);
        if (!root)
            root = backend.firstWindow(*application);
    } else if (target == Target::FocusedElement) {
        root = backend.focusedElement(*application);
    }
    // An application that scales itself reports logical pixels; its window tells the factor.
    FrameMapping mapping;
    if (window && target == Target::App && root) {
        mapping = frameMappingFor(root->frame(), *window);
    } else if (window && target == Target::FocusedElement) {
        if (auto active = backend.mainWindow(*application))
            mapping = frameMappingFor(active->frame(), *window);
    }
    AccessibleElement& start = root ? *root : *application;
    summary.tree = walkAXElement(start, 0, axTreeMaxDepth, summary, redaction, mapping);
    summary.partial = backend.cutShort();
    return summary;
}

} // namespace Perception
