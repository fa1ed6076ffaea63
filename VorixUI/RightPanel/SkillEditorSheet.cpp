/*
 * Builds the form for adding or changing a skill and keeps `m_fields` in step with it. The
 * constructor copies the state's draft into `m_fields`, creates the widgets from those values and
 * then connects them, so that an edit is written back to its own field. Edits that bear on the
 * Save button or the priority label go on to refresh(), which derives both from `m_fields`. save()
 * reads `m_fields` and not the widgets, so a new control needs a connection of its own or its
 * value never reaches the draft.
 */
#include "VorixUI/RightPanel/SkillEditorSheet.h"

#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

using VorixTheme::ColorRole;

namespace {

// A titled group of the form; `titleKey` null for a group without a header.
QWidget* section(const char* titleKey, const QList<QWidget*>& controls, VorixSheet* sheet)
{
    auto* box = new QWidget(sheet);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (titleKey) {
        auto* title = new VorixLabel(
            QString(), VorixFont::system(12, QFont::DemiBold), ColorRole::textSubtle, box);
        layout->addWidget(title);
        // The label starts empty and gets its text from this callback alone. It captures
        // `titleKey` as a bare pointer, so the key has to outlive the sheet, as a string literal
        // does.
        sheet->keepTexts([title, titleKey] { title->setText(ModuleText::text(titleKey)); });
    }
    // The controls arrive as children of the sheet; adding them to the layout moves them under
    // `box`, which owns them from then on.
    for (QWidget* control : controls)
        layout->addWidget(control);
    return box;
}

// A multi-line field that grows with its text between `minLines` and `maxLines`, then scrolls.
QPlainTextEdit* growingField(const QString& text, const QString& placeholder, int minLines,
    int maxLines, const QString& name, QWidget* parent)
{
    auto* field = new PlainTextField(text, parent);
    field->setObjectName(name);
    field->setFont(VorixFont::system(13));
    field->setPlaceholderText(placeholder);
    // Tab moves on to the next control, so the keyboard can leave a multi-line field; in return a
    // tab character can't be typed here.
    field->setTabChangesFocus(true);
    const auto fit = [field, minLines, maxLines] {
        const int lineHeight = QFontMetrics(field->font()).lineSpacing();
        int lines = 0;
        // Counts lines as wrapped on screen, not paragraphs. A block that has no lines laid out
        // yet still counts as one. Blocks of 1, 3 and 0 lines make 1 + 3 + 1 = 5, which a field
        // limited to 2..4 cuts to 4.
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        lines = std::clamp(lines, minLines, maxLines);
        // The document margin and the frame each count twice, for top and bottom. With a line
        // height of 16, 4 lines, a margin of 4 and a frame of 1 this gives 64 + 8 + 2 + 8 = 82.
        field->setFixedHeight(lineHeight * lines + 2 * int(field->document()->documentMargin())
            + 2 * field->frameWidth() + 8);
    };
    QObject::connect(field->document(), &QTextDocument::contentsChanged, field, fit);
    // The starting text was in place before the connection was made, so the first height has to be
    // set by a direct call.
    fit();
    return field;
}

QLineEdit* lineField(
    const QString& text, const QString& placeholder, const QString& name, QWidget* parent)
{
    auto* field = new VorixLineField(text, parent);
    field->setObjectName(name);
    field->setFont(VorixFont::system(13));
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

// `m_fields` is filled before the body runs because the widgets take their starting values from
// it. The connections that write back come after those values are set, so filling the form changes
// nothing in `m_fields`.
SkillEditorSheet::SkillEditorSheet(const SkillEditorState& state,
    std::function<void(SkillDraft)> onSave, std::function<void()> onCancel, QWidget* parent)
    : VorixSheet(ModuleText::text(state.isNew ? "skill.title.add" : "skill.title.edit"), parent)
    , m_state(state)
    , m_fields(SkillEditorFields::fromDraft(state.draft))
    , m_onSave(std::move(onSave))
    , m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("skillEditor"));
    setMinimumWidth(480);
    resize(520, 720);

    m_name = lineField(m_fields.name, ModuleText::text("skill.field.namePlaceholder"),
        QStringLiteral("skillName"), this);
    // An existing skill keeps its name: it is how the skill is addressed.
    m_name->setEnabled(state.isNew);
    m_description
        = growingField(m_fields.description, ModuleText::text("skill.field.descriptionPlaceholder"),
            2, 4, QStringLiteral("skillDescription"), this);
    addRow(section("skill.section.identity", { m_name, m_description }, this));

    m_instructions = growingField(m_fields.instructions,
        ModuleText::text("skill.field.instructionsPlaceholder"), 6, 20,
        QStringLiteral("skillInstructions"), this);
    addRow(section("skill.section.instructions", { m_instructions }, this));

    m_triggers = growingField(m_fields.triggerConditions,
        ModuleText::text("skill.field.triggersPlaceholder"), 2, 8, QStringLiteral("skillTriggers"),
        this);
    addRow(section("skill.section.triggerConditions", { m_triggers }, this));

    m_tools = lineField(m_fields.requiredTools,
        ModuleText::text("skill.field.requiredToolsPlaceholder"), QStringLiteral("skillTools"),
        this);
    addRow(section("skill.section.requiredTools", { m_tools }, this));

    auto* priorityRow = new QWidget(this);
    auto* priorityLayout = new QHBoxLayout(priorityRow);
    priorityLayout->setContentsMargins(0, 0, 0, 0);
    // Left empty because the text contains the current number; refresh() writes it.
    m_priorityLabel
        = new VorixLabel(QString(), VorixFont::system(13), ColorRole::text, priorityRow);
    priorityLayout->addWidget(m_priorityLabel, 1);
    m_priority = new QSpinBox(priorityRow);
    m_priority->setObjectName(QStringLiteral("skillPriority"));
    m_priority->setRange(0, 100);
    // Clamped as a 64-bit value before the cast, so a number too large for int can't wrap:
    // 5000000000 shows as 100. Only the box is clamped; `m_fields.priority` keeps the draft's
    // number until the box changes.
    m_priority->setValue(int(std::clamp<qint64>(m_fields.priority, 0, 100)));
    m_priority->setFont(VorixFont::system(13));
    m_priorityLabel->setBuddy(m_priority);
    priorityLayout->addWidget(m_priority);
    auto* enabledRow = new QWidget(this);
    auto* enabledLayout = new QHBoxLayout(enabledRow);
    enabledLayout->setContentsMargins(0, 0, 0, 0);
    auto* enabledLabel
        = new VorixLabel(QString(), VorixFont::system(13), ColorRole::text, enabledRow);
    enabledLayout->addWidget(enabledLabel, 1);
    m_enabled = new VorixSwitch(enabledRow);
    m_enabled->setObjectName(QStringLiteral("skillEnabled"));
    m_enabled->setChecked(m_fields.enabled);
    enabledLayout->addWidget(m_enabled);
    addRow(section(nullptr, { priorityRow, enabledRow }, this));
    // Takes up spare height, so the groups stay together at the top of a tall sheet.
    bodyLayout()->addStretch(1);

    m_cancel = addSecondaryButton(ModuleText::text("common.cancel"));
    m_cancel->setObjectName(QStringLiteral("skillCancel"));
    // Cancel only reports; the owner closes the sheet.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    m_save = addPrimaryButton(ModuleText::text("common.save"));
    m_save->setObjectName(QStringLiteral("skillSave"));
    connect(m_save, &QAbstractButton::clicked, this, &SkillEditorSheet::save);

    // textEdited fires for the user's typing only; a setText() from code would leave
    // `m_fields.name` at its old value.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_fields.name = text;
        refresh();
    });
    // textChanged carries no text, so it is read back from the widget. It also fires for changes
    // made from code. No refresh() is needed, as the description has no part in canSave().
    connect(m_description, &QPlainTextEdit::textChanged, this,
        [this] { m_fields.description = PlainTextField::textOf(m_description); });
    connect(m_instructions, &QPlainTextEdit::textChanged, this, [this] {
        m_fields.instructions = PlainTextField::textOf(m_instructions);
        refresh();
    });
    connect(m_triggers, &QPlainTextEdit::textChanged, this,
        [this] { m_fields.triggerConditions = PlainTextField::textOf(m_triggers); });
    connect(m_tools, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_fields.requiredTools = text; });
    // Here refresh() is called for the label, which repeats the number; the priority has no part
    // in canSave().
    connect(m_priority, &QSpinBox::valueChanged, this, [this](int value) {
        m_fields.priority = value;
        refresh();
    });
    connect(m_enabled, &QAbstractButton::toggled, this, [this](bool on) { m_fields.enabled = on; });
    // The callback touches the fields, both buttons and `enabledLabel`, so it is registered once
    // all of them exist. It sets texts and names only and leaves what the user has typed alone.
    keepTexts([this, enabledLabel] {
        setTitle(ModuleText::text(m_state.isNew ? "skill.title.add" : "skill.title.edit"));
        m_name->setPlaceholderText(ModuleText::text("skill.field.namePlaceholder"));
        m_description->setPlaceholderText(ModuleText::text("skill.field.descriptionPlaceholder"));
        m_instructions->setPlaceholderText(ModuleText::text("skill.field.instructionsPlaceholder"));
        m_triggers->setPlaceholderText(ModuleText::text("skill.field.triggersPlaceholder"));
        m_tools->setPlaceholderText(ModuleText::text("skill.field.requiredToolsPlaceholder"));
        enabledLabel->setText(ModuleText::text("skill.field.enabledToggle"));
        m_enabled->setAccessibleName(enabledLabel->text());
        using VorixAccessibleText::nameField;
        nameField(m_name, ModuleText::text("toolkit.skill.namePlaceholder"));
        nameField(m_description, ModuleText::text("skill.field.descriptionPlaceholder"));
        nameField(m_instructions, ModuleText::text("skill.section.instructions"));
        nameField(m_triggers, ModuleText::text("skill.section.triggerConditions"));
        nameField(m_tools, ModuleText::text("skill.section.requiredTools"));
        // The label beside it shows the value too; the field's name is the word alone, and a
        // reader hears the value as the value.
        nameField(m_priority, ModuleText::text("skill.field.priority"));
        m_cancel->setText(ModuleText::text("common.cancel"));
        m_save->setText(ModuleText::text("common.save"));
        // The priority label mixes a translated text with the number, so it is rebuilt here as
        // well.
        refresh();
    });
}

// Has to run after a change to the name, the instructions or the priority, as it reads `m_fields`
// and not the widgets.
void SkillEditorSheet::refresh()
{
    m_priorityLabel->setText(ModuleText::text(
        "skill.field.priorityLabel", { { u"value", QString::number(m_fields.priority) } }));
    // Asks for the look of a disabled button and no more; save() tests canSave() itself, so it
    // doesn't rely on the button to hold back a press.
    m_save->setDisabledLook(!canSave());
}

// Nothing is reported while canSave() is false. Otherwise each press builds a new draft, and the
// fields stay as they are, so the user can go on editing if the owner keeps the sheet open.
void SkillEditorSheet::save()
{
    if (!canSave())
        return;
    if (m_onSave)
        m_onSave(m_fields.buildDraft());
}
