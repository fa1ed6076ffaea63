/*
 * Shows and announces what became of an item whose row is going away while it holds the keyboard.
 * tellLeft() decides first: for an item recorded as answered it only moves the keyboard, otherwise
 * it looks up the draft and passes it to tell(), which fills both labels, shows the widget and
 * announces the same text. The widget starts hidden, and settle() hides it again.
 */
#include "AttentionLeftNotice.h"

#include "RightPanelViewHelpers.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/RightPanel/AttentionReplies.h"
#include "VorixUI/Controls/VorixAnnouncer.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"

#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

AttentionLeftNotice::AttentionLeftNotice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("attentionLeftNotice"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_left = H::label(QString(), 12, QFont::DemiBold, ColorRole::text, this);
    m_left->setObjectName(QStringLiteral("attentionLeftText"));
    m_left->setWordWrap(true);
    column->addWidget(m_left);
    m_unsent = H::label(QString(), 11, QFont::Normal, ColorRole::textMuted, this);
    m_unsent->setObjectName(QStringLiteral("attentionUnsentText"));
    m_unsent->setWordWrap(true);
    m_unsent->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_unsent);
    hide();
}

void AttentionLeftNotice::tell(QWidget* row, const AttentionItemDisplay& item, const QString& typed)
{
    VorixKeyboardPlace::leave(row);
    const QString left = VorixL10n::text(Key::attentionLeftTitle, { { u"title", item.title } });
    // Trimming only decides whether anything was typed: three spaces count as nothing, while " yes
    // " is quoted with its spaces.
    const QString unsent = typed.trimmed().isEmpty()
        ? QString()
        : VorixL10n::text(Key::attentionLeftUnsent, { { u"reply", typed } });
    m_left->setText(left);
    m_unsent->setText(unsent);
    // A hidden label takes no room in the column, so the notice shrinks to its first line.
    m_unsent->setVisible(!unsent.isEmpty());
    show();
    VorixAnnouncer::announce(this, unsent.isEmpty() ? left : left + u' ' + unsent);
}

void AttentionLeftNotice::tellLeft(
    QWidget* row, const AttentionItemDisplay& item, const AttentionReplies* replies)
{
    // Without `replies` nothing is known of an answer or a draft, so the item is told as left,
    // with no unsent text.
    if (replies && replies->wasAnswered(item.feedId)) {
        VorixKeyboardPlace::leave(row);
        return;
    }
    tell(row, item, replies ? replies->draft(item.feedId) : QString());
}

void AttentionLeftNotice::settle(const QWidget* place)
{
    // A null `place` counts as not focused, so the notice is hidden.
    if (!isHidden() && !(place && place->hasFocus()))
        hide();
}
