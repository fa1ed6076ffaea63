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
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSymbolView.h"
#include "VorixUI/Controls/VorixTabOrder.h"

#include "Support/AsyncKit.h"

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
    m_add = findChild<PanelButton*>();
    m_add->setObjectName(QStringLiteral("cronAdd"));
    connect(m_add, &QAbstractButton::clicked, this, &CronJobsCard::openCreate);
    contentLayout()->setSpacing(8);
    rebuild();
}

void CronJobsCard::setInputs(const QList<CronJobDisplay>& jobs, const Actions& actions,
    const RelativeTimeFormatter& time, const QSet<QString>& writing, bool unknown)
{
    m_jobs = jobs;
    m_unknown = unknown;
    m_writing = writing;
    m_actions = actions;
    m_time = time;
    rebuild();
}

void CronJobsCard::refreshTimes() { rebuild(); }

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

bool CronJobsCard::ShownRow::showsTheSame(const ShownRow& other) const
{
    return job == other.job && times == other.times && canRun == other.canRun
        && canEdit == other.canEdit && canDelete == other.canDelete;
}

void CronJobsCard::rebuild()
{
    m_add->setEnabled(bool(m_actions.create));
    QVBoxLayout* content = contentLayout();
    if (m_jobs.isEmpty()) {
        if (bool(m_empty) != m_unknown && m_rows.isEmpty())
            return;
        m_rows.clear();
        H::clearLayout(content);
        m_empty = nullptr;
        if (m_unknown)
            return;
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
        return;
    }
    if (m_empty) {
        H::clearLayout(content);
        m_empty = nullptr;
    }
    // A row whose job and shown times have not changed stays as it is, with the keyboard focus
    // on its menu button, so a refresh every few seconds moves nothing under the user.
    // Only the clock moved on: the row rewords its times in place.
    QList<ShownRow> previous = std::exchange(m_rows, {});
    for (const CronJobDisplay& job : m_jobs) {
        ShownRow wanted = shownRowFor(job);
        for (ShownRow& shown : previous) {
            if (!shown.row || shown.job.jobId != job.jobId)
                continue;
            ShownRow retimed = shown;
            retimed.times = wanted.times;
            if (shown.showsTheSame(wanted)
                || (retimed.showsTheSame(wanted) && shown.row->setTimeTexts(wanted.times))) {
                wanted.row = std::exchange(shown.row, nullptr);
                break;
            }
        }
        if (!wanted.row)
            wanted.row = makeRow(job);
        m_rows.append(wanted);
    }
    for (const ShownRow& shown : std::as_const(m_rows))
        shown.row->setBusy(m_writing.contains(RightPanelWrite::runCronJob(shown.job.jobId)),
            m_writing.contains(RightPanelWrite::deleteCronJob(shown.job.jobId)));
    QString focusedJob;
    for (const ShownRow& shown : std::as_const(previous)) {
        if (shown.row && shown.row->isAncestorOf(QApplication::focusWidget()))
            focusedJob = shown.job.jobId;
    }
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (content->indexOf(m_rows[i].row) != i) {
            content->removeWidget(m_rows[i].row);
            content->insertWidget(int(i), m_rows[i].row);
        }
        // A changed row that had the focus hands it straight to the row that replaces it,
        // before the old one goes, so the focus never passes through another row.
        if (!focusedJob.isEmpty() && m_rows[i].job.jobId == focusedJob
            && !m_rows[i].row->isAncestorOf(QApplication::focusWidget())) {
            if (isVisible())
                m_rows[i].row->show();
            if (m_rows[i].row->isVisible())
                m_rows[i].row->menuButton()->setFocus(Qt::OtherFocusReason);
            else
                VorixTabOrder::focusWhenShown(m_rows[i].row->menuButton());
        }
    }
    for (const ShownRow& shown : std::as_const(previous)) {
        if (shown.row) {
            content->removeWidget(shown.row);
            shown.row->hide();
            shown.row->deleteLater();
        }
    }
}

CronJobRow* CronJobsCard::makeRow(const CronJobDisplay& job)
{
    const QString jobId = job.jobId;
    std::function<void()> run;
    if (m_actions.run)
        run = [this, jobId] {
            if (m_actions.run)
                m_actions.run(jobId);
        };
    std::function<void()> edit;
    if (m_actions.update)
        edit = [this, job] { openEdit(job); };
    std::function<void()> remove;
    if (m_actions.remove)
        remove = [this, job] { askDelete(job); };
    return new CronJobRow(job, run, edit, remove, m_time, this);
}

void CronJobsCard::openCreate()
{
    if (!m_actions.create || m_editor || m_confirm)
        return;
    const CronJobDraft draft = CronJobEditorState::newJobDraft(m_time.now());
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
            if (self && self->m_actions.remove)
                self->m_actions.remove(jobId);
            sheet->accept();
        });
    m_confirm = sheet;
    sheet->open();
}
