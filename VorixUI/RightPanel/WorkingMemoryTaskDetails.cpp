/*
 * Builds the structured detail widgets of one working-memory item. addSections asks
 * WorkingMemoryTaskSections for the data of one section after another; where there is something to
 * show, it fills a body widget and passes it to addSection, which puts a header above it in the
 * caller's layout. Rows come from checkRow or phaseRow, and a status tone goes through badgeTone
 * to become a badge. Nothing here keeps state or listens for changes, so the widgets are a
 * snapshot and a changed item needs new ones.
 */
#include "VorixUI/RightPanel/WorkingMemoryTaskDetails.h"

#include "Core/RightPanel/WorkingMemoryTaskSections.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using VorixTheme::ColorRole;
namespace Sections = WorkingMemoryTaskSections;

namespace WorkingMemoryTaskDetails {

namespace {

// Gives back two things, since callers need both: the box, as parent for the rows, and through the
// out-parameter its layout, to append them. The layout belongs to the box and goes with it, so
// callers must not delete it.
QWidget* column(int spacing, QWidget* parent, QVBoxLayout** layout)
{
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    *layout = stack;
    return box;
}

// The body comes in already built. Header and body are separate entries in the details layout, so
// the gap between them is that layout's own spacing.
void addSection(QVBoxLayout* details, const char* titleKey, QWidget* body, QWidget* parent)
{
    details->addWidget(sectionHeader(ModuleText::text(titleKey), parent));
    details->addWidget(body);
}

QWidget* phaseRow(const Sections::PhaseRow& phase, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("wmPhaseRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* number = new VorixLabel(QString::number(phase.number) + u'.',
        VorixFont::system(12, QFont::DemiBold),
        phase.active ? ColorRole::accent : ColorRole::textSubtle, row);
    // A fixed width with right alignment lines up the dots and starts the texts at the same x: 18
    // px plus 6 px spacing puts them at 24 in phase 1 and in phase 2 alike.
    number->setFixedWidth(18);
    number->setAlignment(Qt::AlignRight | Qt::AlignTop);
    line->addWidget(number, 0, Qt::AlignTop);
    QVBoxLayout* texts = nullptr;
    QWidget* textBox = column(2, row, &texts);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    // An untitled phase 3 takes the fallback text with "3" as its index. Just a missing title
    // counts as untitled; an empty one is shown as it is.
    const QString title = phase.title.value_or(ModuleText::text(
        "workingMemory.phase.fallbackTitle", { { u"index", QString::number(phase.number) } }));
    auto* titleLabel = new VorixLabel(title,
        VorixFont::system(12, phase.active ? QFont::DemiBold : QFont::Normal), ColorRole::text,
        textBox);
    titleLabel->setWordWrap(true);
    // The stretch gives the title the spare width, so it wraps within that space while the badge
    // keeps its own size at the end of the line.
    titleLine->addWidget(titleLabel, 1);
    titleLine->addWidget(new VorixBadge(phase.status, badgeTone(phase.tone), textBox));
    texts->addLayout(titleLine);
    // Without a description no label is made, so the row gets no blank line or extra spacing.
    if (phase.description) {
        auto* description = new VorixLabel(
            *phase.description, VorixFont::system(11), ColorRole::textSubtle, textBox);
        description->setWordWrap(true);
        texts->addWidget(description);
    }
    line->addWidget(textBox, 1);
    return row;
}

} // namespace

// Neutral leaves the switch and shares the final return with values outside the enumerators. With
// no default case, compilers that check switches can point out an enumerator added later.
VorixBadge::Tone badgeTone(WorkingMemoryStatusTone tone)
{
    switch (tone) {
    case WorkingMemoryStatusTone::info:
        return VorixBadge::Tone::info;
    case WorkingMemoryStatusTone::success:
        return VorixBadge::Tone::success;
    case WorkingMemoryStatusTone::warning:
        return VorixBadge::Tone::warning;
    case WorkingMemoryStatusTone::danger:
        return VorixBadge::Tone::danger;
    case WorkingMemoryStatusTone::neutral:
        break;
    }
    return VorixBadge::Tone::neutral;
}

QWidget* checkRow(const QString& text, bool checked, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("wmCheckRow"));
    row->setAccessibleName(text);
    // The type matters to addSections, which casts this row's layout to QHBoxLayout without a
    // check to append a badge. Changing the layout here means changing that cast too.
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->setAlignment(Qt::AlignTop);
    line->addWidget(new VorixSymbolView(checked ? QStringLiteral("checkmark.square.fill")
                                                : QStringLiteral("square"),
                        13, checked ? ColorRole::success : ColorRole::textSubtle, row),
        0, Qt::AlignTop);
    QFont font = VorixFont::system(12);
    font.setStrikeOut(checked);
    auto* label
        = new VorixLabel(text, font, checked ? ColorRole::textSubtle : ColorRole::text, row);
    label->setWordWrap(true);
    // The label takes the stretch, so a widget appended later with stretch 0 lands at the row's
    // end.
    line->addWidget(label, 1, Qt::AlignTop);
    return row;
}

QWidget* sectionHeader(const QString& title, QWidget* parent)
{
    return new VorixLabel(
        title, VorixFont::system(11, QFont::DemiBold), ColorRole::textSubtle, parent);
}

void addSections(QVBoxLayout* details, const WorkingMemoryItemDisplay& item, QWidget* parent)
{
    // Shared by the criteria, tasks and phases blocks. column() points it at the new body's layout
    // before rows are added, so a block must call column() first or its rows land in the previous
    // section.
    QVBoxLayout* layout = nullptr;
    if (const auto rows = Sections::criteria(item); !rows.isEmpty()) {
        QWidget* body = column(4, parent, &layout);
        body->setObjectName(QStringLiteral("wmCriteria"));
        for (const Sections::CheckRow& row : rows)
            layout->addWidget(checkRow(row.text, row.checked, body));
        addSection(details, "workingMemory.section.criteria", body, parent);
    }
    if (const auto rows = Sections::tasks(item); !rows.isEmpty()) {
        QWidget* body = column(4, parent, &layout);
        body->setObjectName(QStringLiteral("wmTasks"));
        for (const Sections::TaskRow& task : rows) {
            QWidget* row = checkRow(task.title, task.done, body);
            // Appended after the label, so the status badge sits at the end of the row. It is
            // parented to the row and goes with it.
            static_cast<QHBoxLayout*>(row->layout())
                ->addWidget(
                    new VorixBadge(task.status, badgeTone(task.tone), row), 0, Qt::AlignTop);
            layout->addWidget(row);
        }
        addSection(details, "workingMemory.section.tasks", body, parent);
    }
    if (const auto rows = Sections::phases(item); !rows.isEmpty()) {
        QWidget* body = column(6, parent, &layout);
        body->setObjectName(QStringLiteral("wmPhases"));
        for (const Sections::PhaseRow& phase : rows)
            layout->addWidget(phaseRow(phase, body));
        addSection(details, "workingMemory.section.phases", body, parent);
    }
    if (const auto budget = Sections::budget(item)) {
        auto* body = new QWidget(parent);
        body->setObjectName(QStringLiteral("wmBudget"));
        auto* line = new QHBoxLayout(body);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        // Adds a badge for a figure that is there and skips one that is missing: rounds and
        // minutes without credits give two badges side by side. The placeholder has to match the
        // name used in the text under that key, which is why credits pass "amount" and the other
        // two "count".
        const auto badge = [&](const std::optional<QString>& figure, const char* key,
                               const char16_t* placeholder) {
            if (figure)
                line->addWidget(new VorixBadge(ModuleText::text(key, { { placeholder, *figure } }),
                    VorixBadge::Tone::neutral, body));
        };
        badge(budget->rounds, "workingMemory.budget.rounds", u"count");
        badge(budget->credits, "workingMemory.budget.credits", u"amount");
        badge(budget->minutes, "workingMemory.budget.minutes", u"count");
        // Takes up the remaining width, so the badges stay together at the start of the line
        // instead of spreading out.
        line->addStretch(1);
        addSection(details, "workingMemory.section.budget", body, parent);
    }
    // The result decides both whether the section appears and which header it gets; the body is
    // the item's content unchanged in either case.
    if (const auto header = Sections::contentSection(item)) {
        auto* body
            = new VorixLabel(item.content, VorixFont::system(12), ColorRole::textMuted, parent);
        body->setObjectName(QStringLiteral("wmContent"));
        body->setWordWrap(true);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addSection(details,
            *header == Sections::ContentHeader::raw ? "workingMemory.section.raw"
                                                    : "workingMemory.section.content",
            body, parent);
    }
}

} // namespace WorkingMemoryTaskDetails
