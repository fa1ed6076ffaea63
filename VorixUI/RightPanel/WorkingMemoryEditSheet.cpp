/*
 * Lays out the sheet that edits one item and turns its button presses into callbacks. The
 * constructor builds the rows from top to bottom, connects the buttons and gives keepTexts() a
 * function that sets the texts in the current language. The item is a copy taken at opening, so
 * the scope labels and the comparison in save() refer to the state the sheet started from. The
 * scope row exists only with an active session, which is why its widgets are checked for null
 * later.
 */
#include "VorixUI/RightPanel/WorkingMemoryEditSheet.h"

#include "Core/RightPanel/WorkingMemoryCardModel.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>

using VorixTheme::ColorRole;

namespace {

ModuleChipButton* pill(const QString& text, ColorRole fill, ColorRole foreground, QWidget* parent)
{
    ModuleChipButton::Look look;
    look.fill = fill;
    look.foreground = foreground;
    look.font = VorixFont::system(12, QFont::DemiBold);
    look.height = 30;
    look.radius = 8;
    return new ModuleChipButton(text, look, parent);
}

} // namespace

WorkingMemoryEditSheet::WorkingMemoryEditSheet(const WorkingMemoryItemDisplay& item,
    std::optional<QString> activeSessionId, Actions actions, QWidget* parent)
    : VorixSheet(ModuleText::text("workingMemory.editTitle"), parent)
    , m_item(item)
    , m_activeSessionId(std::move(activeSessionId))
    , m_actions(std::move(actions))
{
    setMinimumSize(380, 320);
    const bool sessionScoped = WorkingMemoryCardModel::isSessionScoped(m_item);

    auto* badgeRow = new QWidget(this);
    auto* badgeLayout = new QHBoxLayout(badgeRow);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addStretch(1);
    // Made blank; the function given to keepTexts() below sets its label.
    auto* badge = new VorixBadge(QString(), VorixBadge::Tone::neutral, badgeRow);
    badgeLayout->addWidget(badge);
    addRow(badgeRow);

    auto* editor = new PlainTextField(this);
    m_editor = editor;
    // Tab moves on to the next control instead of entering a tab character, so the buttons can be
    // reached from the editor by keyboard.
    m_editor->setTabChangesFocus(true);
    m_editor->setFont(VorixFont::system(13));
    m_editor->setMinimumHeight(160);
    // Filled before textChanged is connected, so this does not reach updateSave; the call at the
    // end of the constructor makes up for it.
    editor->setText(m_item.content);
    addRow(m_editor);

    VorixLabel* hint = nullptr;
    // With no open session there is none to move the item to, so neither the hint nor the button
    // is built.
    if (m_activeSessionId) {
        hint = new VorixLabel(ModuleText::text("workingMemory.scopeToggleHint"),
            VorixFont::system(11), ColorRole::textSubtle, this);
        hint->setWordWrap(true);
        addRow(hint);
        auto* scopeRow = new QWidget(this);
        auto* scopeLayout = new QHBoxLayout(scopeRow);
        scopeLayout->setContentsMargins(0, 0, 0, 0);
        // The button names the scope the item would move to, the opposite of the badge: a session
        // item has a button that reads global.
        m_scope = new VorixSecondaryButton(
            ModuleText::text(
                sessionScoped ? "workingMemory.scope.global" : "workingMemory.scope.session"),
            std::nullopt, scopeRow);
        addSubjectWrite(m_scope);
        scopeLayout->addWidget(m_scope);
        scopeLayout->addStretch(1);
        addRow(scopeRow);
        connect(m_scope, &QAbstractButton::clicked, this, [this] {
            // The item can disappear while the sheet is open. A press then does nothing, and the
            // delete button below follows the same rule.
            if (m_actions.onToggleScope && !isSubjectGone())
                m_actions.onToggleScope(
                    WorkingMemoryCardModel::toggledScopeSession(m_item, m_activeSessionId));
        });
    }

    auto* buttonRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_delete = pill(ModuleText::text("workingMemory.delete"), ColorRole::dangerMuted,
        ColorRole::danger, buttonRow);
    m_cancel = new VorixSecondaryButton(
        ModuleText::text("workingMemory.cancel"), std::nullopt, buttonRow);
    m_save = pill(
        ModuleText::text("workingMemory.save"), ColorRole::accent, ColorRole::onAccent, buttonRow);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    addRow(buttonRow);

    addSubjectWrite(m_delete);
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onDelete && !isSubjectGone())
            m_actions.onDelete();
    });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onCancel)
            m_actions.onCancel();
    });
    connect(m_save, &QAbstractButton::clicked, this, &WorkingMemoryEditSheet::save);
    setSaveButton(m_save);
    // The hint and the scope button may be null and are checked; the other widgets are built in
    // every case. A new text on this sheet belongs here too, or it keeps the old language.
    keepTexts([this, badge, hint, sessionScoped] {
        const char* scope
            = sessionScoped ? "workingMemory.scope.session" : "workingMemory.scope.global";
        const char* other
            = sessionScoped ? "workingMemory.scope.global" : "workingMemory.scope.session";
        setTitle(ModuleText::text("workingMemory.editTitle"));
        badge->setLabel(ModuleText::text(scope));
        if (hint)
            hint->setText(ModuleText::text("workingMemory.scopeToggleHint"));
        if (m_scope)
            m_scope->setText(ModuleText::text(other));
        m_delete->setText(ModuleText::text("workingMemory.delete"));
        m_cancel->setText(ModuleText::text("workingMemory.cancel"));
        m_save->setText(ModuleText::text("workingMemory.save"));
        m_editor->setPlaceholderText(ModuleText::text("workingMemory.editPlaceholder"));
        VorixAccessibleText::nameField(m_editor, ModuleText::text("workingMemory.section.content"));
    });
    // Text made of blanks alone counts as empty and disables the button. While a save is running
    // the button is left as it is, so typing cannot enable it for a second save.
    const auto updateSave = [this] {
        if (!isSaving())
            m_save->setEnabled(!PlainTextField::textOf(m_editor).trimmed().isEmpty());
    };
    connect(m_editor, &QPlainTextEdit::textChanged, this, updateSave);
    updateSave();
}

// The model compares the editor's text with the item and returns content only if there is
// something to save. Otherwise Save ends like Cancel, so the owner still hears of the press. With
// content but no onSave action, nothing is called.
void WorkingMemoryEditSheet::save()
{
    const auto content
        = WorkingMemoryCardModel::savedContent(m_item, PlainTextField::textOf(m_editor));
    if (content) {
        if (m_actions.onSave)
            m_actions.onSave(*content);
    } else if (m_actions.onCancel) {
        m_actions.onCancel();
    }
}
