/*
 * Turns a press into navigation and leaves the selected mark alone: that changes only through
 * setSelected(), which select() calls for a whole list.
 */
#include "VorixUI/Settings/SettingsCategoryButton.h"

#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "Shell/ShellViewModel.h"

#include <QEvent>

SettingsCategoryButton::SettingsCategoryButton(
    MobileSettingsCatalog::Item item, ShellViewModel* model, QWidget* parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
    , m_model(model)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setText(m_item.title);
    VorixAccessibleElement::keepLiteralText(this);
    setAccessibleName(m_item.title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_model)
            m_model->navigate(AppRoute::settings(m_item.category));
    });
}

void SettingsCategoryButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The item stores the finished title, not its key, so the text is looked up again from the
        // category. The hook runs last and finds the new title in place.
        m_item.title = VorixL10n::text(MobileSettingsCatalog::titleKey(m_item.category));
        setText(m_item.title);
        setAccessibleName(m_item.title);
        titleChanged();
    }
    QAbstractButton::changeEvent(event);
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
    // Each button is told, so the old mark goes as the new one comes; a category missing from the
    // list leaves none marked.
    for (SettingsCategoryButton* button : buttons)
        button->setSelected(button->category() == selected);
}
