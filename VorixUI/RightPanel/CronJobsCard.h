#pragma once

#include "Core/RightPanel/CronJobDisplay.h"
#include "Core/RightPanel/CronJobDraft.h"
#include "CronJobEditorSheet.h"
#include "Core/L10n/RelativeTimeFormatter.h"
#include "VorixUI/Controls/VorixCard.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class CronJobRow;
class PanelButton;
class VorixLazyColumn;

// The dashboard's card of scheduled jobs: one row per job with its schedule, next and last run
// and prompt, a menu to run, edit or delete it (deleting asks first), and "+ Add" to create one
// in the editor sheet. It keeps only which sheet is open; the list follows the snapshot, and a
// row whose job and shown times are unchanged is kept as it is (matched by job id). Only the rows
// in view are built.
class CronJobsCard : public VorixCard
{
    Q_OBJECT
public:
    // What failed, in the user's words; none when the backend took it.
    using Outcome = QCoro::Task<std::optional<QString>>;
    // A save gives its outcome: the editor stays open with what was typed until the backend
    // took it, and shows why it did not.
    struct Actions
    {
        std::function<Outcome(CronJobDraft)> create;
        std::function<Outcome(QString, CronJobDraft)> update;
        std::function<void(QString)> remove;
        std::function<void(QString)> run;
    };

    explicit CronJobsCard(QWidget* parent = nullptr);

    // `writing`: the writes on their way (RightPanelWrite keys); a job's run or deletion on its
    // way makes its menu item busy. `unknown`: the list never loaded, so no jobs is no claim that
    // the account has none, and the card shows no "No cron jobs yet".
    void setInputs(const QList<CronJobDisplay>& jobs, const Actions& actions,
        const RelativeTimeFormatter& time, const QSet<QString>& writing = {}, bool unknown = false);
    // Rebuilds the rows whose relative times moved with the clock.
    void refreshTimes();

    // What the row menus and "+ Add" do, for the menus and for tests.
    void openCreate();
    void openEdit(const CronJobDisplay& job);
    void askDelete(const CronJobDisplay& job);

    CronJobEditorSheet* openEditor() const { return m_editor; }
    VorixSheet* openDeleteConfirmation() const { return m_confirm; }
    PanelButton* addButton() const { return m_add; }
    VorixLazyColumn* rows() const { return m_column; }

private:
    void closeEditorOnceSaved(std::function<Outcome()> save);
    // What one row shows, to tell whether a new snapshot changes it.
    struct ShownRow
    {
        CronJobDisplay job;
        QStringList times;
        bool canRun = false;
        bool canEdit = false;
        bool canDelete = false;

        bool showsTheSame(const ShownRow& other) const;
    };

    void rebuild();
    // The list the sheets open on one job follow.
    static QString subjectList();
    ShownRow shownRowFor(const CronJobDisplay& job) const;
    CronJobRow* makeRow(const CronJobDisplay& job, QWidget* parent);
    // Brings `row` up to the job at `index`: false when only a new row can show it.
    bool updateRow(CronJobRow* row, qsizetype index);

    QList<CronJobDisplay> m_jobs;
    bool m_unknown = false;
    QSet<QString> m_writing;
    Actions m_actions;
    RelativeTimeFormatter m_time;
    PanelButton* m_add = nullptr;
    // What each built row shows.
    QHash<const QWidget*, ShownRow> m_shown;
    VorixLazyColumn* m_column = nullptr;
    QWidget* m_empty = nullptr;
    QPointer<CronJobEditorSheet> m_editor;
    QPointer<VorixSheet> m_confirm;
};
