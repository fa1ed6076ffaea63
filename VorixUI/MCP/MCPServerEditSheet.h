#pragma once

#include "Core/MCP/MCPServerForm.h"

#include "VorixUI/Controls/VorixSheet.h"

#include <optional>

class QComboBox;
class QLineEdit;
class PlainTextField;
class QWidget;
class VorixLabel;
class VorixPrimaryButton;
class VorixSecondaryButton;
class VorixSegmentedSelector;
class VorixSwitch;

// The sheet that adds an MCP server or edits one. It checks what the user typed and hands a
// configuration to its owner through saveRequested; it never talks to the backend. The owner
// closes it when the save went through, or shows the failure with setError and leaves it open,
// so nothing typed is lost.
class MCPServerEditSheet : public VorixSheet
{
    Q_OBJECT
public:
    explicit MCPServerEditSheet(
        std::optional<MCPServerConfig> editing = std::nullopt, QWidget* parent = nullptr);

    const MCPServerForm& form() const { return m_form; }
    bool isEditing() const { return m_form.isEditing(); }
    // Runs the checks; hands on the configuration or shows the first problem.
    void save();

    // The text shown for a refused save.
    static QString problemText(const MCPServerForm::Problem& problem);

Q_SIGNALS:
    void saveRequested(const MCPServerConfig& config);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void updateTexts();
    // Shows the fields of the chosen transport; the hidden editors keep their text.
    void updateTransport();

    MCPServerForm m_form;
    QLineEdit* m_serverID = nullptr;
    QLineEdit* m_displayName = nullptr;
    VorixSegmentedSelector* m_transport = nullptr;
    QLineEdit* m_commandOrURL = nullptr;
    PlainTextField* m_args = nullptr;
    PlainTextField* m_env = nullptr;
    PlainTextField* m_headers = nullptr;
    QWidget* m_stdioEditors = nullptr;
    QWidget* m_httpEditors = nullptr;
    QComboBox* m_safety = nullptr;
    VorixSwitch* m_enabled = nullptr;
    VorixLabel* m_enabledLabel = nullptr;
    PlainTextField* m_notes = nullptr;
    QWidget* m_transportHolder = nullptr;
    VorixSecondaryButton* m_cancel = nullptr;
    VorixPrimaryButton* m_save = nullptr;

    VorixLabel* m_serverIDLabel = nullptr;
    VorixLabel* m_serverIDHelp = nullptr;
    VorixLabel* m_displayNameLabel = nullptr;
    VorixLabel* m_transportLabel = nullptr;
    VorixLabel* m_transportHelp = nullptr;
    VorixLabel* m_commandLabel = nullptr;
    VorixLabel* m_commandHelp = nullptr;
    VorixLabel* m_argsTitle = nullptr;
    VorixLabel* m_envTitle = nullptr;
    VorixLabel* m_envHelp = nullptr;
    VorixLabel* m_headersTitle = nullptr;
    VorixLabel* m_headersHelp = nullptr;
    VorixLabel* m_safetyLabel = nullptr;
    VorixLabel* m_notesTitle = nullptr;
    VorixLabel* m_vaultToken = nullptr;
};
