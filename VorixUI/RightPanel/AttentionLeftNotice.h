#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"

#include <QWidget>

class AttentionReplies;
class VorixLabel;

// Says, in a list of attention items, that the item whose row held the keyboard has left it
// (answered here or elsewhere, withdrawn, expired): the keyboard goes to the list's place
// (VorixKeyboardPlace), which acts on no key, and the notice shows there what happened and what
// was typed in the row and not sent, selectable so it can be copied; a screen reader hears the
// same. The list hides it again once the keyboard has moved on (settle).
class AttentionLeftNotice : public QWidget
{
    Q_OBJECT
public:
    explicit AttentionLeftNotice(QWidget* parent = nullptr);

    // `row` leaves with `item` while it holds the keyboard; `typed` is what its reply line held.
    void tell(QWidget* row, const AttentionItemDisplay& item, const QString& typed);
    // The same for a view of the item whose text is the item's draft in `replies`: an item the
    // backend took the user's answer to left as the user meant, so the keyboard only goes to the
    // place, with nothing said.
    void tellLeft(QWidget* row, const AttentionItemDisplay& item, const AttentionReplies* replies);
    // Hides the notice unless the keyboard still rests on `place`, where it was left.
    void settle(const QWidget* place);

private:
    VorixLabel* m_left = nullptr;
    VorixLabel* m_unsent = nullptr;
};
