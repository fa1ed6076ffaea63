#pragma once

#include "Core/Auth/AuthController.h"
#include "Support/UserDefaults.h"
#include "VorixUI/Shell/PlaceholderShell.h"

#include "support/ChatBackendRoutes.h"
#include "support/SheetOpenings.h"
#include "support/TestBackend.h"

#include <QPointer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppRoute;
class ModulesSheet;
class VorixSheet;

namespace VorixTest {

// The signed-in window the shell tests look at: the chat on the local test backend (no live
// activity), the tool providers, vault and devices from their previews, shown at a width and
// waited for until the session list has loaded.
struct SignedInTestShell
{
    struct Options
    {
        int width = 1600;
        int height = 900;
        // Activates the window and waits until it is active (keyboard and focus tests).
        bool activate = false;
        // The sidebar width the user dragged, stored before the window is built.
        std::optional<double> sidebarWidth;
        // The right panel, tool providers and vault read from the test backend (as the
        // application's do) instead of showing their previews.
        bool panelsFromBackend = false;
        // The settings page's controllers and the devices read from and written to the test
        // backend (as the application's are) instead of their forms without a backend.
        bool settingsFromBackend = false;
        // Routes or held answers set on the backend before the window starts its first loads.
        std::function<void(TestBackend&)> prepare;
    };

    explicit SignedInTestShell(const Options& options);
    ~SignedInTestShell();

    // Lets animations, layouts and posted events finish.
    void settle() const;
    // Goes to a place through the navigation model, as the shell's own controls do.
    void navigate(const AppRoute& route) const;
    // The sheet shown now, if any.
    VorixSheet* openSheet() const;
    // Presses the chat column's right panel button where the window has no room for the column;
    // the modules sheet it opened, or null when none shows.
    ModulesSheet* openModulesSheetFromChat() const;
    // Closes every shown sheet, and with `everyWindow` every other window beside the shell.
    void closeExtras(bool everyWindow = false) const;

    TestBackend& backend = TestBackend::shared();
    QTemporaryDir pending;
    Vorix::UserDefaults defaults;
    std::unique_ptr<AuthController> auth { AuthController::preview() };
    std::unique_ptr<ChatBackendRoutes> routes;
    QPointer<PlaceholderShell> shell;
};

// Every label text shown on the visible windows, as plain text.
QStringList shownLabelTexts();

// How to open every sheet of the desktop layout of `window`, each the way the user does.
std::vector<SheetOpening> desktopSheetOpenings(const SignedInTestShell& window);

} // namespace VorixTest
