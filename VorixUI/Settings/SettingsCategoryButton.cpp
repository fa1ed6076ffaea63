#include "VorixUI/Settings/SettingsCategoryButton.h"

#include "Shell/ShellViewModel.h"

SettingsCategoryButton::SettingsCategoryButton(
    MobileSettingsCatalog::Item item, ShellViewModel* model, QWidget* parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
    , m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(m_item.title);
    setAccessibleName(m_item.title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->navigate(AppRoute::settings(m_item.category));
    });
}

void SettingsCategoryButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    selectionChanged();
}

void SettingsCategoryButton::select(
    const QList<SettingsCategoryButton*>& buttons, SettingsCategory selected)
{
    for (SettingsCategoryButton* button : buttons)
        button->setSelected(button->category() == selected);
}
