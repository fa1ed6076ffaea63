#pragma once

#include "VorixUI/Controls/VorixSheet.h"

class QAbstractButton;
class PlainTextField;
class VorixLabel;
class VorixPrimaryButton;
class VorixSecondaryButton;
class VorixSegmentedSelector;

// The sheet in which the user pastes an `mcpServers` document and chooses what happens to servers
// that already exist. It parses and sends nothing: it hands the text exactly as typed and the
// strategy to its owner through importRequested. The owner sends it with closeOnceSaved, so the
// sheet is busy while the import is on its way, closes after an import that went through, and
// otherwise stays open with the text and the reason.
class MCPServersJSONSheet : public VorixSheet
{
    Q_OBJECT
public:
    explicit MCPServersJSONSheet(QWidget* parent = nullptr);

    // The example offered as placeholder and starting point.
    static QString exampleDocument();

    QString rawJSON() const;
    void setRawJSON(const QString& text);
    QString conflictStrategy() const { return m_conflictStrategy; }
    void setConflictStrategy(const QString& strategy);
    bool canImport() const;

    // Hands the text and strategy on when the text is not blank and no import is on its way.
    void submit();

Q_SIGNALS:
    void importRequested(const QString& rawJSON, const QString& conflictStrategy);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();
    void updateEnabled();
    void rebuildStrategySelector();

    QString m_conflictStrategy = QStringLiteral("skip");
    VorixLabel* m_explanation = nullptr;
    PlainTextField* m_editor = nullptr;
    QAbstractButton* m_useExample = nullptr;
    VorixLabel* m_conflictLabel = nullptr;
    QWidget* m_strategyHolder = nullptr;
    VorixSegmentedSelector* m_strategy = nullptr;
    VorixSecondaryButton* m_cancel = nullptr;
    VorixPrimaryButton* m_import = nullptr;
};
