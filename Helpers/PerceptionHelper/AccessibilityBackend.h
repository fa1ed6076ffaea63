#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Perception {

// An element's rectangle in screen coordinates, as the application reports it (toolkits on X11
// report the X server's device pixels).
struct ElementFrame
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ElementFrame&) const = default;
};

// One element of an application's accessibility tree. Every read may fail (the application went
// away, did not answer in time, or the element lacks the attribute): failure is "nothing".
class AccessibleElement
{
public:
    virtual ~AccessibleElement() = default;
    virtual std::optional<QString> role() = 0;
    virtual std::optional<QString> title() = 0;
    // The element's text value; nothing when it has none or its value is not text (a number).
    virtual std::optional<QString> value() = 0;
    virtual std::optional<QString> help() = 0;
    virtual std::optional<QString> description() = 0;
    virtual std::optional<ElementFrame> frame() = 0;
    // At most `limit` children, in the element's own order.
    virtual std::vector<std::unique_ptr<AccessibleElement>> children(int limit) = 0;
};

// Whether trees can be read. While assistive technologies are switched off most applications
// publish no tree, but some still do (GTK 3, and Qt with its own switch on), so the service is
// still asked.
enum class AccessibilityStatus { On, SwitchedOff, Unreachable };

// The desktop's accessibility service (on Linux the AT-SPI2 bus).
class AccessibilityBackend
{
public:
    virtual ~AccessibilityBackend() = default;
    virtual AccessibilityStatus status() = 0;
    // True once a read was refused or went unanswered because an application stopped answering
    // or the run's reading budget was spent: what was read since is incomplete.
    virtual bool cutShort() = 0;
    // The application element of the process, or nothing when it exports no tree.
    virtual std::unique_ptr<AccessibleElement> application(qint64 pid) = 0;
    // The application's main (active) window, when it can be read.
    virtual std::unique_ptr<AccessibleElement> mainWindow(AccessibleElement& application) = 0;
    // The application's first window, when it has one.
    virtual std::unique_ptr<AccessibleElement> firstWindow(AccessibleElement& application) = 0;
    // The application's top-level windows, in its own order.
    virtual std::vector<std::unique_ptr<AccessibleElement>> windows(AccessibleElement& application)
        = 0;
    // The element that has the keyboard focus, when it can be found.
    virtual std::unique_ptr<AccessibleElement> focusedElement(AccessibleElement& application) = 0;
};

} // namespace Perception
