#pragma once

#include "Helpers/PerceptionHelper/AccessibilityBackend.h"
#include "Helpers/PerceptionHelper/Request.h"

#include <QJsonObject>
#include <QRect>

#include <optional>

namespace Perception {

struct SensitiveAppsConfig;
struct WindowInfo;

// The tree of one run with its two counts, whether a value was redacted, whether the walk was
// cut short by an application that stopped answering or by the time budget (the counts are then
// lower bounds), and whether it stopped at the depth or children limit with more below.
struct AXSummary
{
    qint64 nodeCount = 0;
    qint64 textChars = 0;
    std::optional<QJsonObject> tree;
    bool redactionApplied = false;
    bool partial = false;
    bool truncated = false;
    bool operator==(const AXSummary&) const = default;
};

// The walk stops reading children at this depth (the root is at depth 0) and reads at most this
// many children of one element.
inline constexpr int axTreeMaxDepth = 8;
inline constexpr int axTreeMaxChildren = 50;

// How an application's own coordinates become the X server's device pixels. Applications that
// scale themselves (QT_SCALE_FACTOR in Qt 5, GDK_SCALE in GTK 3) report their frames in logical
// pixels: `from` in them is `to` on the screen, and every length is `factor` times as long.
struct FrameMapping
{
    double factor = 1;
    double fromX = 0;
    double fromY = 0;
    double toX = 0;
    double toY = 0;
    bool operator==(const FrameMapping&) const = default;

    ElementFrame map(const ElementFrame& frame) const;
};

// The mapping that lays an accessible window's reported frame onto its X window's frame, when the
// two differ by one factor in both directions; the identity otherwise.
FrameMapping frameMappingFor(const std::optional<ElementFrame>& reported, const QRect& onScreen);
// The same for a desktop window, whose reported frame may be its own area (Qt) or its frame with
// the window manager's decorations (GTK).
FrameMapping frameMappingFor(const std::optional<ElementFrame>& reported, const WindowInfo& window);

// The tree of `pid`'s application (nothing for the empty summary), rooted by target: "app" the
// accessible window that is `window` (the one the image is taken of) when one is given, else its
// main window, else its first window, else the application; "focused_element" the focused
// element, else the application; other targets the application. Frames come in the X server's
// device pixels also from an application that scales itself: `window` (for "focused_element"
// the frontmost window of the application) tells the factor.
AXSummary captureAXTree(AccessibilityBackend& backend, Target target, std::optional<qint64> pid,
    const SensitiveAppsConfig& redaction, const WindowInfo* window = nullptr);

// Walks one element and, while `depth` is below `maxDepth`, its first children. An element of
// which nothing could be read (it went away, or the reading stopped) gives no node and is not
// counted. Children left unread at the limits mark the summary truncated.
std::optional<QJsonObject> walkAXElement(AccessibleElement& element, int depth, int maxDepth,
    AXSummary& summary, const SensitiveAppsConfig& redaction, const FrameMapping& mapping = {});

// User-perceived characters (grapheme clusters).
qint64 graphemeCount(const QString& text);

} // namespace Perception
