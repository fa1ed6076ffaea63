#pragma once

#include "Core/RightPanel/AttentionItemDisplay.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// What the user types in reply to each attention item: one text per item, whichever view shows
// the item (the dashboard's row, the inbox's row), so every copy shows the same text and what is
// sent is what each shows; and the items whose answer is on its way. A stored text is never put
// into a text being typed: a reply the backend did not take comes back only into an empty one.
// The right panel controller owns one; views read it and write what is typed. GUI thread only.
class AttentionReplies : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString draft(const QString& feedId) const;
    // What the user typed for the item now; every view of the item follows (draftChanged).
    void setDraft(const QString& feedId, const QString& text);
    // A reply the backend did not take: it becomes the item's text again, unless the user typed
    // another one since.
    void restore(const QString& feedId, const QString& text);

    bool isAnswering(const QString& feedId) const { return m_answering.contains(feedId); }
    void setAnswering(const QString& feedId, bool answering);
    // The backend took an answer given here to the item: when the item then leaves the list,
    // there is nothing to tell the user that they do not know.
    bool wasAnswered(const QString& feedId) const { return m_answered.contains(feedId); }
    void setAnswered(const QString& feedId) { m_answered.insert(feedId); }

    // The items a list shows, given the feed `items` and the items `shown` before: the feed, and
    // besides it the item `keptFeedId` (the one whose row holds the keyboard) while its answer is
    // on its way, at the place it had, so the keyboard stays in its row until the answer ended.
    QList<AttentionItemDisplay> shownWhileAnswering(const QList<AttentionItemDisplay>& items,
        const QList<AttentionItemDisplay>& shown, const QString& keptFeedId) const;

Q_SIGNALS:
    void draftChanged(const QString& feedId);
    void answeringChanged(const QString& feedId);

private:
    QHash<QString, QString> m_drafts;
    QSet<QString> m_answering;
    QSet<QString> m_answered;
};
