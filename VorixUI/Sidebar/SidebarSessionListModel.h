#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"

#include <QAbstractListModel>

// The rows of one session list (the desktop sidebar's or the sessions sheet's), one per entry.
// A new entry list patches the rows in place: rows that went are removed, rows that moved are
// moved, new rows inserted and changed rows announced, so a view keeps its current row and what
// did not change is not announced at all. Only a list with one id twice is reset.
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

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<SidebarSessionFactory::Entry> m_entries;
    bool m_metaTooltips;
};
