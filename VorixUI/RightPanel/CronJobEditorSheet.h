#pragma once

#include "CronJobEditorState.h"
#include "VorixUI/Controls/VorixSheet.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class VorixLabel;
class VorixPrimaryButton;
class VorixSegmentedSelector;

// The form in which the user writes a new scheduled job or changes one: name, prompt, optional
// description, schedule (cron expression, interval or a single time) and whether it is enabled.
// It edits its own copy of the draft; Save hands that copy to `onSave`, whose owner closes the
// sheet once the save went through (or shows why it did not); Cancel only closes it. Fields the
// user leaves alone are saved exactly as they came in.
class CronJobEditorSheet : public VorixSheet
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    CronJobEditorSheet(const QString& title, const CronJobDraft& draft,
        std::function<void(CronJobDraft)> onSave, QWidget* parent = nullptr, Clock clock = {});

    const CronJobDraft& draft() const { return m_state.draft; }
    bool canSave() const;

private:
    void refresh();
    void save();

    CronJobEditorState m_state;
    std::function<void(CronJobDraft)> m_onSave;
    Clock m_clock;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QPlainTextEdit* m_description = nullptr;
    VorixSegmentedSelector* m_kind = nullptr;
    QStackedWidget* m_kindControls = nullptr;
    QLineEdit* m_cronExpr = nullptr;
    QSpinBox* m_intervalValue = nullptr;
    QComboBox* m_intervalUnit = nullptr;
    QDateTimeEdit* m_runAt = nullptr;
    VorixLabel* m_scheduleError = nullptr;
    QCheckBox* m_enabled = nullptr;
    VorixPrimaryButton* m_save = nullptr;
    bool m_refreshing = false;
};
