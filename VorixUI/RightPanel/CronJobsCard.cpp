/*
 * Keeps a card of job rows in step with the latest inputs and opens the sheets that create, edit
 * or delete a job. setInputs stores the inputs and calls rebuild, which gives the job ids to a
 * lazy column; the column's callbacks then reach makeRow and updateRow with an index into m_jobs.
 * m_shown records what each built row displays, so updateRow can keep a row, reword it or ask for
 * a new one. The editor and the delete question exclude each other, as each opener checks both
 * pointers. Actions are read from m_actions again when a menu item or sheet fires, so replaced
 * closures take effect.
 */
#include "CronJobsCard.h"

#include "Core/RightPanel/RightPanelSnapshot.h"
#include "Core/L10n/VorixL10n.h"
#include "CronJobEditorSheet.h"
#include "CronJobEditorState.h"
#include "CronJobRow.h"
#include "PanelButton.h"
#include "RightPanelViewHelpers.h"
#include "VorixUI/Controls/VorixKeyboardPlace.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLazyColumn.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixTabOrder.h"

#include "Support/AsyncKit.h"

#include <QSet>
#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

PanelButton::Style addStyle()
{
    PanelButton::Style style;
    style.fontSize = 12;
    style.foreground = ColorRole::accent;
    style.fill = ColorRole::accentMuted;
    style.fillOpacity = 0.6;
    style.horizontalPadding = 8;
    style.verticalPadding = 4;
    return style;
}

} // namespace

CronJobsCard::CronJobsCard(QWidget* parent)
    : VorixCard(VorixL10n::text(Key::dashboardCronJobsTitle),
        VorixL10n::text(Key::dashboardCronJobsSubtitle),
        new PanelButton(VorixL10n::text(Key::dashboardCronJobsAdd), addStyle()),
        ColorRole::bgElevated, parent)
{
    setObjectName(QStringLiteral("cronJobsCard"));
    // A job that leaves under the keyboard leaves it on the card.
    VorixKeyboardPlace::mark(this, VorixL10n::text(Key::dashboardCronJobsTitle));
    // The button is created in the base class initialiser, before this class's members exist, so
    // it can only be fetched afterwards. It is looked up by type alone, which is clear only while
    // the card holds a single PanelButton.
    m_add = findChild<PanelButton*>();
    m_add->setObjectName(QStringLiteral("cronAdd"));
    connect(m_add, &QAbstractButton::clicked, this, &CronJobsCard::openCreate);
    contentLayout()->setSpacing(8);
    VorixLazyColumn::Rows rows;
    // What the row shows is recorded at once, as updateRow compares against it later. The busy
    // state is set separately because makeRow does not pass it on.
    rows.build = [this](qsizetype index, QWidget* parent) -> QWidget* {
        CronJobRow* row = makeRow(m_jobs[index], parent);
        m_shown.insert(row, shownRowFor(m_jobs[index]));
        const QString jobId = m_jobs[index].jobId;
        row->setBusy(m_writing.contains(RightPanelWrite::runCronJob(jobId)),
            m_writing.contains(RightPanelWrite::deleteCronJob(jobId)));
        return row;
    };
    // The cast holds because the build callback above returns nothing but CronJobRow.
    rows.update = [this](QWidget* row, qsizetype index) {
        return updateRow(static_cast<CronJobRow*>(row), index);
    };
    m_column = new VorixLazyColumn(std::move(rows), this);
    m_column->setObjectName(QStringLiteral("cronRows"));
    m_column->setSpacing(8);
    m_column->hide();
    contentLayout()->addWidget(m_column);
    // With no jobs, no actions and m_unknown still false, a new card shows the empty message and a
    // disabled add button until setInputs is called.
    rebuild();
}

void CronJobsCard::setInputs(const QList<CronJobDisplay>& jobs, const Actions& actions,
    const RelativeTimeFormatter& time, const QSet<QString>& writing, bool unknown)
{
    // All members are set before rebuild, since the column's callbacks read the jobs, writes,
    // actions and time from them.
    m_jobs = jobs;
    m_unknown = unknown;
    m_writing = writing;
    m_actions = actions;
    m_time = time;
    rebuild();
    // A job missing from a list that was read is deleted: a form or question open on it says so
    // and keeps what was typed.
    if (!unknown) {
        // Skipped for a list that never loaded, because the job of an open sheet would be missing
        // from it and look deleted.
        QSet<QString> present;
        for (const CronJobDisplay& job : std::as_const(m_jobs))
            present.insert(job.jobId);
        VorixSheet::followSubjects(this, subjectList(), present);
    }
}

// The jobs are the same here, so a row differs only in its times, and updateRow rewords those in
// place where it can.
void CronJobsCard::refreshTimes() { rebuild(); }

QString CronJobsCard::subjectList() { return QStringLiteral("cronJobs"); }

// Times are kept as finished wording, not as instants, so a row counts as changed only when its
// text does. The actions are reduced to present or absent, as std::function objects cannot be
// compared with each other.
CronJobsCard::ShownRow CronJobsCard::shownRowFor(const CronJobDisplay& job) const
{
    ShownRow shown;
    shown.job = job;
    shown.times = CronJobRow::timeTexts(job, m_time);
    shown.canRun = bool(m_actions.run);
    shown.canEdit = bool(m_actions.update);
    shown.canDelete = bool(m_actions.remove);
    return shown;
}

// Busy state is left out on purpose: a write that starts or ends must not cost the user the row,
// and updateRow applies it separately.
bool CronJobsCard::ShownRow::showsTheSame(const ShownRow& other) const
{
    return job == other.job && times == other.times && canRun == other.canRun
        && canEdit == other.canEdit && canDelete == other.canDelete;
}

void CronJobsCard::rebuild()
{
    m_add->setEnabled(bool(m_actions.create));
    QVBoxLayout* content = contentLayout();
    // With no jobs and an unknown list, neither the empty message nor the column is visible.
    const bool showsEmpty = m_jobs.isEmpty() && !m_unknown;
    if (!showsEmpty && m_empty) {
        // deleteLater acts only once control is back in the event loop, so the widget is hidden
        // first. Clearing the pointer lets a later empty list build the message again.
        content->removeWidget(m_empty);
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
    }
    if (showsEmpty && !m_empty) {
        auto* empty = new QWidget(this);
        empty->setObjectName(QStringLiteral("cronEmpty"));
        auto* row = new QHBoxLayout(empty);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* symbol = new VorixSymbolView(
            QStringLiteral("calendar.badge.clock"), 18, ColorRole::textMuted, empty);
        symbol->setFrameSize(QSize(24, 24));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* text = H::label(VorixL10n::text(Key::dashboardCronJobsEmpty), 12, QFont::Normal,
            ColorRole::textMuted, empty);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        content->addWidget(empty);
        m_empty = empty;
    }
    // A row whose job and shown times have not changed stays as it is, with the keyboard focus
    // on its menu button, so a refresh every few seconds moves nothing under the user; a row
    // built anew takes the keyboard over from the one it replaces.
    QStringList ids;
    ids.reserve(m_jobs.size());
    for (const CronJobDisplay& job : std::as_const(m_jobs))
        ids.append(job.jobId);
    // The ids must be in the order of m_jobs, because the column's callbacks use their index to
    // read from it.
    m_column->setItems(ids);
    m_column->setVisible(!m_jobs.isEmpty());
    // What rows let go of showed is forgotten.
    const QList<QWidget*> built = m_column->builtRows();
    // The loop steps either by std::next or by the iterator erase returns, so it needs no
    // increment of its own. Keys are only compared and never dereferenced, so a row already
    // destroyed does no harm here.
    for (auto it = m_shown.begin(); it != m_shown.end();)
        it = built.contains(it.key()) ? std::next(it) : m_shown.erase(it);
}

bool CronJobsCard::updateRow(CronJobRow* row, qsizetype index)
{
    const ShownRow wanted = shownRowFor(m_jobs[index]);
    ShownRow& shown = m_shown[row];
    // Only the clock moved on: the row rewords its times in place.
    ShownRow retimed = shown;
    retimed.times = wanted.times;
    // Texts are reworded only if everything else matches, so a row about to be replaced is not
    // touched. Example: a job that runs once and has not run yet shows two texts, next run and
    // count; when its time passes only the count is left, setTimeTexts returns false and a new row
    // is needed.
    if (!shown.showsTheSame(wanted)
        && !(retimed.showsTheSame(wanted) && row->setTimeTexts(wanted.times)))
        return false;
    shown = wanted;
    // Done even when the content is unchanged, because m_writing can change while the job does
    // not.
    row->setBusy(m_writing.contains(RightPanelWrite::runCronJob(wanted.job.jobId)),
        m_writing.contains(RightPanelWrite::deleteCronJob(wanted.job.jobId)));
    return true;
}

CronJobRow* CronJobsCard::makeRow(const CronJobDisplay& job, QWidget* parent)
{
    const QString jobId = job.jobId;
    std::function<void()> run;
    // The action is tested twice: now, to decide whether the menu has the item, and again on the
    // click, as setInputs may have replaced the actions since.
    if (m_actions.run)
        run = [this, jobId] {
            if (m_actions.run)
                m_actions.run(jobId);
        };
    std::function<void()> edit;
    // The copy of the job stays equal to the one on display, because updateRow refuses a row whose
    // job changed and a new row captures the new job.
    if (m_actions.update)
        edit = [this, job] { openEdit(job); };
    std::function<void()> remove;
    if (m_actions.remove)
        remove = [this, job] { askDelete(job); };
    return new CronJobRow(job, run, edit, remove, m_time, parent);
}

void CronJobsCard::openCreate()
{
    if (!m_actions.create || m_editor || m_confirm)
        return;
    const CronJobDraft draft = CronJobEditorState::newJobDraft(m_time.now());
    // The save closure holds the card through a QPointer and does nothing if the card is gone. It
    // copies the action itself into the inner closure, so a save under way does not depend on
    // m_actions staying the same.
    auto* sheet = new CronJobEditorSheet(
        VorixL10n::text(Key::dashboardCronJobsFormCreateTitle), draft,
        [self = QPointer<CronJobsCard>(this)](CronJobDraft saved) {
            if (self && self->m_actions.create)
                self->closeEditorOnceSaved(
                    [create = self->m_actions.create, saved] { return create(saved); });
        },
        this, [time = m_time] { return time.now(); });
    sheet->keepTexts(
        [sheet] { sheet->setTitle(VorixL10n::text(Key::dashboardCronJobsFormCreateTitle)); });
    // From here until the sheet is destroyed, which clears the QPointer, the openers refuse a
    // second sheet.
    m_editor = sheet;
    sheet->open();
}

void CronJobsCard::openEdit(const CronJobDisplay& job)
{
    if (!m_actions.update || m_editor || m_confirm)
        return;
    // The job as it was when Edit was chosen; later snapshots do not reach the open form.
    const QString jobId = job.jobId;
    auto* sheet = new CronJobEditorSheet(
        VorixL10n::text(Key::dashboardCronJobsFormEditTitle),
        CronJobDraft::fromJob(job, m_time.now()),
        [self = QPointer<CronJobsCard>(this), jobId](CronJobDraft saved) {
            if (self && self->m_actions.update)
                self->closeEditorOnceSaved([update = self->m_actions.update, jobId, saved] {
                    return update(jobId, saved);
                });
        },
        this, [time = m_time] { return time.now(); });
    sheet->keepTexts(
        [sheet] { sheet->setTitle(VorixL10n::text(Key::dashboardCronJobsFormEditTitle)); });
    // Ties the form to its job, so that followSubjects in setInputs can tell it when the job is
    // gone. The create form has no such tie, as its job has no id yet.
    sheet->setSubject(subjectList(), jobId);
    m_editor = sheet;
    sheet->open();
}

void CronJobsCard::closeEditorOnceSaved(std::function<Outcome()> save)
{
    // The form stays open with what was typed until the backend took it; a failure is shown in
    // it, and the form can be saved again.
    const QPointer<CronJobEditorSheet> sheet = m_editor;
    VorixSheet::closeOnceSaved(
        this, sheet.data(), std::move(save), [sheet] { sheet->accept(); },
        QStringLiteral("save cron job"));
}

void CronJobsCard::askDelete(const CronJobDisplay& job)
{
    if (m_editor || m_confirm)
        return;
    const QString jobId = job.jobId;
    auto* sheet = new VorixSheet(VorixL10n::text(Key::dashboardCronJobsDeleteConfirmTitle), this);
    sheet->setObjectName(QStringLiteral("cronDeleteConfirm"));
    sheet->setSubject(subjectList(), jobId);
    auto* message = H::label(VorixL10n::text(Key::dashboardCronJobsDeleteConfirmMessage), 13,
        QFont::Normal, ColorRole::textMuted, sheet);
    message->setWordWrap(true);
    sheet->addRow(message);
    auto* cancel = sheet->addSecondaryButton(VorixL10n::text(Key::dashboardCronJobsCancel));
    cancel->setObjectName(QStringLiteral("cronDeleteCancel"));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    auto* confirm = sheet->addDestructiveButton(VorixL10n::text(Key::dashboardCronJobsDelete));
    confirm->setObjectName(QStringLiteral("cronDeleteConfirmButton"));
    connect(confirm, &QAbstractButton::clicked, sheet,
        [self = QPointer<CronJobsCard>(this), sheet, jobId] {
            // If the job vanished while the question was open, the press sends no deletion and the
            // sheet stays open.
            if (sheet->isSubjectGone())
                return;
            // Unlike a save, a deletion returns no outcome to wait for, so the sheet closes right
            // after the request is made.
            if (self && self->m_actions.remove)
                self->m_actions.remove(jobId);
            sheet->accept();
        });
    m_confirm = sheet;
    sheet->open();
}
