#pragma once

#include "SettingsPageControllers.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class SettingsCategoryButton;
class SettingsContentView;
class ShellViewModel;
class VorixIconButton;
class VorixLabel;

// The settings screen of the desktop layout, shown in place of the chat and the right panel: a
// header with the title and a close button, the list of categories, and the settings page. It
// owns none of the controllers (the shell does, so closing settings loses nothing) and acts only
// through the shell's navigation model: a category row navigates to that category, closing
// returns to the route settings were opened from, the vault button navigates to the vault.
// Built without a parent it is a window of its own beside the main window; closing that window
// closes settings the same way. In a narrow window the page keeps the room its rows need: the
// category list is left out, and the header's category menu offers the categories.
class SettingsDetachedView : public QWidget
{
    Q_OBJECT
public:
    // Any controller may be null: its sections then say they are not available. With
    // `onShowSidebar`, the header offers a button that runs it while the sidebar is hidden.
    SettingsDetachedView(ShellViewModel* model, const SettingsPageControllers& controllers,
        std::function<void()> onShowSidebar, QWidget* parent = nullptr);

    SettingsContentView* page() const { return m_page; }
    // The header chevron's menu of categories, shown beside it; choosing one navigates there.
    QMenu* openCategoryMenu();

protected:
    void changeEvent(QEvent* event) override;
    // Escape closes the settings, as the close button does.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Below the width the category list and a readable page need together, the list goes and
    // the header's category menu stands in for it.
    void resizeEvent(QResizeEvent* event) override;
    // Opened, it takes the keyboard: the first control of the page's shown category has it, so
    // Escape closes at once and Tab goes on from there.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void updateTexts();

    QPointer<ShellViewModel> m_model;
    std::function<void()> m_onShowSidebar;
    VorixIconButton* m_showSidebar = nullptr;
    VorixLabel* m_title = nullptr;
    VorixIconButton* m_categoryMenu = nullptr;
    VorixIconButton* m_close = nullptr;
    QWidget* m_categoryList = nullptr;
    QWidget* m_listSeparator = nullptr;
    QList<SettingsCategoryButton*> m_rows;
    SettingsContentView* m_page = nullptr;
    bool m_shownOnce = false;
};
