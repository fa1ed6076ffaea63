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

void VorixOutOfDateNotice::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        setText(VorixL10n::text(VorixL10n::Key::commonOutOfDate));
    VorixLabel::changeEvent(event);
}
