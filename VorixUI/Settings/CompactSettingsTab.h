#pragma once

#include "SettingsPageControllers.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class SettingsCategoryButton;
class SettingsContentView;
class ShellViewModel;

// The settings tab of the compact layout: a scrolling strip of category chips above the settings
// page. The selected category is the shell navigation model's, so both layouts show the same
// one; a chip navigates to its category. The compact shell places its own header above.
class CompactSettingsTab : public QWidget
{
    Q_OBJECT
public:
    // Any controller may be null: its sections then say they are not available.
    CompactSettingsTab(ShellViewModel* model, const SettingsPageControllers& controllers,
        QWidget* parent = nullptr);

    SettingsContentView* page() const { return m_page; }

private:
    void refresh();

    QPointer<ShellViewModel> m_model;
    QList<SettingsCategoryButton*> m_chips;
    SettingsContentView* m_page = nullptr;
};
