/*
 * Composes the label's text from two stored inputs: whether nothing was ever loaded, and an
 * optional reason. Each setter returns early on an unchanged value and otherwise rebuilds the
 * whole text, as a language change does. The constructor hides the label and no setter shows it,
 * so showing it is up to the owner.
 */
#include "VorixOutOfDateNotice.h"

#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Theme/VorixFont.h"

#include <QEvent>

VorixOutOfDateNotice::VorixOutOfDateNotice(QWidget* parent)
    : VorixLabel(VorixL10n::text(VorixL10n::Key::commonOutOfDate), VorixFont::system(11),
        VorixTheme::ColorRole::warning, parent)
{
    setObjectName(QStringLiteral("outOfDateNotice"));
    // A reason holding markup characters is shown literally.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    hide();
}

void VorixOutOfDateNotice::setNothingLoaded(bool nothingLoaded)
{
    if (nothingLoaded == m_nothingLoaded)
        return;
    m_nothingLoaded = nothingLoaded;
    updateText();
}

void VorixOutOfDateNotice::setReason(std::optional<UserErrorMessage> reason)
{
    if (reason == m_reason)
        return;
    m_reason = std::move(reason);
    updateText();
}

void VorixOutOfDateNotice::updateText()
{
    QString text = VorixL10n::text(
        m_nothingLoaded ? VorixL10n::Key::commonNotLoaded : VorixL10n::Key::commonOutOfDate);
    // An empty reason counts as none, so no blank second line appears.
    if (m_reason && !m_reason->isEmpty())
        text += u'\n' + m_reason->text();
    setText(text);
}

void VorixOutOfDateNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateText();
    VorixLabel::changeEvent(event);
}
