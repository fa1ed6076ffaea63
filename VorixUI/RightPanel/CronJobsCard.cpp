#include "CronJobsCard.h"

#include "Core/L10n/VorixL10n.h"
#include "CronJobEditorSheet.h"
#include "CronJobEditorState.h"
#include "CronJobRow.h"
#include "PanelButton.h"
#include "RightPanelViewHelpers.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSymbolView.h"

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
    m_add = findChild<PanelButton*>();
    m_add->setObjectName(QStringLiteral("cronAdd"));
    connect(m_add, &QAbstractButton::clicked, this, &CronJobsCard::openCreate);
    contentLayout()->setSpacing(8);
    rebuild();
}

void CronJobsCard::setInputs(
    const QList<CronJobDisplay>& jobs, const Actions& actions, const RelativeTimeFormatter& time)
{
    m_jobs = jobs;
    m_actions = actions;
    m_time = time;
    rebuild();
}

void CronJobsCard::refreshTimes() { rebuild(); }

void CronJobsCard::rebuild()
{
    m_add->setEnabled(bool(m_actions.create));
    H::clearLayout(contentLayout());
    if (m_jobs.isEmpty()) {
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
        contentLayout()->addWidget(empty);
        return;
    }
    for (const CronJobDisplay& job : m_jobs) {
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
        contentLayout()->addWidget(new CronJobRow(job, run, edit, remove, m_time, this));
    }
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
                self->m_actions.create(saved);
        },
        this, [time = m_time] { return time.now(); });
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
                self->m_actions.update(jobId, saved);
        },
        this, [time = m_time] { return time.now(); });
    m_editor = sheet;
    sheet->open();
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
    auto* confirm = sheet->addPrimaryButton(VorixL10n::text(Key::dashboardCronJobsDelete));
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
