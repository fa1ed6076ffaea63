#pragma once

#include "ShellControllers.h"

#include <QPointer>
#include <QWidget>

class AdaptiveRootShell;
class AppRoute;
class CenterChatView;
class DesktopShellView;
class MobileShellView;
class ModulesSheet;
class TypedText;
class ShellHostTasks;
class ShellViewModel;

namespace Vorix {
class UserDefaults;
}

// The signed-in content of the window. It owns the shell's controllers and navigation model
// from sign-in to sign-out, lays out the shell for the window's width, and runs the shell's
// application-wide work (launch load, refreshes, polling, scene phase). At sign-out the root
// view deletes it: the tasks are cancelled first, then the views, then the controllers.
class PlaceholderShell : public QWidget
{
    Q_OBJECT
public:
    PlaceholderShell(
        ShellControllers controllers, Vorix::UserDefaults* defaults, QWidget* parent = nullptr);
    ~PlaceholderShell() override;

    ShellViewModel* model() const { return m_model; }
    const ShellControllers& controllers() const { return m_controllers; }
    ShellHostTasks* tasks() const { return m_tasks; }
    AdaptiveRootShell* root() const { return m_root; }
    DesktopShellView* desktop() const { return m_desktop; }
    CenterChatView* desktopChat() const { return m_desktopChat; }
    // The compact shell while the window is narrow, else null.
    MobileShellView* compact() const;
    // The right panel's modules in a sheet over the desktop layout, while it is open.
    ModulesSheet* desktopModulesSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateScenePhase();
    // Gives the composer of the layout shown the keyboard focus, unless a control of the shell
    // has it already: typing goes to the message, and Tab starts from there.
    void focusComposerUnlessFocused();
    QWidget* makeCompactSettingsBody(QWidget* parent);
    void showDesktopModulesSheet();
    // The sheet goes where it is no longer the way to the modules: under the compact shell (it
    // has its own) and once the column has room again, which then shows the sheet's place with
    // what was typed there (under the compact shell, what was typed waits in the hidden column).
    void closeDesktopModulesSheet(bool intoColumn);
    // The compact layout's modules sheet, as the window widens, moves to the desktop layout with
    // what is typed in it and the keyboard: into the right panel column, or the desktop's modules
    // sheet while the column has no room.
    void carryCompactModulesSheet(QWidget* compact);
    // The module tabs of the layout that goes hand what is typed in them to the same modules of
    // the layout shown (the desktop's right panel column, the compact layout's tabs); the field
    // that had the keyboard is shown with it, its cursor where it was.
    void carryModuleTabs(QWidget* from, QWidget* to);
    // Shows `place` in the right panel column with `typed` in its fields; the field that had the
    // keyboard takes it when `focus`.
    void showInColumn(const AppRoute& place, const TypedText& typed, bool focus);
    void carryReadingPosition(QWidget* from, QWidget* to);

    ShellControllers m_controllers;
    Vorix::UserDefaults* m_defaults;
    ShellViewModel* m_model = nullptr;
    ShellHostTasks* m_tasks = nullptr;
    AdaptiveRootShell* m_root = nullptr;
    DesktopShellView* m_desktop = nullptr;
    CenterChatView* m_desktopChat = nullptr;
    QPointer<ModulesSheet> m_desktopModulesSheet;
    QPointer<QWidget> m_watchedWindow;
    bool m_shownOnce = false;
};
