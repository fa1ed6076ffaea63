#pragma once

#include "Core/Sidebar/SidebarSessionFactory.h"

#include <QAbstractListModel>

// The rows of one session list (the desktop sidebar's or the sessions sheet's), one per entry.
// A new entry list updates the rows in place when the ids stand in the same order (only changed
// rows are announced) and resets the model only when rows came, went or moved.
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
