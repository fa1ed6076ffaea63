#include "Helpers/PerceptionHelper/AXTreeCapture.h"

#include "Helpers/PerceptionHelper/AccessibilityBackend.h"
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

} // namespace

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
    AXSummary& summary, const SensitiveAppsConfig& redaction)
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
    if (const auto frame = element.frame()) {
        const auto x = truncated(frame->x), y = truncated(frame->y);
        const auto w = truncated(frame->width), h = truncated(frame->height);
        if (x && y && w && h)
            node.insert(QStringLiteral("frame"), QJsonArray { *x, *y, *w, *h });
    }
    if (depth < maxDepth) {
        QJsonArray children;
        for (const auto& child : element.children(axTreeMaxChildren))
            if (auto childNode = walkAXElement(*child, depth + 1, maxDepth, summary, redaction))
                children.append(*childNode);
        if (!children.isEmpty())
            node.insert(QStringLiteral("children"), children);
    }
    if (node.isEmpty())
        return std::nullopt;
    summary.nodeCount += 1;
    summary.textChars += textChars;
    return node;
}

AXSummary captureAXTree(AccessibilityBackend& backend, Target target, std::optional<qint64> pid,
    const SensitiveAppsConfig& redaction)
{
    AXSummary summary;
    if (!pid || backend.status() != AccessibilityStatus::On)
        return summary;
    std::unique_ptr<AccessibleElement> application = backend.application(*pid);
    if (!application) {
        summary.partial = backend.cutShort();
        return summary;
    }
    std::unique_ptr<AccessibleElement> root;
    if (target == Target::App) {
        root = backend.mainWindow(*application);
        if (!root)
            root = backend.firstWindow(*application);
    } else if (target == Target::FocusedElement) {
        root = backend.focusedElement(*application);
    }
    AccessibleElement& start = root ? *root : *application;
    summary.tree = walkAXElement(start, 0, axTreeMaxDepth, summary, redaction);
    summary.partial = backend.cutShort();
    return summary;
}

} // namespace Perception
