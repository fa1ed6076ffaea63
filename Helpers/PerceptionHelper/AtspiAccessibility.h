#pragma once

#include "Helpers/PerceptionHelper/AccessibilityBackend.h"

#include <memory>

namespace Perception {

// The accessibility tree through AT-SPI2 (libatspi). Every call to an application is bounded by
// a time-out; once one call has timed out, or the run's reading budget is spent, further reads
// answer "nothing" at once, so a hung application cannot hold the helper past its caller's
// time-out.
class AtspiAccessibility : public AccessibilityBackend
{
public:
    struct Session;

    // How long one call to an application, and the whole reading of a run, may take.
    static constexpr int defaultCallTimeoutMs = 1500;
    static constexpr int defaultReadingBudgetMs = 6000;

    explicit AtspiAccessibility(
        int callTimeoutMs = defaultCallTimeoutMs, int readingBudgetMs = defaultReadingBudgetMs);
    ~AtspiAccessibility() override;

    // Call while the process has one thread, before any toolkit starts: see the definition.
    static void reserveBusAddress();

    AccessibilityStatus status() override;
    bool cutShort() override;
    std::unique_ptr<AccessibleElement> application(qint64 pid) override;
    std::unique_ptr<AccessibleElement> mainWindow(AccessibleElement& application) override;
    std::unique_ptr<AccessibleElement> firstWindow(AccessibleElement& application) override;
    std::vector<std::unique_ptr<AccessibleElement>> windows(
        AccessibleElement& application) override;
    std::unique_ptr<AccessibleElement> focusedElement(AccessibleElement& application) override;

private:
    AccessibilityStatus probeStatus();

    std::shared_ptr<Session> m_session;
    bool m_checked = false;
    AccessibilityStatus m_status = AccessibilityStatus::Unreachable;
};

} // namespace Perception
