#pragma once

#include "Core/RightPanel/WmTaskMetadata.h"

#include <QWidget>

// A task's subtasks as nested check rows: each entry its title (checked when completed, with an
// "A" marker for an acceptance criterion), its description, and its own subtasks one level in.
// Each level is indented inside its parent's entry, so the indents add up.
class SubtaskTreeView : public QWidget
{
    Q_OBJECT
public:
    SubtaskTreeView(const QList<WmTaskSubtask>& subtasks, int depth, QWidget* parent = nullptr);
    int depth() const { return m_depth; }

private:
    int m_depth;
};
