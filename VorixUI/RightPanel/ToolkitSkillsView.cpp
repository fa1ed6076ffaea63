#include "VorixUI/RightPanel/ToolkitSkillsView.h"

#include "Core/RightPanel/RightPanelSnapshot.h"

#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixStateNotice.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/SkillEditorSheet.h"
#include "VorixUI/RightPanel/SkillRow.h"
#include "VorixUI/Theme/VorixFont.h"
#include "Support/AsyncKit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

ToolkitSkillsView::ToolkitSkillsView(
    const QList<SkillDisplay>& skills, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("toolkitSkills"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    ModuleChipButton::Look look;
    look.foreground = ColorRole::onAccent;
    look.fill = ColorRole::accent;
    look.font = VorixFont::system(13, QFont::DemiBold);
    look.height = 32;
    look.horizontalPadding = 12;
    look.radius = 8;
    m_add = new ModuleChipButton(ModuleText::text("toolkit.addSkill"), look, this);
    m_add->setObjectName(QStringLiteral("toolkitAddSkill"));
    m_add->setSymbol(QStringLiteral("plus"));
    m_add->setEnabled(bool(m_actions.onCreate));
    connect(m_add, &QAbstractButton::clicked, this, &ToolkitSkillsView::beginCreateSkill);
    header->addWidget(m_add);
    header->addStretch(1);
    column->addLayout(header);

    m_empty = new VorixStateNotice(ModuleText::text("toolkit.noSkills.title"),
        ModuleText::text("toolkit.noSkills.description"), VorixStateNotice::Tone::neutral, this);
    column->addWidget(m_empty);
    VorixLazyColumn::Rows rows;
    rows.build = [this](qsizetype index, QWidget* parent) -> QWidget* {
        return makeRow(m_shown[index], parent);
    };
    rows.update = [this](QWidget* row, qsizetype index) {
        auto* skillRow = static_cast<SkillRow*>(row);
        skillRow->setSkill(m_shown[index]);
        showState(skillRow, m_shown[index].name);
        return true;
    };
    // The expanded row keeps its expansion and open confirmation while scrolled away.
    rows.holdsState = [this](const QWidget* row) {
        return m_expanded && static_cast<const SkillRow*>(row)->skill().name == *m_expanded;
    };
    m_list = new VorixLazyColumn(std::move(rows), this);
    m_list->setObjectName(QStringLiteral("toolkitSkillRows"));
    m_list->setSpacing(8);
    column->addWidget(m_list);
    setSkills(skills);
}

SkillEditorSheet* ToolkitSkillsView::editor() const { return m_editor; }

SkillRow* ToolkitSkillsView::row(const QString& name) const
{
    // A row let go (its skill left, or it was scrolled far away) is hidden until it is deleted.
    SkillRow* found = m_rows.value(name);
    return found && !found->isHidden() ? found : nullptr;
}

QList<SkillRow*> ToolkitSkillsView::rows() const
{
    QList<SkillRow*> ordered;
    for (QWidget* row : m_list->builtRows())
        ordered.append(static_cast<SkillRow*>(row));
    return ordered;
}

SkillRow* ToolkitSkillsView::makeRow(const SkillDisplay& skill, QWidget* parent)
{
    const QString name = skill.name;
    SkillRow::Actions actions;
    actions.onTapHeader = [this, name] { toggleExpanded(name); };
    if (m_actions.onUpdate)
        actions.onEdit = [this, name] {
            if (SkillRow* r = m_rows.value(name))
                beginEditSkill(r->skill());
        };
    if (m_actions.onDelete)
        actions.onDelete = [this, name] { m_actions.onDelete(name); };
    if (m_actions.onToggle)
        actions.onToggle = [this, name](bool on) { m_actions.onToggle(name, on); };
    auto* row = new SkillRow(skill, false, std::move(actions), parent);
    m_rows.insert(name, row);
    showState(row, name);
    return row;
}

void ToolkitSkillsView::showState(SkillRow* row, const QString& name) const
{
    row->setExpanded(m_expanded && *m_expanded == name);
    row->setBusy(m_writing.contains(RightPanelWrite::toggleSkill(name)),
        m_writing.contains(RightPanelWrite::deleteSkill(name)));
}

void ToolkitSkillsView::setSkills(const QList<SkillDisplay>& skills)
{
    m_skills = skills;
    // Names are unique in a list; a repeated one is shown once. A kept row keeps its expansion
    // and open confirmation; rows of skills that are gone go later: one of them may be what
    // called us.
    m_shown.clear();
    QSet<QString> names;
    QStringList ids;
    for (const SkillDisplay& skill : m_skills) {
        if (names.contains(skill.name))
            continue;
        names.insert(skill.name);
        m_shown.append(skill);
        ids.append(skill.name);
    }
    m_list->setItems(ids);
    m_empty->setVisible(m_skills.isEmpty());
    updateRows();
    // A skill missing from the list was deleted elsewhere: its open editor says so and keeps
    // what was typed.
    VorixSheet::followSubjects(this, QStringLiteral("skills"), names);
}

void ToolkitSkillsView::setWritesOnTheirWay(const QSet<QString>& writing)
{
    if (writing == m_writing)
        return;
    m_writing = writing;
    updateRows();
}

void ToolkitSkillsView::updateRows()
{
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        // Rows the list let go of are forgotten.
        if (!it.value()) {
            it = m_rows.erase(it);
            continue;
        }
        showState(it.value(), it.key());
        ++it;
    }
}

void ToolkitSkillsView::toggleExpanded(const QString& name)
{
    if (m_expanded && *m_expanded == name)
        m_expanded.reset();
    else
        m_expanded = name;
    updateRows();
}

void ToolkitSkillsView::beginCreateSkill()
{
    if (m_actions.onCreate)
        openEditor(SkillEditorState::forNewSkill());
}

void ToolkitSkillsView::beginEditSkill(const SkillDisplay& skill)
{
    openEditor(SkillEditorState::forEditing(skill));
}

void ToolkitSkillsView::openEditor(const SkillEditorState& state)
{
    // A new opening starts from fresh fields.
    closeEditor();
    m_editorState = state;
    m_editor = new SkillEditorSheet(
        state, [this, state](const SkillDraft& draft) { saveEditedSkill(draft, state); },
        [this] { cancelEditor(); }, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    if (!state.isNew)
        m_editor->setSubject(QStringLiteral("skills"), state.originalName);
    // Escape or the window's close: the editor state goes, and no action is called.
    const QPointer<SkillEditorSheet> sheet = m_editor;
    connect(m_editor, &QDialog::finished, this, [this, sheet] {
        if (m_editor == sheet) {
            m_editor = nullptr;
            m_editorState.reset();
        }
    });
    m_editor->open();
}

void ToolkitSkillsView::saveEditedSkill(const SkillDraft& draft, const SkillEditorState& state)
{
    std::function<Actions::Outcome()> save;
    if (state.isNew && m_actions.onCreate)
        save = [create = m_actions.onCreate, draft] { return create(draft); };
    else if (!state.isNew && m_actions.onUpdate)
        save = [update = m_actions.onUpdate, name = state.originalName, draft] {
            return update(name, draft);
        };
    if (!save) {
        closeEditor();
        return;
    }
    // The editor stays open with what was typed until the backend took it; a failure is shown
    // in it, and it can be saved again.
    const QPointer<SkillEditorSheet> sheet = m_editor;
    const QPointer<ToolkitSkillsView> self(this);
    VorixSheet::closeOnceSaved(
        this, sheet.data(), std::move(save),
        [self, sheet] {
            if (self && self->m_editor == sheet)
                self->closeEditor();
        },
        QStringLiteral("save skill"));
}

void ToolkitSkillsView::cancelEditor() { closeEditor(); }

void ToolkitSkillsView::closeEditor()
{
    m_editorState.reset();
    if (QPointer<SkillEditorSheet> sheet = m_editor) {
        m_editor = nullptr;
        sheet->close();
    }
}

void ToolkitSkillsView::paintEvent(QPaintEvent*)
{
    // Its own ground: the rows' light texts stay readable outside the right panel's column.
    QPainter(this).fillRect(rect(), VorixTheme::color(ColorRole::panel));
}
