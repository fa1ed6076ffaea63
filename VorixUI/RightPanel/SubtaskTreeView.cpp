/*
 * Lays out subtasks as nested widgets: the constructor makes an entry for each subtask and, where
 * a subtask has children, puts a further SubtaskTreeView inside that entry, one level deeper. The
 * list is read during construction, so later changes to it don't show in an existing view.
 */
#include "VorixUI/RightPanel/SubtaskTreeView.h"

#include "Core/RightPanel/WorkingMemoryTaskSections.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/WorkingMemoryTaskDetails.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

namespace {

// The "A" capsule of an acceptance criterion.
class AcceptanceMarker : public VorixLabel
{
public:
    AcceptanceMarker(QWidget* parent)
        : VorixLabel(ModuleText::text("workingMemory.subtask.acceptanceLetter"),
            VorixFont::system(9, QFont::Bold), ColorRole::onAccent, parent)
    {
        setObjectName(QStringLiteral("wmAcceptanceMarker"));
        setContentsMargins(5, 1, 5, 1);
        setAccessibleName(ModuleText::text("workingMemory.subtask.acceptanceAria"));
        // Fixed both ways, so the row's layout can't stretch the capsule beyond its letter and
        // margins.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before the label's paintEvent() runs, as two
            // painters may not be active on one widget. The capsule has to come first, or it would
            // cover the letter.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath capsule;
            capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
            painter.fillPath(capsule, VorixTheme::color(ColorRole::accent));
        }
        VorixLabel::paintEvent(event);
    }
};

} // namespace

SubtaskTreeView::SubtaskTreeView(const QList<WmTaskSubtask>& subtasks, int depth, QWidget* parent)
    : QWidget(parent)
    , m_depth(depth)
{
    setObjectName(QStringLiteral("wmSubtaskTree"));
    auto* column = new QVBoxLayout(this);
    // The margin counts from the enclosing entry, so a nested view's indent is added to those of
    // the levels above it.
    column->setContentsMargins(WorkingMemoryTaskSections::subtaskIndent(depth), 0, 0, 0);
    column->setSpacing(4);
    for (const WmTaskSubtask& subtask : subtasks) {
        auto* entry = new QWidget(this);
        entry->setObjectName(QStringLiteral("wmSubtask-") + subtask.id);
        auto* stack = new QVBoxLayout(entry);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        QWidget* row = WorkingMemoryTaskDetails::checkRow(
            subtask.title, subtask.status == WorkingMemoryLifecycleStatus::completed, entry);
        // An unset `acceptance` counts as false. The cast is unchecked and relies on checkRow()
        // giving its row a QHBoxLayout; another layout there would break this line.
        if (subtask.acceptance.value_or(false))
            static_cast<QHBoxLayout*>(row->layout())
                ->addWidget(new AcceptanceMarker(row), 0, Qt::AlignTop);
        stack->addWidget(row);
        if (subtask.description && !subtask.description->isEmpty()) {
            auto* description = new VorixLabel(
                *subtask.description, VorixFont::system(11), ColorRole::textSubtle, entry);
            description->setWordWrap(true);
            description->setContentsMargins(19, 0, 0, 0);
            stack->addWidget(description);
        }
        // The recursion ends at a subtask whose list is unset or empty; testing here also spares
        // the leaves an empty view.
        if (subtask.subtasks && !subtask.subtasks->isEmpty())
            stack->addWidget(new SubtaskTreeView(*subtask.subtasks, depth + 1, entry));
        column->addWidget(entry);
    }
}
