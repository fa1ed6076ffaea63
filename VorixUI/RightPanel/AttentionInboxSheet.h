#pragma once

#include "AttentionRow.h"
#include "Core/RightPanel/RightPanelRefusedPart.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <QHash>
#include <QList>
#include <QPointer>

class AttentionLeftNotice;
class AttentionReplies;
class RefusedPartNotice;
class QVBoxLayout;
class VorixLabel;
class VorixLazyColumn;

// Every attention item the dashboard holds, grouped by the source that raised it, under a
// summary of how many are pending and, when the feed holds more than were loaded, a note of how
// many wait behind them. Each item is an AttentionRow, which answers it and opens its detail
// sheet; the inbox only arranges the rows, on a lazily built column (group headers and rows in
// one list), so only the rows in view are built however long the feed. setInputs() regroups the
// open sheet when a new snapshot arrives; a row whose item stays is kept (moved, or showing the
// item's newer state) with what the user typed and ticked and the keyboard; a row holding ticks
// stays built while scrolled away.
// With `replies` every row shows its item's one draft, and the row that holds the keyboard stays
// while its item's answer is on its way; a row that leaves with the keyboard leaves it on the
// list, which says what happened (AttentionLeftNotice). While the last refresh refused the
// attention list for its size, the sheet says so under its summary, as the dashboard's card does.
class AttentionInboxSheet : public VorixSheet
{
    Q_OBJECT
public:
    AttentionInboxSheet(const QList<AttentionItemDisplay>& items, qint64 pendingCount,
        AttentionActionCallback onAction, QWidget* parent = nullptr);
    AttentionInboxSheet(const QList<AttentionItemDisplay>& items, qint64 pendingCount,
        AttentionActionCallback onAction, AttentionReplies* replies, QWidget* parent = nullptr);

    void setInputs(const QList<AttentionItemDisplay>& items, qint64 pendingCount,
        AttentionActionCallback onAction);
    // What the last refresh refused for its size (RightPanelSnapshot::refusedForSize): while that
    // is the attention list, a line under the summary says the items are what last loaded, or
    // that none ever did (and no count of pending items is claimed).
    void setRefusedForSize(const QList<RightPanelRefusedPart>& refused);

    const QList<AttentionItemDisplay>& items() const { return m_items; }
    qint64 pendingCount() const { return m_pendingCount; }
    // The rows built, in the order shown.
    QList<AttentionRow*> rows() const;

private:
    // One line of the list: an item's row (its index in m_shown), or a group's header.
    struct Line
    {
        qsizetype item = -1;
        QString label;
        qsizetype count = 0;
        bool firstGroup = false;
    };

    // `freshRows`: every row is built anew (a new language), keeping what the user typed.
    void rebuild(bool freshRows = false);
    QWidget* makeLine(qsizetype index, QWidget* parent);
    bool updateLine(QWidget* widget, qsizetype index);

    QList<AttentionItemDisplay> m_items;
    // The items the rows show, in the feed's order.
    QList<AttentionItemDisplay> m_shown;
    QList<Line> m_lines;
    qint64 m_pendingCount = 0;
    AttentionActionCallback m_onAction;
    QPointer<AttentionReplies> m_replies;
    VorixLazyColumn* m_list = nullptr;
    QVBoxLayout* m_footer = nullptr;
    AttentionLeftNotice* m_leftNotice = nullptr;
    VorixLabel* m_summary = nullptr;
    RefusedPartNotice* m_refusal = nullptr;
    // Rows built before the last language change are built anew.
    int m_generation = 0;
};
