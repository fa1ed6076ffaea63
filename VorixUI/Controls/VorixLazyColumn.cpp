#include "VorixLazyColumn.h"

#include "VorixKeyboardPlace.h"
#include "VorixTabOrder.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSet>

#include <algorithm>

namespace {

// How far beyond what is shown rows are built, at least: a Tab or a short scroll finds its row
// ready.
constexpr int lazyColumnMargin = 160;
// The height a row is taken to have before any row was measured.
constexpr int lazyColumnFirstEstimate = 40;
// A list no taller than this is built whole, as a screen or two of rows would be anyway: its
// rows are all there for whoever reads the window's controls.
constexpr int lazyColumnWhole = 2000;
// The tallest the column is made: layouts give no widget more than QLAYOUTSIZE_MAX.
constexpr int lazyColumnTallest = 500000;

// The controls inside `row` Tab can reach now, in reading order.
QList<QWidget*> lazyRowControls(QWidget* row)
{
    QList<QWidget*> controls;
    for (QWidget* control : VorixTabOrder::readingOrder(row)) {
        if (control != row && control->isVisibleTo(row) && control->isEnabled())
            controls.append(control);
    }
    return controls;
}

// Where `widget` sits in `row`: the object names from it up to the row.
QStringList lazyPlaceIn(const QWidget* widget, const QWidget* row)
{
    QStringList names;
    for (const QWidget* at = widget; at && at != row; at = at->parentWidget())
        names.prepend(at->objectName());
    return names;
}

} // namespace

VorixLazyColumn::VorixLazyColumn(Rows rows, QWidget* parent)
    : QWidget(parent)
    , m_rows(std::move(rows))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    watchAncestors();
}

VorixLazyColumn::~VorixLazyColumn()
{
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
}

void VorixLazyColumn::setItems(const QStringList& ids)
{
    const qsizetype count = ids.size();
    QStringList keys;
    keys.reserve(count);
    QHash<QString, qsizetype> indexOf;
    indexOf.reserve(count);
    QHash<QString, int> repeats;
    std::vector<int> heights(size_t(count), -1);
    for (qsizetype i = 0; i < count; ++i) {
        QString key = ids[i];
        if (indexOf.contains(key)) {
            const int repeat = ++repeats[key];
            key += QChar(0) + QString::number(repeat);
        }
        // A row measured before keeps its height: the list does not jump while it is rebuilt.
        if (const qsizetype was = m_indexOf.value(key, -1); was >= 0)
            heights[size_t(i)] = m_heights[size_t(was)];
        indexOf.insert(key, i);
        keys.append(key);
    }
    m_ids = ids;
    m_keys = std::move(keys);
    m_indexOf = std::move(indexOf);
    m_heights = std::move(heights);
    m_topsDirty = true;
    updateBuilt();
    layoutRows();
}

void VorixLazyColumn::updateRows()
{
    updateBuilt();
    layoutRows();
}

void VorixLazyColumn::updateBuilt()
{
    // Only the built rows are asked: a refresh costs what is shown, whatever the list's length.
    const QHash<QString, QPointer<QWidget>> built = m_built;
    for (auto it = built.cbegin(); it != built.cend(); ++it) {
        QWidget* row = it.value();
        if (!row) {
            m_built.remove(it.key());
            continue;
        }
        const qsizetype index = m_indexOf.value(it.key(), -1);
        if (index < 0) {
            // Its item left: the keyboard, if there, goes to its place.
            m_built.remove(it.key());
            letGo(row);
            continue;
        }
        if (m_rows.update && !m_rows.update(row, index)) {
            rebuild(index, row);
            continue;
        }
        const int height = measure(row);
        if (height != m_heights[size_t(index)]) {
            m_heights[size_t(index)] = height;
            m_topsDirty = true;
        }
    }
}

void VorixLazyColumn::rebuild(qsizetype index, QWidget* old)
{
    // Also in a window behind a sheet or a menu: the control it gives the keyboard back to.
    const bool hadKeyboard = VorixKeyboardPlace::keepsKeyboard(old);
    QWidget* focused = hadKeyboard ? old->window()->focusWidget() : nullptr;
    const QStringList place = hadKeyboard ? lazyPlaceIn(focused, old) : QStringList();
    const QMetaObject* kind = hadKeyboard ? focused->metaObject() : nullptr;
    m_built.remove(m_keys[index]);
    QWidget* fresh = buildAt(index);
    fresh->setGeometry(old->geometry());
    if (!old->isHidden())
        fresh->show();
    if (hadKeyboard) {
        // The control in the same place of the new row takes the keyboard, before the old row
        // goes, so it never passes through another control; else the row's first control.
        QWidget* to = nullptr;
        for (QWidget* candidate : fresh->findChildren<QWidget*>()) {
            if (candidate->metaObject() == kind && lazyPlaceIn(candidate, fresh) == place) {
                to = candidate;
                break;
            }
        }
        if (!to)
            to = lazyRowControls(fresh).value(0);
        VorixKeyboardPlace::handOver(old, to);
    }
    letGo(old);
}

void VorixLazyColumn::letGo(QWidget* row)
{
    // Hidden first (the keyboard, if there, goes to its place), out of the list at once, and
    // deleted once the event loop turns: the row may be what called.
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

void VorixLazyColumn::setColumns(int columns)
{
    columns = std::max(columns, 1);
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_measuredAt = -1;
    m_topsDirty = true;
    layoutRows();
}

void VorixLazyColumn::setSpacing(int spacing)
{
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    m_measuredAt = -1;
    m_topsDirty = true;
    layoutRows();
}

QWidget* VorixLazyColumn::rowAt(qsizetype index) const
{
    if (index < 0 || index >= m_keys.size())
        return nullptr;
    return m_built.value(m_keys[index]);
}

QList<QWidget*> VorixLazyColumn::builtRows() const
{
    QList<std::pair<qsizetype, QWidget*>> rows;
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        if (it.value())
            rows.append({ m_indexOf.value(it.key(), -1), it.value() });
    }
    std::sort(rows.begin(), rows.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QWidget*> ordered;
    for (const auto& [index, row] : rows)
        ordered.append(row);
    return ordered;
}

qsizetype VorixLazyColumn::indexOf(const QWidget* row) const
{
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        if (it.value() == row)
            return m_indexOf.value(it.key(), -1);
    }
    return -1;
}

QWidget* VorixLazyColumn::ensureBuilt(qsizetype index)
{
    if (QWidget* row = rowAt(index))
        return row;
    if (index < 0 || index >= m_keys.size())
        return nullptr;
    QWidget* row = buildAt(index);
    if (m_topsDirty)
        recomputeTops();
    placeRows();
    return row;
}

QWidget* VorixLazyColumn::buildAt(qsizetype index)
{
    QWidget* row = m_rows.build(index, this);
    if (row->parentWidget() != this)
        row->setParent(this);
    m_built.insert(m_keys[index], row);
    const int height = measure(row);
    if (height != m_heights[size_t(index)]) {
        m_heights[size_t(index)] = height;
        m_topsDirty = true;
    }
    return row;
}

QWidget* VorixLazyColumn::reveal(qsizetype index)
{
    QWidget* row = ensureBuilt(index);
    if (!row)
        return nullptr;
    // Twice: the rows measured on the way may move it.
    for (int pass = 0; pass < 2 && row; ++pass) {
        for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(at);
            if (area && area->widget() && area->widget()->isAncestorOf(row))
                area->ensureWidgetVisible(row, 0, 0);
            if (at->isWindow())
                break;
        }
        layoutRows();
        row = rowAt(index);
    }
    return row;
}

int VorixLazyColumn::measure(QWidget* row) const
{
    row->ensurePolished();
    int height = row->hasHeightForWidth() ? row->heightForWidth(cellWidth()) : -1;
    if (height < 0)
        height = row->sizeHint().height();
    return std::clamp(height, row->minimumHeight(), row->maximumHeight());
}

int VorixLazyColumn::cellWidth() const
{
    // Not laid out yet: the rows are measured at the width of the nearest widget around that
    // was, not at a widget's first size, which would make them far too tall for a moment (and a
    // window grows to what its contents ask at that moment).
    int available = width();
    if (!testAttribute(Qt::WA_Resized)) {
        for (const QWidget* at = parentWidget(); at; at = at->parentWidget()) {
            if (at->testAttribute(Qt::WA_Resized) || at->isWindow()) {
                available = at->contentsRect().width();
                break;
            }
        }
    }
    return std::max(1, (available - (m_columns - 1) * m_spacing) / m_columns);
}

void VorixLazyColumn::recomputeTops()
{
    m_topsDirty = false;
    qint64 sum = 0;
    qint64 measured = 0;
    for (const int height : m_heights) {
        if (height >= 0) {
            sum += height;
            ++measured;
        }
    }
    m_estimate = measured > 0 ? int(sum / measured) : lazyColumnFirstEstimate;
    const qsizetype count = m_keys.size();
    const qsizetype lines = (count + m_columns - 1) / m_columns;
    m_tops.assign(size_t(lines) + 1, 0);
    int y = 0;
    for (qsizetype line = 0; line < lines; ++line) {
        int height = 0;
        for (qsizetype i = line * m_columns; i < std::min(count, (line + 1) * m_columns); ++i) {
            const int known = m_heights[size_t(i)];
            height = std::max(height, known >= 0 ? known : m_estimate);
        }
        m_tops[size_t(line)] = y;
        y += height + (line + 1 < lines ? m_spacing : 0);
    }
    m_tops[size_t(lines)] = y;
    m_total = y;
}

qsizetype VorixLazyColumn::lineAt(int y) const
{
    const qsizetype lines = qsizetype(m_tops.size()) - 1;
    if (lines <= 0)
        return 0;
    const auto after = std::upper_bound(m_tops.begin(), m_tops.begin() + lines, y);
    return std::clamp<qsizetype>(qsizetype(after - m_tops.begin()) - 1, 0, lines - 1);
}

QRect VorixLazyColumn::shownArea() const
{
    // Hidden by its view: nothing of it shows.
    if (isHidden())
        return {};
    if (!isVisible()) {
        // Not shown yet: as much as a screen shows from the top, so a list read before it is
        // shown is ready with its first rows.
        const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
        const int height = shownOn ? shownOn->availableGeometry().height() : 1080;
        return QRect(0, 0, std::max(width(), 1), height);
    }
    QRect area = rect();
    for (const QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        area &= QRect(mapFrom(at, QPoint(0, 0)), at->size());
        if (at->isWindow())
            break;
    }
    return area;
}

void VorixLazyColumn::remeasureBuilt()
{
    for (auto it = m_built.cbegin(); it != m_built.cend(); ++it) {
        const qsizetype index = m_indexOf.value(it.key(), -1);
        if (!it.value() || index < 0)
            continue;
        const int height = measure(it.value());
        if (height != m_heights[size_t(index)]) {
            m_heights[size_t(index)] = height;
            m_topsDirty = true;
        }
    }
}

void VorixLazyColumn::layoutRows()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    if (cellWidth() != m_measuredAt) {
        m_measuredAt = cellWidth();
        remeasureBuilt();
    }
    const qsizetype count = m_keys.size();
    QSet<qsizetype> wanted;
    // Rows measured on the way move the others: a few passes settle what shows.
    for (int pass = 0; pass < 3; ++pass) {
        if (m_topsDirty)
            recomputeTops();
        if (m_total <= lazyColumnTallest)
            m_offset = 0;
        wanted.clear();
        if (count > 0) {
            const QRect area = shownArea();
            if (!area.isEmpty()) {
                // Rows taller in all than the column can be are scrolled through in
                // proportion: the top of what is shown stands for a place as far down the
                // rows, and the rows there are laid out whole from it.
                int top = area.top();
                if (m_total > lazyColumnTallest && lazyColumnTallest > area.height()) {
                    const double scale = double(m_total - area.height())
                        / double(lazyColumnTallest - area.height());
                    top = int(std::min<double>(area.top() * scale, m_total - area.height()));
                }
                m_offset = m_total > lazyColumnTallest ? area.top() - top : 0;
                const int margin = std::max(area.height() / 2, lazyColumnMargin);
                const qsizetype first = lineAt(top - margin) * m_columns;
                const qsizetype last = std::min(
                    count, (lineAt(top + area.height() + margin) + 1) * m_columns);
                for (qsizetype i = first; i < last; ++i)
                    wanted.insert(i);
            }
            // The first and the last row are where Tab enters the list.
            wanted.insert(0);
            wanted.insert(count - 1);
            if (m_total <= lazyColumnWhole && !isHidden()) {
                for (qsizetype i = 0; i < count; ++i)
                    wanted.insert(i);
            }
        }
        // Built in item order: the window's Tab chain follows the order widgets are made in.
        QList<qsizetype> missing;
        for (const qsizetype index : std::as_const(wanted)) {
            if (!m_built.value(m_keys[index]))
                missing.append(index);
        }
        std::sort(missing.begin(), missing.end());
        for (const qsizetype index : std::as_const(missing))
            buildAt(index);
        const bool built = !missing.isEmpty();
        if (!built && !m_topsDirty)
            break;
    }
    for (auto it = m_built.begin(); it != m_built.end();) {
        QWidget* row = it.value();
        const qsizetype index = m_indexOf.value(it.key(), -1);
        const bool stays = row && index >= 0
            && (wanted.contains(index) || VorixKeyboardPlace::keepsKeyboard(row)
                || (m_rows.holdsState && m_rows.holdsState(row)));
        if (stays) {
            ++it;
            continue;
        }
        it = m_built.erase(it);
        if (row)
            letGo(row);
    }
    if (m_topsDirty)
        recomputeTops();
    placeRows();
    m_inLayout = false;
}

void VorixLazyColumn::placeRows()
{
    const int cell = cellWidth();
    const QList<QWidget*> rows = builtRows();
    const int height = std::min(m_total, lazyColumnTallest);
    QSize hint(0, height);
    // As tall as its rows once laid out (a scroll area around gives its contents no more than
    // they need at least); before, its first line only, so a window is not made to grow to what
    // rows measured at a passing width asked for.
    QSize minimumHint(0,
        testAttribute(Qt::WA_Resized) ? height
                                      : (m_tops.size() > 1 ? std::min(height, m_tops[1]) : 0));
    for (QWidget* row : rows) {
        const qsizetype index = indexOf(row);
        const qsizetype line = index / m_columns;
        const int x = int(index % m_columns) * (cell + m_spacing);
        const int top = m_tops[size_t(line)] + m_offset;
        int height = std::max(m_heights[size_t(index)], 0);
        if (m_columns == 1)
            height = m_tops[size_t(line) + 1] - m_tops[size_t(line)]
                - (line + 1 < qsizetype(m_tops.size()) - 1 ? m_spacing : 0);
        const QRect geometry(x, top, cell, height);
        if (row->geometry() != geometry)
            row->setGeometry(geometry);
        if (row->isHidden())
            row->show();
        hint.setWidth(std::max(hint.width(), row->sizeHint().width() * m_columns));
        minimumHint.setWidth(
            std::max(minimumHint.width(), row->minimumSizeHint().width() * m_columns));
    }
    hint.rwidth() += (m_columns - 1) * m_spacing;
    minimumHint.rwidth() += (m_columns - 1) * m_spacing;
    // The rows stand among the children in item order: the Tab chain and assistive technology
    // read them so.
    const QSet<QWidget*> builtSet(rows.cbegin(), rows.cend());
    QList<QWidget*> order;
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && builtSet.contains(widget))
            order.append(widget);
    }
    if (order != rows) {
        for (QWidget* row : rows)
            row->raise();
    }
    if (hint != m_hint || minimumHint != m_minimumHint) {
        m_hint = hint;
        m_minimumHint = minimumHint;
        // From inside a resize, told once the event loop turns: a scroll area around that
        // resizes its contents on every change of their hints would otherwise go on resizing
        // inside its own resize.
        if (m_resizeDepth == 0) {
            updateGeometry();
        } else if (!m_geometryPending) {
            m_geometryPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_geometryPending = false;
                    updateGeometry();
                },
                Qt::QueuedConnection);
        }
    }
}

QSize VorixLazyColumn::sizeHint() const { return m_hint; }

QSize VorixLazyColumn::minimumSizeHint() const { return m_minimumHint; }

void VorixLazyColumn::watchAncestors()
{
    for (const QPointer<QWidget>& watched : std::as_const(m_watched)) {
        if (watched)
            watched->removeEventFilter(this);
    }
    m_watched.clear();
    for (QWidget* at = parentWidget(); at; at = at->parentWidget()) {
        at->installEventFilter(this);
        m_watched.append(at);
        if (at->isWindow())
            break;
    }
}

bool VorixLazyColumn::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        break;
    case QEvent::LayoutRequest:
        // A row's size may have changed (an expansion, a new text).
        remeasureBuilt();
        layoutRows();
        break;
    case QEvent::Resize:
        ++m_resizeDepth;
        layoutRows();
        --m_resizeDepth;
        break;
    case QEvent::Show:
        layoutRows();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VorixLazyColumn::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        layoutRows();
        break;
    // A scroll moves a widget around the column; a resize shows more or less of it.
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        if (isVisible()) {
            const int depth = event->type() == QEvent::Resize ? 1 : 0;
            m_resizeDepth += depth;
            layoutRows();
            m_resizeDepth -= depth;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* VorixLazyColumn::rowHolding(const QWidget* widget) const
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at->parentWidget() == this)
            return indexOf(at) >= 0 ? const_cast<QWidget*>(at) : nullptr;
    }
    return nullptr;
}

bool VorixLazyColumn::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    QWidget* row = rowHolding(focused);
    if (!row)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget*> controls = lazyRowControls(row);
    qsizetype at = -1;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (controls[i] == focused || controls[i]->isAncestorOf(focused))
            at = i;
    }
    if (at < 0)
        return QWidget::focusNextPrevChild(next);
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const qsizetype within = next ? at + 1 : at - 1;
    if (within >= 0 && within < controls.size()) {
        controls[within]->setFocus(reason);
        return true;
    }
    // On into the next item's row, built now if it was not; a few rows without a control are
    // passed over.
    const qsizetype step = next ? 1 : -1;
    int passed = 0;
    for (qsizetype index = indexOf(row) + step; index >= 0 && index < m_keys.size() && passed < 8;
         index += step, ++passed) {
        QWidget* other = reveal(index);
        const QList<QWidget*> found = other ? lazyRowControls(other) : QList<QWidget*>();
        if (!found.isEmpty()) {
            (next ? found.first() : found.last())->setFocus(reason);
            return true;
        }
    }
    // Out of the list: to the first control outside it along the window's Tab chain, never
    // into another of its rows (rows built later stand at the chain's end until it is put in
    // reading order).
    for (QWidget* at = next ? focused->nextInFocusChain() : focused->previousInFocusChain();
         at && at != focused; at = next ? at->nextInFocusChain() : at->previousInFocusChain()) {
        if (isAncestorOf(at) || at->isWindow())
            continue;
        if ((at->focusPolicy() & Qt::TabFocus) && !at->focusProxy() && at->isVisible()
            && at->isEnabled() && at->window() == window()) {
            at->setFocus(reason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}
