#pragma once

#include "VorixUI/Settings/MobileSettingsCatalog.h"

#include <QAbstractButton>
#include <QPointer>

class ShellViewModel;

// One settings category in a category list: pressing it navigates the shell to that category,
// and the list marks the one the shell has selected. The desktop rows and the compact chips
// derive from it and paint it their own way. The title follows the interface language.
class SettingsCategoryButton : public QAbstractButton
{
    Q_OBJECT
public:
    SettingsCategoryButton(
        MobileSettingsCatalog::Item item, ShellViewModel* model, QWidget* parent = nullptr);

    const MobileSettingsCatalog::Item& item() const { return m_item; }
    SettingsCategory category() const { return m_item.category; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // Marks the button of `selected` among `buttons`.
    static void select(const QList<SettingsCategoryButton*>& buttons, SettingsCategory selected);

protected:
    virtual void selectionChanged() { update(); }
    // After the title changed with the language.
    virtual void titleChanged() { update(); }
    void changeEvent(QEvent* event) override;

private:
    MobileSettingsCatalog::Item m_item;
    QPointer<ShellViewModel> m_model;
    bool m_selected = false;
};
