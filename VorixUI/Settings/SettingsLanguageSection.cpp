/*
 * Shows the interface languages in a list and keeps the selected entry equal to the stored choice.
 * A pick goes to LocaleSetting and is not remembered here. The setting's change signal, a language
 * change event and a new preferences error all lead to refresh(), which writes the label, the
 * selection and the error line afresh from their sources. That makes refresh() harmless to call at
 * any time and as often as needed.
 */
#include "VorixUI/Settings/SettingsLanguageSection.h"

#include "Core/L10n/LocaleSetting.h"
#include "Core/L10n/VorixL10n.h"
#include "Core/Settings/SettingsPresentation.h"
#include "Core/Settings/UserPreferencesController.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Settings/SettingsRow.h"
#include "VorixUI/Settings/SettingsViewParts.h"
#include "VorixUI/Theme/VorixFont.h"

#include "Support/UserDefaults.h"

#include <QComboBox>
#include <QEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

using VorixL10n::Key;
namespace Parts = SettingsViewParts;

namespace {

// The entry's name in its own language: "language.<identifier>" looked up in that locale.
QString nativeName(VorixLocale locale)
{
    // An identifier without a matching text key gives no key, and the entry then shows the raw
    // identifier.
    const auto key
        = VorixL10n::keyFromRaw(QStringLiteral("language.") + VorixL10n::toRaw(locale).toString());
    return key ? VorixL10n::text(*key, locale) : VorixL10n::toRaw(locale).toString();
}

} // namespace

SettingsLanguageSection::SettingsLanguageSection(
    UserPreferencesController* preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("settingsLanguageSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    // The row's label names the list: Linux reads a combo box's name from its buddy label.
    m_row = new SettingsRow(this);
    m_picker = new QComboBox(m_row);
    m_picker->setObjectName(QStringLiteral("languagePicker"));
    m_picker->setFont(VorixFont::system(13));
    m_picker->setMaximumWidth(260);
    m_picker->setMinimumWidth(160);
    for (VorixLocale locale : VorixL10n::allLocales())
        m_picker->addItem(nativeName(locale), VorixL10n::toRaw(locale).toString());
    m_row->addValue(m_picker, Qt::AlignLeading);
    layout->addWidget(m_row);
    m_error = Parts::errorLine(this);
    layout->addWidget(m_error);

    // activated comes only from the user's pick, not from setCurrentIndex(), so refresh() cannot
    // store a language by itself.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (const auto locale = VorixL10n::localeFromRaw(m_picker->itemData(index).toString()))
            LocaleSetting::instance().setLocale(*locale);
        // Runs even if the entry's identifier gave no locale, so the list returns to the stored
        // choice.
        refresh();
    });
    connect(&LocaleSetting::instance(), &LocaleSetting::localeChanged, this,
        &SettingsLanguageSection::refresh);
    if (m_preferences)
        connect(m_preferences, &UserPreferencesController::lastErrorChanged, this,
            &SettingsLanguageSection::refresh);
    refresh();
}

void SettingsLanguageSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void SettingsLanguageSection::refresh()
{
    m_row->setLabel(VorixL10n::text(Key::languageSelector));
    m_picker->setAccessibleName(m_row->label());
    // The stored override and the current locale decide the selection together. No result means no
    // entry is selected, index -1.
    const auto selected = SettingsPresentation::selectedLocale(
        Vorix::UserDefaults::standard().value(
            QString::fromLatin1(VorixL10n::localeOverrideDefaultsKey)),
        VorixL10n::currentLocale());
    {
        // Setting the index here repeats a stored value and is no new choice, so the list's
        // signals stay silent meanwhile.
        const QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(
            selected ? m_picker->findData(VorixL10n::toRaw(*selected).toString()) : -1);
    }
    Parts::showError(m_error, m_preferences ? m_preferences->lastError() : std::nullopt);
}
