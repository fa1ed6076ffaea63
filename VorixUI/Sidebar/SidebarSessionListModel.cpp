#include "SidebarSessionListModel.h"

#include "SidebarSessionDecorations.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/IsolatedText.h"

#include <QSet>

SidebarSessionListModel::SidebarSessionListModel(bool metaTooltips, QObject* parent)
    : QAbstractListModel(parent)
    , m_metaTooltips(metaTooltips)
{
}

namespace {

bool sidebarEntryIdsAreUnique(const QList<SidebarSessionFactory::Entry>& entries)
{
    QSet<QString> seen;
    for (const SidebarSessionFactory::Entry& entry : entries) {
        if (seen.contains(entry.id))
            return false;
        seen.insert(entry.id);
    }
    return true;
}

} // namespace

void SidebarSessionListModel::setEntries(const QList<SidebarSessionFactory::Entry>& entries)
{
    // Rows are matched by id; two rows with one id cannot be told apart, so only then is the
    // list rebuilt as a whole.
    if (!sidebarEntryIdsAreUnique(entries) || !sidebarEntryIdsAreUnique(m_entries)) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    QSet<QString> wanted;
    for (const SidebarSessionFactory::Entry& entry : entries)
        wanted.insert(entry.id);
    // Rows that go, each run of them at once, from the last up so earlier rows keep their place.
    for (qsizetype last = m_entries.size() - 1; last >= 0; --last) {
        if (wanted.contains(m_entries[last].id))
            continue;
        qsizetype first = last;
        while (first > 0 && !wanted.contains(m_entries[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_entries.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    // Then, place by place, the row that belongs there: already there, moved up from further
    // down, or new. A row moved keeps its identity, so the current row and the selection stay on
    // it.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const SidebarSessionFactory::Entry& entry = entries[i];
        if (i >= m_entries.size() || m_entries[i].id != entry.id) {
            const int from = rowOf(entry.id);
            if (from > i) {
                beginMoveRows({}, from, from, {}, int(i));
                m_entries.move(from, i);
                endMoveRows();
            } else {
                beginInsertRows({}, int(i), int(i));
                m_entries.insert(i, entry);
                endInsertRows();
                continue;
            }
        }
        if (m_entries[i] == entry)
            continue;
        m_entries[i] = entry;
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
        parts.append(Vorix::IsolatedText::readable(entry.title));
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
