#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"

#include <QAbstractListModel>
#include <QHash>

// The rows of one session list (the desktop sidebar's or the sessions sheet's), one per entry.
// A new entry list patches the rows in place: rows that went are removed, rows that moved are
// moved, new rows inserted and changed rows announced, so a view keeps its current row and what
// did not change is not announced at all. Neighbouring rows that go or come go or come in one
// step, and rows are found by id through a map, so a patch costs about as much as the rows it
// touches, not their square. Only a list with one id twice is reset.
class SidebarSessionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // `metaTooltips`: rows carry their meta text ("5m / 3r") as tooltip.
    explicit SidebarSessionListModel(bool metaTooltips, QObject* parent = nullptr);

    void setEntries(const QList<SidebarSessionFactory::Entry>& entries);
    const QList<SidebarSessionFactory::Entry>& entries() const { return m_entries; }
    const SidebarSessionFactory::Entry& entryAt(int row) const { return m_entries.at(row); }
    // The row of a session id, or -1.
    int rowOf(const QString& sessionID) const;
    // Whether a row shows a running session.
    bool hasRunningRow() const { return m_runningRows > 0; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    // Every change of `m_entries` goes through these, so the running count and the id map are
    // right whenever a view hears of the change.
    void removeRun(qsizetype first, qsizetype last);
    void insertRun(qsizetype at, const QList<SidebarSessionFactory::Entry>& entries, qsizetype from,
        qsizetype to);
    void replaceRow(qsizetype row, const SidebarSessionFactory::Entry& entry);

    QList<SidebarSessionFactory::Entry> m_entries;
    qsizetype m_runningRows = 0;
    // Built again on the first look-up after a change.
    mutable QHash<QString, int> m_rowByID;
    mutable bool m_rowByIDIsCurrent = true;
    bool m_metaTooltips;
};
