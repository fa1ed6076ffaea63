#include "VorixOutOfDateNotice.h"

#include "Core/L10n/VorixL10n.h"

#include "VorixUI/Theme/VorixFont.h"

#include <QEvent>

VorixOutOfDateNotice::VorixOutOfDateNotice(QWidget* parent)
    : VorixLabel(VorixL10n::text(VorixL10n::Key::commonOutOfDate), VorixFont::system(11),
        VorixTheme::ColorRole::warning, parent)
{
    setObjectName(QStringLiteral("outOfDateNotice"));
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

void VorixOutOfDateNotice::updateText()
{
    setText(VorixL10n::text(
        m_nothingLoaded ? VorixL10n::Key::commonNotLoaded : VorixL10n::Key::commonOutOfDate));
}

void VorixOutOfDateNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        updateText();
    VorixLabel::changeEvent(event);
}
