/*
 * Keeps drafts and answering flags by feed id and signals only real changes, after storing them,
 * so receivers read the new state.
 */
#include "Core/RightPanel/AttentionReplies.h"

#include <algorithm>

QString AttentionReplies::draft(const QString& feedId) const { return m_drafts.value(feedId); }

void AttentionReplies::setDraft(const QString& feedId, const QString& text)
{
    // A missing draft equals an empty text, so clearing an unset one stays silent, and a view
    // writing back the same text causes no signal loop.
    if (m_drafts.value(feedId) == text)
        return;
    if (text.isEmpty())
        m_drafts.remove(feedId);
    else
        m_drafts.insert(feedId, text);
    Q_EMIT draftChanged(feedId);
}

void AttentionReplies::restore(const QString& feedId, const QString& text)
{
    if (draft(feedId).isEmpty())
        setDraft(feedId, text);
}

void AttentionReplies::setAnswering(const QString& feedId, bool answering)
{
    if (m_answering.contains(feedId) == answering)
        return;
    if (answering)
        m_answering.insert(feedId);
    else
        m_answering.remove(feedId);
    Q_EMIT answeringChanged(feedId);
}

QList<AttentionItemDisplay> AttentionReplies::shownWhileAnswering(
    const QList<AttentionItemDisplay>& items, const QList<AttentionItemDisplay>& shown,
    const QString& keptFeedId) const
{
    if (keptFeedId.isEmpty() || !isAnswering(keptFeedId))
        return items;
    const auto isKept = [&](const AttentionItemDisplay& item) { return item.feedId == keptFeedId; };
    if (std::any_of(items.cbegin(), items.cend(), isKept))
        return items;
    const auto was = std::find_if(shown.cbegin(), shown.cend(), isKept);
    if (was == shown.cend())
        return items;
    QList<AttentionItemDisplay> result = items;
    // The old position is capped at the list's end: an item once at index 4 goes to index 2 when
    // two items remain.
    result.insert(std::min(qsizetype(was - shown.cbegin()), result.size()), *was);
    return result;
}
