// libatspi's and GIO's headers come first: GLib's names must not meet Qt's keyword macros.
#include <atspi/atspi.h>
#include <gio/gio.h>

#include "Helpers/PerceptionHelper/AtspiAccessibility.h"

#include <QElapsedTimer>

#include <algorithm>
#include <deque>
#include <initializer_list>

namespace Perception {

struct AtspiAccessibility::Session
{
    int callTimeoutMs = defaultCallTimeoutMs;
    int readingBudgetMs = defaultReadingBudgetMs;
    QElapsedTimer clock;
    bool stalled = false;
    bool budgetSpent = false;

    bool canCall()
    {
        if (stalled)
            return false;
        if (clock.elapsed() >= readingBudgetMs)
            budgetSpent = true;
        return !budgetSpent;
    }
    bool cutShort() const { return stalled || budgetSpent; }

    // Called after each request to the application. A request that ran into the time-out marks
    // the application as not answering; libatspi does not always report that as an error (a
    // property read that gets no reply just fails), so the elapsed time decides.
    void finished(const QElapsedTimer& call)
    {
        if (call.elapsed() >= callTimeoutMs * 9 / 10)
            stalled = true;
    }
};

namespace {

using Session = AtspiAccessibility::Session;

// Children read per element while looking for the focused one.
constexpr int axSearchChildren = 100;

std::optional<QString> takeString(gchar* text)
{
    if (!text)
        return std::nullopt;
    QString value = QString::fromUtf8(text);
    g_free(text);
    return value;
}

// AT-SPI gives every element a name and a description, empty when it has none; an empty one is
// the same as no attribute.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

class AtspiElement : public AccessibleElement
{
public:
    AtspiElement(AtspiAccessible* accessible, std::shared_ptr<Session> session)
        : m_accessible(accessible)
        , m_session(std::move(session))
    {
    }
    ~AtspiElement() override { g_object_unref(m_accessible); }

    AtspiAccessible* accessible() const { return m_accessible; }

    std::optional<QString> role() override
    {
        return call<std::optional<QString>>(std::nullopt, [&](GError** error) {
            return takeString(atspi_accessible_get_role_name(m_accessible, error));
        });
    }
    std::optional<QString> title() override
    {
        return nonEmpty(call<std::optional<QString>>(std::nullopt, [&](GError** error) {
            return takeString(atspi_accessible_get_name(m_accessible, error));
        }));
    }
    std::optional<QString> value() override
    {
        if (!m_session->canCall())
            return std::nullopt;
        AtspiText* text = atspi_accessible_get_text_iface(m_accessible);
        if (!text)
            return std::nullopt;
        const gint count = call<gint>(
            -1, [&](GError** error) { return atspi_text_get_character_count(text, error); });
        std::optional<QString> result;
        if (count >= 0)
            result = call<std::optional<QString>>(std::nullopt, [&](GError** error) {
                return takeString(atspi_text_get_text(text, 0, count, error));
            });
        g_object_unref(text);
        return result;
    }
    std::optional<QString> help() override
    {
        // AT-SPI2 before 2.52 has no help text of its own.
        return std::nullopt;
    }
    std::optional<QString> description() override
    {
        return nonEmpty(call<std::optional<QString>>(std::nullopt, [&](GError** error) {
            return takeString(atspi_accessible_get_description(m_accessible, error));
        }));
    }
    std::optional<ElementFrame> frame() override
    {
        if (!m_session->canCall())
            return std::nullopt;
        AtspiComponent* component = atspi_accessible_get_component_iface(m_accessible);
        if (!component)
            return std::nullopt;
        std::optional<ElementFrame> result = call<std::optional<ElementFrame>>(
            std::nullopt, [&](GError** error) -> std::optional<ElementFrame> {
                AtspiRect* rect
                    = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, error);
                if (!rect)
                    return std::nullopt;
                const ElementFrame frame { double(rect->x), double(rect->y), double(rect->width),
                    double(rect->height) };
                g_free(rect);
                return frame;
            });
        g_object_unref(component);
        return result;
    }
    std::vector<std::unique_ptr<AccessibleElement>> children(int limit) override
    {
        std::vector<std::unique_ptr<AccessibleElement>> list;
        const gint count = call<gint>(0,
            [&](GError** error) { return atspi_accessible_get_child_count(m_accessible, error); });
        for (gint i = 0; i < count && i < limit; ++i) {
            AtspiAccessible* child = call<AtspiAccessible*>(nullptr, [&](GError** error) {
                return atspi_accessible_get_child_at_index(m_accessible, i, error);
            });
            if (child)
                list.push_back(std::make_unique<AtspiElement>(child, m_session));
        }
        return list;
    }

    bool hasState(AtspiStateType state)
    {
        const auto all = states({ state });
        return all && all->front();
    }

    // Which of `wanted` the element has, in that order; nothing when its states cannot be read.
    std::optional<std::vector<bool>> states(std::initializer_list<AtspiStateType> wanted)
    {
        if (!m_session->canCall())
            return std::nullopt;
        QElapsedTimer timer;
        timer.start();
        AtspiStateSet* set = atspi_accessible_get_state_set(m_accessible);
        m_session->finished(timer);
        if (!set)
            return std::nullopt;
        std::vector<bool> result;
        for (const AtspiStateType state : wanted)
            result.push_back(atspi_state_set_contains(set, state));
        g_object_unref(set);
        return result;
    }

private:
    template <typename T, typename F> T call(T fallback, F&& request)
    {
        if (!m_session->canCall())
            return fallback;
        GError* error = nullptr;
        QElapsedTimer timer;
        timer.start();
        T result = request(&error);
        m_session->finished(timer);
        if (error) {
            g_error_free(error);
            return fallback;
        }
        return result;
    }

    AtspiAccessible* m_accessible;
    std::shared_ptr<Session> m_session;
};

AtspiElement& asAtspi(AccessibleElement& element) { return static_cast<AtspiElement&>(element); }

// What the accessibility bus launcher (org.a11y.Bus on the session bus) answered: a value, no
// answer in time, or an error (no session bus, no launcher, no such property).
template <typename T> struct LauncherAnswer
{
    std::optional<T> value;
    bool timedOut = false;
};

// Calls the launcher with a time-out, and returns the reply or why there is none.
LauncherAnswer<GVariant*> askLauncher(const char* interface, const char* method,
    GVariant* parameters, const GVariantType* replyType, int timeoutMs)
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        if (parameters)
            g_variant_unref(g_variant_ref_sink(parameters));
        return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", interface,
        method, parameters, replyType, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, &error);
    g_object_unref(bus);
    LauncherAnswer<GVariant*> answer;
    if (reply)
        answer.value = reply;
    else
        answer.timedOut = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_clear_error(&error);
    return answer;
}

// The desktop's switch for assistive technologies, org.a11y.Status IsEnabled. While it is off,
// most toolkits publish no trees.
LauncherAnswer<bool> assistiveTechnologiesEnabled(int timeoutMs)
{
    const LauncherAnswer<GVariant*> reply = askLauncher("org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), G_VARIANT_TYPE("(v)"), timeoutMs);
    LauncherAnswer<bool> answer { std::nullopt, reply.timedOut };
    if (!reply.value)
        return answer;
    GVariant* value = nullptr;
    g_variant_get(*reply.value, "(v)", &value);
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        answer.value = g_variant_get_boolean(value) != FALSE;
    if (value)
        g_variant_unref(value);
    g_variant_unref(*reply.value);
    return answer;
}

// The accessibility bus's address, org.a11y.Bus GetAddress.
LauncherAnswer<QByteArray> accessibilityBusAddress(int timeoutMs)
{
    const LauncherAnswer<GVariant*> reply
        = askLauncher("org.a11y.Bus", "GetAddress", nullptr, G_VARIANT_TYPE("(s)"), timeoutMs);
    LauncherAnswer<QByteArray> answer { std::nullopt, reply.timedOut };
    if (!reply.value)
        return answer;
    const gchar* address = nullptr;
    g_variant_get(*reply.value, "(&s)", &address);
    if (address && *address)
        answer.value = QByteArray(address);
    g_variant_unref(*reply.value);
    return answer;
}

} // namespace

AtspiAccessibility::AtspiAccessibility(int callTimeoutMs, int readingBudgetMs)
    : m_session(std::make_shared<Session>())
{
    m_session->callTimeoutMs = callTimeoutMs;
    m_session->readingBudgetMs = readingBudgetMs;
}

AtspiAccessibility::~AtspiAccessibility() = default;

// libatspi takes the bus address only from the environment, and the address is known only once
// the launcher has answered, when GDBus's and Qt's threads already run and read the environment
// (GLib's message translation calls getenv). Adding a variable reallocates the environment's table
// under those readers, which crashes them; replacing one that exists swaps one pointer and leaves
// the old text in place. So the variable is made to exist, empty, while there is still one thread;
// libatspi reads an empty address as none.
void AtspiAccessibility::reserveBusAddress()
{
    if (!qEnvironmentVariableIsSet("AT_SPI_BUS_ADDRESS"))
        qputenv("AT_SPI_BUS_ADDRESS", QByteArray());
}

AccessibilityStatus AtspiAccessibility::status()
{
    if (m_checked)
        return m_status;
    m_checked = true;
    m_status = probeStatus();
    return m_status;
}

bool AtspiAccessibility::cutShort() { return m_session->cutShort(); }

AccessibilityStatus AtspiAccessibility::probeStatus()
{
    // The reading budget counts from here: finding the bus is part of the reading.
    m_session->clock.start();
    // The launcher is started on demand, which takes a while on a busy machine. libatspi asks it
    // for the bus without a time-out of its own (D-Bus's default of 25 s), which would hold the
    // run past its caller's time-out: the launcher is asked here, within a bound, and its answer
    // handed to libatspi. Only a launcher that does not answer in time makes the bus unreachable;
    // without one at all, libatspi still finds a bus its own ways (the X root window).
    const int launcherTimeoutMs = 2 * m_session->callTimeoutMs;
    const LauncherAnswer<bool> enabled = assistiveTechnologiesEnabled(launcherTimeoutMs);
    if (enabled.timedOut)
        return AccessibilityStatus::Unreachable;
    // Switched off is no reason not to look: applications with a switch of their own still
    // publish their trees.
    const bool switchedOff = enabled.value == false;
    if (qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        const LauncherAnswer<QByteArray> address = accessibilityBusAddress(launcherTimeoutMs);
        if (address.timedOut)
            return AccessibilityStatus::Unreachable;
        // Replaces the variable reserveBusAddress() made, so no other thread's read can fail.
        if (address.value)
            qputenv("AT_SPI_BUS_ADDRESS", *address.value);
    }
    // libatspi aborts the process when it uses a bus it cannot reach, so the bus is found and
    // opened here first; only then may the library be initialised.
    if (!atspi_get_a11y_bus())
        return AccessibilityStatus::Unreachable;
    atspi_init();
    // No extra start-up grace for applications: every call gets the same time-out.
    atspi_set_timeout(m_session->callTimeoutMs, 0);
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return AccessibilityStatus::Unreachable;
    GError* error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    if (error) {
        g_error_free(error);
        return AccessibilityStatus::Unreachable;
    }
    return switchedOff ? AccessibilityStatus::SwitchedOff : AccessibilityStatus::On;
}

std::unique_ptr<AccessibleElement> AtspiAccessibility::application(qint64 pid)
{
    if (status() == AccessibilityStatus::Unreachable || !m_session->canCall())
        return nullptr;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    AtspiElement desktopReference(desktop, m_session); // releases the desktop on return
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
            continue;
        }
        if (!app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app, &error);
        if (error) {
            g_error_free(error);
            error = nullptr;
        } else if (qint64(appPid) == pid) {
            return std::make_unique<AtspiElement>(app, m_session);
        }
        g_object_unref(app);
    }
    return nullptr;
}

// An application's children on the accessibility bus are its top-level windows, whatever role
// the toolkit gives them (Qt reports a plain top-level widget as a "filler").
std::unique_ptr<AccessibleElement> AtspiAccessibility::mainWindow(AccessibleElement& application)
{
    for (auto& child : application.children(axSearchChildren))
        if (asAtspi(*child).hasState(ATSPI_STATE_ACTIVE))
            return std::move(child);
    return nullptr;
}

std::unique_ptr<AccessibleElement> AtspiAccessibility::firstWindow(AccessibleElement& application)
{
    auto children = application.children(1);
    if (children.empty())
        return nullptr;
    return std::move(children.front());
}

std::vector<std::unique_ptr<AccessibleElement>> AtspiAccessibility::windows(
    AccessibleElement& application)
{
    return application.children(axSearchChildren);
}

std::unique_ptr<AccessibleElement> AtspiAccessibility::focusedElement(
    AccessibleElement& application)
{
    // The focus lies in the active window when there is one, so that is searched first, then
    // the others. Each window is searched breadth first on its own bound, and no further into an
    // element that is not showing (a focused element always is); the run's reading budget bounds
    // the whole search.
    constexpr int maxVisitedPerWindow = 4000;
    std::vector<std::unique_ptr<AccessibleElement>> windows
        = application.children(axSearchChildren);
    std::stable_partition(windows.begin(), windows.end(),
        [](const auto& window) { return asAtspi(*window).hasState(ATSPI_STATE_ACTIVE); });
    for (auto& window : windows) {
        std::deque<std::unique_ptr<AccessibleElement>> queue;
        queue.push_back(std::move(window));
        for (int visited = 0; !queue.empty() && visited < maxVisitedPerWindow; ++visited) {
            std::unique_ptr<AccessibleElement> element = std::move(queue.front());
            queue.pop_front();
            const auto states
                = asAtspi(*element).states({ ATSPI_STATE_FOCUSED, ATSPI_STATE_SHOWING });
            if (states && (*states)[0])
                return element;
            if (!m_session->canCall())
                return nullptr;
            if (states && !(*states)[1])
                continue;
            for (auto& child : element->children(axSearchChildren))
                queue.push_back(std::move(child));
        }
    }
    return nullptr;
}

} // namespace Perception
