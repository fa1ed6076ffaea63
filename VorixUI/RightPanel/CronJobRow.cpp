/*
 * Builds one row for a scheduled job and lets its owner refresh parts of it without a rebuild. The
 * constructor lays out a title line, a schedule line, a line of run texts and, if there is one,
 * the prompt. Afterwards setBusy switches menu items and setTimeTexts rewords the run line. Both
 * find their targets by the object names given in the constructor, so those names must stay in
 * step with the lookups. timeTexts is static, so an owner can work out the wording without a row
 * and compare it with what a row shows.
 */
#include "CronJobRow.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixMenuPopup.h"

#include "Core/L10n/VorixL10n.h"
#include "DashboardRules.h"
#include "Core/L10n/RelativeTimeFormatter.h"
#include "RightPanelViewHelpers.h"
#include "RoundedFrame.h"
#include "VorixUI/Controls/VorixBadge.h"
#include "VorixUI/Controls/VorixIconButton.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixSymbolView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

void CronJobRow::setBusy(bool running, bool deleting)
{
    // Items are matched by object name, not position, because a missing closure leaves its item
    // out and moves the others up. A name that is not there is simply not met, and "edit" is never
    // switched.
    for (QAction* action : m_menu->actions()) {
        if (action->objectName() == QLatin1String("run"))
            action->setEnabled(!running);
        else if (action->objectName() == QLatin1String("delete"))
            action->setEnabled(!deleting);
    }
}

CronJobRow::CronJobRow(const CronJobDisplay& job, std::function<void()> onRun,
    std::function<void()> onEdit, std::function<void()> onDelete, const RelativeTimeFormatter& time,
    QWidget* parent)
    : QWidget(parent)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("cronRow:") + job.jobId);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // An empty std::function converts to false. Calling one would throw, so the item exists only
    // when there is something to call.
    if (onRun) {
        QAction* run = m_menu->addAction(
            VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::dashboardCronJobsRun)));
        run->setObjectName(QStringLiteral("run"));
        // The closure is copied into the connection, and the row as context ends the connection
        // when the row is destroyed.
        connect(run, &QAction::triggered, this, [onRun] { onRun(); });
    }
    if (onEdit) {
        QAction* edit = m_menu->addAction(
            VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::dashboardCronJobsEdit)));
        edit->setObjectName(QStringLiteral("edit"));
        connect(edit, &QAction::triggered, this, [onEdit] { onEdit(); });
    }
    if (onDelete) {
        QAction* remove = m_menu->addAction(
            VorixAccessibleText::mnemonicSafe(VorixL10n::text(Key::dashboardCronJobsDelete)));
        remove->setObjectName(QStringLiteral("delete"));
        connect(remove, &QAction::triggered, this, [onDelete] { onDelete(); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* name = H::label(job.name, 13, QFont::DemiBold, ColorRole::text, this);
    // With stretch 1 the name takes the spare width, so a long one is cut at its end before it can
    // push the badge or menu button out.
    name->setElideMode(Qt::ElideRight);
    name->setObjectName(QStringLiteral("cronName"));
    title->addWidget(name, 1);
    if (!job.enabled) {
        auto* badge = new VorixBadge(
            VorixL10n::text(Key::dashboardCronJobsDisabled), VorixBadge::Tone::neutral, this);
        badge->setObjectName(QStringLiteral("cronDisabled"));
        title->addWidget(badge);
    }
    auto* more = new VorixIconButton(
        QStringLiteral("ellipsis"), VorixL10n::text(Key::dashboardActions), this);
    more->setObjectName(QStringLiteral("cronMenu"));
    // Every row has one: the job's name tells them apart.
    more->setAccessibleName(
        VorixL10n::text(Key::dashboardCronJobsActionsFor, { { u"name", job.name } }));
    m_menuButton = more;
    more->setFixedSize(28, 18);
    connect(more, &QAbstractButton::clicked, this,
        [this, more] { VorixMenuPopup::popupBelow(m_menu, more); });
    title->addWidget(more);
    layout->addLayout(title);

    auto* schedule = new QHBoxLayout;
    schedule->setSpacing(6);
    auto* symbol = new VorixSymbolView(
        DashboardRules::scheduleSymbol(job.schedule), 10, ColorRole::textSubtle, this);
    symbol->setWeight(VorixSymbols::Weight::semibold);
    symbol->setObjectName(QStringLiteral("cronScheduleSymbol"));
    schedule->addWidget(symbol);
    auto* scheduleLabel = H::label(
        DashboardRules::scheduleLabel(job.schedule), 11, QFont::Normal, ColorRole::textMuted, this);
    scheduleLabel->setElideMode(Qt::ElideMiddle);
    scheduleLabel->setObjectName(QStringLiteral("cronSchedule"));
    schedule->addWidget(scheduleLabel, 1);
    layout->addLayout(schedule);

    auto* runs = new QHBoxLayout;
    runs->setSpacing(8);
    // Each text gets its own label, all styled alike and under one object name: setTimeTexts
    // relies on this to refill them by position.
    const QStringList runTexts = timeTexts(job, time);
    for (const QString& text : runTexts) {
        auto* label = H::label(text, 10, QFont::Normal, ColorRole::textSubtle, this);
        label->setObjectName(QStringLiteral("cronRunInfo"));
        runs->addWidget(label);
    }
    runs->addStretch(1);
    layout->addLayout(runs);

    if (!job.prompt.isEmpty()) {
        auto* prompt = H::label(job.prompt, 11, QFont::Normal, ColorRole::textSubtle, this);
        prompt->setObjectName(QStringLiteral("cronPrompt"));
        prompt->setMaximumLineCount(2);
        layout->addWidget(prompt);
    }
}

bool CronJobRow::setTimeTexts(const QStringList& texts)
{
    // Children come back in the order they were added, which is the order of timeTexts, so label i
    // belongs to text i.
    const QList<VorixLabel*> labels
        = findChildren<VorixLabel*>(QStringLiteral("cronRunInfo"), Qt::FindDirectChildrenOnly);
    // Checked before anything is written: with three labels and two texts the row stays untouched
    // and the caller has to replace it.
    if (labels.size() != texts.size())
        return false;
    for (qsizetype i = 0; i < texts.size(); ++i)
        labels[i]->setText(texts[i]);
    return true;
}

QStringList CronJobRow::timeTexts(const CronJobDisplay& job, const RelativeTimeFormatter& time)
{
    QStringList texts;
    // The comparison is strict. At 12:00, a next run at 12:05 gets a relative label whatever the
    // job's kind; one at 12:00 or 11:59 falls through to the "due" branch, which wants an enabled
    // cron or interval job.
    if (job.nextRunAt && *job.nextRunAt > time.now()) {
        const QString when = time.shortRelativeLabel(*job.nextRunAt);
        texts.append(VorixL10n::text(Key::dashboardCronJobsNextRun, { { u"when", when } }));
    } else if (job.nextRunAt && job.enabled
        && (job.schedule.kind == CronJobDisplay::Schedule::Kind::cron
            || job.schedule.kind == CronJobDisplay::Schedule::Kind::interval)) {
        // The backend's next run has passed without a newer one: the run is due, never "ago".
        // A job that is off, or one that runs once, has no next run to show.
        texts.append(VorixL10n::text(Key::dashboardCronJobsNextRunDue));
    }
    if (job.lastRunAt) {
        const QString when = time.shortRelativeLabel(*job.lastRunAt);
        texts.append(VorixL10n::text(Key::dashboardCronJobsLastRun, { { u"when", when } }));
    }
    const QString count = QString::number(job.runCount);
    // The count is added even at zero, so the list holds one to three texts and is never empty.
    texts.append(VorixL10n::text(Key::dashboardCronJobsRuns, { { u"count", count } }));
    return texts;
}

void CronJobRow::paintEvent(QPaintEvent*)
{
    // The border colour is looked up at each paint and not kept, so a repaint picks up the current
    // theme.
    QPainter painter(this);
    RoundedFrame::paint(
        painter, QRectF(rect()), 8, std::nullopt, VorixTheme::color(ColorRole::borderSubtle));
}

void CronJobRow::contextMenuEvent(QContextMenuEvent* event)
{
    // The base handler is not called, since it would ignore the event and pass it on to the parent
    // widget. The last argument is true when the menu was asked for from the keyboard.
    VorixMenuPopup::popup(
        m_menu, event->globalPos(), this, event->reason() == QContextMenuEvent::Keyboard);
}
