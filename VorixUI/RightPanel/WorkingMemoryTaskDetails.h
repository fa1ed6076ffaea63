#pragma once

#include "Core/RightPanel/WorkingMemoryCardModel.h"
#include "Core/RightPanel/WorkingMemoryItemDisplay.h"
#include "VorixUI/Controls/VorixBadge.h"

class QVBoxLayout;
class QWidget;

// The widgets of a working-memory card's task details: the check row the criteria, tasks and
// subtask tree share, and the criteria, tasks, phases, budget and content sections.
namespace WorkingMemoryTaskDetails {

// The badge tone a status tone is drawn in.
VorixBadge::Tone badgeTone(WorkingMemoryStatusTone tone);

// A top-aligned row of a check symbol and a text (struck through and subtle when checked); the
// caller may append more to the row's layout.
QWidget* checkRow(const QString& text, bool checked, QWidget* parent);

// A section title: 11 px semibold, `textSubtle`.
QWidget* sectionHeader(const QString& title, QWidget* parent);

// Appends the criteria, tasks, phases, budget and content sections that have something to show,
// in this order, each as a header and a body.
void addSections(QVBoxLayout* details, const WorkingMemoryItemDisplay& item, QWidget* parent);

} // namespace WorkingMemoryTaskDetails
