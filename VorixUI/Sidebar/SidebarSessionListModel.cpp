#include "SidebarSessionListModel.h"

#include "SidebarSessionDecorations.h"

#include "Core/L10n/VorixL10n.h"

SidebarSessionListModel::SidebarSessionListModel(bool metaTooltips, QObject* parent)
    : QAbstractListModel(parent)
    , m_metaTooltips(metaTooltips)
{
}

void SidebarSessionListModel::setEntries(const QList<SidebarSessionFactory::Entry>& entries)
{
    bool sameRows = entries.size() == m_entries.size();
    for (qsizetype i = 0; sameRows && i < entries.size(); ++i)
        sameRows = entries[i].id == m_entries[i].id;
    if (!sameRows) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i] == m_entries[i])
            continue;
        m_entries[i] = entries[i];
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
}

int SidebarSessionListModel::rowOf(const QString& sessionID) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == sessionID)
            return int(i);
    }
    return -1;
}

int SidebarSessionListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant SidebarSessionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const SidebarSessionFactory::Entry& entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.title;
    case Qt::AccessibleTextRole: {
        // What the row shows, read in its order: the colour bar's name, the title, the dot.
        QStringList parts;
        if (entry.colorLabel)
            parts.append(SidebarSessionDecorations::labelName(*entry.colorLabel));
        parts.append(entry.title);
        if (entry.isRunning)
            parts.append(VorixL10n::text(VorixL10n::Key::sessionRunningIndicator));
        return parts.join(QStringLiteral(", "));
    }
    case Qt::ToolTipRole:
        // Computed when asked, so the time is current; plain text, never rich text.
        if (m_metaTooltips) {
            const QString meta
                = SidebarSessionFactory::entryMetaText(entry, QDateTime::currentDateTimeUtc());
            return meta.isEmpty() ? QVariant() : QVariant(meta);
        }
        return {};
    default:
        return {};
    }
}
