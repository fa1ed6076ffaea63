#include "SidebarSessionListModel.h"

#include "SidebarSessionDecorations.h"

#include "Core/L10n/VorixL10n.h"
#include "Support/IsolatedText.h"

#include <QSet>

#include <algorithm>

SidebarSessionListModel::SidebarSessionListModel(bool metaTooltips, QObject* parent)
    : QAbstractListModel(parent)
    , m_metaTooltips(metaTooltips)
{
}

namespace {

bool sidebarEntryIdsAreUnique(const QList<SidebarSessionFactory::Entry>& entries)
{
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (const SidebarSessionFactory::Entry& entry : entries) {
        if (seen.contains(entry.id))
            return false;
        seen.insert(entry.id);
    }
    return true;
}

qsizetype runningIn(
    const QList<SidebarSessionFactory::Entry>& entries, qsizetype from, qsizetype to)
{
    qsizetype running = 0;
    for (qsizetype i = from; i < to; ++i)
        running += entries[i].isRunning ? 1 : 0;
    return running;
}

// Which of the rows kept from before are still to be placed, by their place before the patch:
// the number of them before a given place, in logarithmic time (a Fenwick tree).
class UnplacedRows
{
public:
    explicit UnplacedRows(qsizetype count)
        : m_tree(count + 1, 0)
    {
        for (qsizetype i = 0; i < count; ++i)
            add(i, 1);
    }
    void place(qsizetype row) { add(row, -1); }
    qsizetype countBefore(qsizetype row) const
    {
        qsizetype count = 0;
        for (qsizetype i = row; i > 0; i -= i & -i)
            count += m_tree[i];
        return count;
    }

private:
    void add(qsizetype row, qsizetype delta)
    {
        for (qsizetype i = row + 1; i < m_tree.size(); i += i & -i)
            m_tree[i] += delta;
    }
    QList<qsizetype> m_tree;
};

} // namespace

void SidebarSessionListModel::setEntries(const QList<SidebarSessionFactory::Entry>& entries)
{
    // Rows are matched by id; two rows with one id cannot be told apart, so only then is the
    // list rebuilt as a whole.
    if (!sidebarEntryIdsAreUnique(entries) || !sidebarEntryIdsAreUnique(m_entries)) {
        beginResetModel();
        m_entries = entries;
        m_runningRows = runningIn(m_entries, 0, m_entries.size());
        m_rowByIDIsCurrent = false;
        endResetModel();
        return;
    }
    QSet<QString> wanted;
    wanted.reserve(entries.size());
    for (const SidebarSessionFactory::Entry& entry : entries)
        wanted.insert(entry.id);
    // Rows that go, each run of them at once, from the last up so earlier rows keep their place.
    for (qsizetype last = m_entries.size() - 1; last >= 0; --last) {
        if (wanted.contains(m_entries[last].id))
            continue;
        qsizetype first = last;
        while (first > 0 && !wanted.contains(m_entries[first - 1].id))
            --first;
        removeRun(first, last);
        last = first;
    }
    // Then, place by place, the row that belongs there: already there, moved up from further
    // down, or new (a run of new rows at once). A row moved keeps its identity, so the current
    // row and the selection stay on it. The rows not placed yet keep their order below the
    // placed ones, so a kept row's place is the count of placed rows plus the count of rows
    // still to place that stood before it.
    QHash<QString, qsizetype> before;
    before.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        before.insert(m_entries[i].id, i);
    UnplacedRows unplaced(m_entries.size());
    qsizetype i = 0;
    while (i < entries.size()) {
        const auto kept = before.constFind(entries[i].id);
        if (kept == before.cend()) {
            qsizetype end = i + 1;
            while (end < entries.size() && !before.contains(entries[end].id))
                ++end;
            insertRun(i, entries, i, end);
            i = end;
            continue;
        }
        const qsizetype from = i + unplaced.countBefore(*kept);
        unplaced.place(*kept);
        if (from != i) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            m_entries.move(from, i);
            m_rowByIDIsCurrent = false;
            endMoveRows();
        }
        if (!(m_entries[i] == entries[i]))
            replaceRow(i, entries[i]);
        ++i;
    }
}

void SidebarSessionListModel::removeRun(qsizetype first, qsizetype last)
{
    beginRemoveRows({}, int(first), int(last));
    m_runningRows -= runningIn(m_entries, first, last + 1);
    m_entries.remove(first, last - first + 1);
    m_rowByIDIsCurrent = false;
    endRemoveRows();
}

void SidebarSessionListModel::insertRun(
    qsizetype at, const QList<SidebarSessionFactory::Entry>& entries, qsizetype from, qsizetype to)
{
    beginInsertRows({}, int(at), int(at + (to - from) - 1));
    m_entries.insert(at, to - from, SidebarSessionFactory::Entry {});
    std::copy(entries.cbegin() + from, entries.cbegin() + to, m_entries.begin() + at);
    m_runningRows += runningIn(entries, from, to);
    m_rowByIDIsCurrent = false;
    endInsertRows();
}

void SidebarSessionListModel::replaceRow(qsizetype row, const SidebarSessionFactory::Entry& entry)
{
    m_runningRows += (entry.isRunning ? 1 : 0) - (m_entries[row].isRunning ? 1 : 0);
    m_entries[row] = entry;
    const QModelIndex changed = index(int(row));
    Q_EMIT dataChanged(changed, changed);
}

int SidebarSessionListModel::rowOf(const QString& sessionID) const
{
    if (!m_rowByIDIsCurrent) {
        m_rowByID.clear();
        m_rowByID.reserve(m_entries.size());
        // The first row of an id wins, as a scan from the top would find it.
        for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
            m_rowByID.insert(m_entries[i].id, int(i));
        m_rowByIDIsCurrent = true;
    }
    return m_rowByID.value(sessionID, -1);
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
        // What the row shows, read in its order: the colour bar's name, the emoji badge (the
        // emoji itself), the title, the dot.
        QStringList parts;
        if (entry.colorLabel)
            parts.append(SidebarSessionDecorations::labelName(*entry.colorLabel));
        // An emoji is the backend's text too: read as far as its badge shows it.
        if (const QString emoji
            = entry.emoji ? Vorix::IsolatedText::readableLine(*entry.emoji).trimmed() : QString();
            !emoji.isEmpty())
            parts.append(emoji);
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
