/*
 * Shows a job draft as a form and keeps its own copy in `m_state` in step with the user's edits.
 * Change handlers write to that copy, and those that affect the schedule or Save then call
 * refresh(), which puts the schedule back into the controls and recomputes the error line and the
 * look of Save. Because refresh() sets controls whose signals also write the draft, `m_refreshing`
 * marks its changes as not coming from the user. Saving reads the draft, never the controls, and
 * asks the clock again.
 */
#include "CronJobEditorSheet.h"

#include "Core/L10n/VorixL10n.h"
#include "Core/L10n/VorixLocaleFormat.h"
#include "RightPanelViewHelpers.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixLineField.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSegmentButton.h"
#include "VorixUI/Controls/VorixSegmentedSelector.h"
#include "VorixUI/Controls/PlainTextField.h"
#include "VorixUI/Theme/VorixFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <limits>

using ScheduleKind = CronJobDraft::ScheduleKind;
using Unit = CronJobEditorState::IntervalUnit;
using VorixL10n::Key;
using VorixTheme::ColorRole;
namespace H = RightPanelViewHelpers;

namespace {

// Stacks a title above its control and returns the box for the caller to place. The title starts
// empty because its text is supplied by the function given to keepTexts.
QWidget* field(Key label, QWidget* control, VorixSheet* sheet)
{
    auto* box = new QWidget(sheet);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = H::label(QString(), 12, QFont::DemiBold, ColorRole::text, box);
    layout->addWidget(title);
    layout->addWidget(control);
    // The title names the control for assistive technology; the schedule group names each of its
    // own controls.
    title->setBuddy(control);
    // The title is set first, since the accessible name is read back from it; both then show the
    // same translation.
    sheet->keepTexts([title, control, label] {
        title->setText(VorixL10n::text(label));
        control->setAccessibleName(title->text());
    });
    return box;
}

// Height for a number of text lines plus 14 pixels of room: with a line spacing of 16, two lines
// give 46 and five give 94. It measures the widget's current font, so the font must be set before
// the call.
int lineHeight(const QWidget* widget, int lines)
{
    return QFontMetrics(widget->font()).lineSpacing() * lines + 14;
}

} // namespace

// Fills the controls from `draft` before connecting their handlers, so these first values are not
// written back as edits. The closing refresh() sets the interval controls, the visible schedule
// page and the state of Save. An empty `clock` is replaced by the current UTC time, so `m_clock`
// can be called without a check.
CronJobEditorSheet::CronJobEditorSheet(const QString& title, const CronJobDraft& draft,
    std::function<void(CronJobDraft)> onSave, QWidget* parent, Clock clock)
    : VorixSheet(title, parent)
    , m_onSave(std::move(onSave))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    setObjectName(QStringLiteral("cronJobEditor"));
    setMinimumSize(480, 540);
    resize(520, 600);
    m_state.draft = draft;
    const QFont body = VorixFont::system(13);

    m_name = new VorixLineField(draft.name, this);
    m_name->setObjectName(QStringLiteral("cronName"));
    m_name->setFont(body);
    addRow(field(Key::dashboardCronJobsFieldName, m_name, this));

    m_prompt = new PlainTextField(draft.prompt, this);
    m_prompt->setObjectName(QStringLiteral("cronPrompt"));
    // Tab moves on to the next control instead of typing a tab character into the text.
    m_prompt->setTabChangesFocus(true);
    m_prompt->setFont(body);
    m_prompt->setMinimumHeight(100);
    addRow(field(Key::dashboardCronJobsFieldPrompt, m_prompt, this));

    m_description = new PlainTextField(draft.description, this);
    m_description->setObjectName(QStringLiteral("cronDescription"));
    m_description->setTabChangesFocus(true);
    m_description->setFont(body);
    // Starts at two lines and may grow to five, both measured in the font set just above.
    m_description->setMinimumHeight(lineHeight(m_description, 2));
    m_description->setMaximumHeight(lineHeight(m_description, 5));
    addRow(field(Key::dashboardCronJobsFieldDescription, m_description, this));

    auto* schedule = new QWidget(this);
    auto* scheduleLayout = new QVBoxLayout(schedule);
    scheduleLayout->setContentsMargins(0, 0, 0, 0);
    scheduleLayout->setSpacing(12);
    // Each segment carries its ScheduleKind as an integer, which the selection handler casts back
    // to the enum.
    m_kind = new VorixSegmentedSelector(
        {
            { int(ScheduleKind::cron), VorixL10n::text(Key::dashboardCronJobsScheduleTabCron) },
            { int(ScheduleKind::interval),
                VorixL10n::text(Key::dashboardCronJobsScheduleTabInterval) },
            { int(ScheduleKind::oneShot),
                VorixL10n::text(Key::dashboardCronJobsScheduleTabOneShot) },
        },
        int(draft.scheduleKind), VorixSegmentStyle::capsulePill, schedule);
    m_kind->setObjectName(QStringLiteral("cronKind"));
    scheduleLayout->addWidget(m_kind);
    // refresh() uses the ScheduleKind value as the page index, so pages must be added in the order
    // of the enum's values: cron, interval, single time. Adding a page elsewhere would show the
    // wrong controls for a kind.
    m_kindControls = new QStackedWidget(schedule);

    m_cronExpr = new VorixLineField(draft.cronExpr, m_kindControls);
    m_cronExpr->setObjectName(QStringLiteral("cronExpr"));
    m_cronExpr->setPlaceholderText(QStringLiteral("0 9 * * 1"));
    m_cronExpr->setFont(VorixFont::monospaced(13));
    m_cronExpr->setAccessibleName(VorixL10n::text(Key::dashboardCronJobsScheduleTabCron));
    m_kindControls->addWidget(m_cronExpr);

    auto* interval = new QWidget(m_kindControls);
    auto* intervalRow = new QHBoxLayout(interval);
    intervalRow->setContentsMargins(0, 0, 0, 0);
    intervalRow->setSpacing(10);
    auto* every = H::label(VorixL10n::text(Key::dashboardCronJobsIntervalEvery), 13, QFont::Normal,
        ColorRole::textMuted, interval);
    intervalRow->addWidget(every);
    // Its range and number are left to refresh(), because both depend on the unit derived from the
    // draft.
    m_intervalValue = new QSpinBox(interval);
    m_intervalValue->setObjectName(QStringLiteral("cronIntervalValue"));
    m_intervalValue->setFont(body);
    m_intervalValue->setMinimumWidth(72);
    intervalRow->addWidget(m_intervalValue);
    m_intervalUnit = new QComboBox(interval);
    m_intervalUnit->setObjectName(QStringLiteral("cronIntervalUnit"));
    m_intervalUnit->setFont(body);
    // Each entry stores its unit as item data, which is how the handler and refresh() identify it;
    // the translated text is only for show.
    m_intervalUnit->addItem(
        VorixL10n::text(Key::dashboardCronJobsIntervalUnitOptionMinutes), int(Unit::minute));
    m_intervalUnit->addItem(
        VorixL10n::text(Key::dashboardCronJobsIntervalUnitOptionHours), int(Unit::hour));
    m_intervalUnit->addItem(
        VorixL10n::text(Key::dashboardCronJobsIntervalUnitOptionDays), int(Unit::day));
    intervalRow->addWidget(m_intervalUnit);
    // Read as "Every, 5" and "Every, Minutes". The number takes the label's text as its name;
    // the unit list is the label's buddy, the only way Linux names a combo box.
    every->setBuddy(m_intervalUnit);
    m_intervalValue->setAccessibleName(every->text());
    intervalRow->addStretch(1);
    m_kindControls->addWidget(interval);

    m_runAt = new QDateTimeEdit(m_kindControls);
    m_runAt->setObjectName(QStringLiteral("cronRunAt"));
    m_runAt->setCalendarPopup(true);
    m_runAt->setAccessibleName(VorixL10n::text(Key::dashboardCronJobsScheduleTabOneShot));
    m_runAt->setLocale(VorixLocaleFormat::locale());
    // Needs the locale set on the line above, since the format is taken from the control's own
    // locale.
    m_runAt->setDisplayFormat(m_runAt->locale().dateTimeFormat(QLocale::ShortFormat));
    // The control works in local time while the draft is kept in UTC. Without a valid time in the
    // draft the control starts at the current time.
    m_runAt->setDateTime(
        draft.runAt.isValid() ? draft.runAt.toLocalTime() : m_clock().toLocalTime());
    m_kindControls->addWidget(m_runAt);
    scheduleLayout->addWidget(m_kindControls);
    // Save stays unavailable while the schedule is wrong; this line says why.
    m_scheduleError = H::label(QString(), 12, QFont::Normal, ColorRole::danger, schedule);
    m_scheduleError->setObjectName(QStringLiteral("cronScheduleError"));
    m_scheduleError->setWordWrap(true);
    m_scheduleError->hide();
    scheduleLayout->addWidget(m_scheduleError);
    addRow(field(Key::dashboardCronJobsFieldSchedule, schedule, this));

    m_enabled = new QCheckBox(VorixL10n::text(Key::dashboardCronJobsFieldEnabled), this);
    m_enabled->setObjectName(QStringLiteral("cronEnabled"));
    m_enabled->setFont(body);
    m_enabled->setChecked(draft.enabled);
    m_enabled->setContentsMargins(0, 4, 0, 0);
    addRow(m_enabled);
    bodyLayout()->addStretch(1);

    auto* cancel = addSecondaryButton(VorixL10n::text(Key::dashboardCronJobsCancel));
    cancel->setObjectName(QStringLiteral("cronCancel"));
    // Rejecting closes the sheet without calling `m_onSave`, so the edited copy is dropped.
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_save = addPrimaryButton(VorixL10n::text(Key::dashboardCronJobsSave));
    m_save->setObjectName(QStringLiteral("cronSave"));
    connect(m_save, &QAbstractButton::clicked, this, &CronJobEditorSheet::save);
    // Sets the texts again in the language in use. Segments and units are matched to their keys by
    // position, so both arrays must follow the order in which the entries were added; the bound of
    // 3 keeps the index inside them.
    keepTexts([this, every, cancel] {
        const Key kinds[] = { Key::dashboardCronJobsScheduleTabCron,
            Key::dashboardCronJobsScheduleTabInterval, Key::dashboardCronJobsScheduleTabOneShot };
        const QList<VorixSegmentButton*> segments = m_kind->segments();
        for (qsizetype i = 0; i < segments.size() && i < 3; ++i)
            segments[i]->setText(VorixL10n::text(kinds[i]));
        m_cronExpr->setAccessibleName(VorixL10n::text(Key::dashboardCronJobsScheduleTabCron));
        every->setText(VorixL10n::text(Key::dashboardCronJobsIntervalEvery));
        m_intervalValue->setAccessibleName(every->text());
        const Key units[] = { Key::dashboardCronJobsIntervalUnitOptionMinutes,
            Key::dashboardCronJobsIntervalUnitOptionHours,
            Key::dashboardCronJobsIntervalUnitOptionDays };
        for (int i = 0; i < m_intervalUnit->count() && i < 3; ++i)
            m_intervalUnit->setItemText(i, VorixL10n::text(units[i]));
        m_runAt->setAccessibleName(VorixL10n::text(Key::dashboardCronJobsScheduleTabOneShot));
        m_enabled->setText(VorixL10n::text(Key::dashboardCronJobsFieldEnabled));
        cancel->setText(VorixL10n::text(Key::dashboardCronJobsCancel));
        m_save->setText(VorixL10n::text(Key::dashboardCronJobsSave));
        // The message is translated text too, so it is built again from the draft; whether the
        // line is visible is left to refresh().
        if (const std::optional<QString> problem = m_state.scheduleProblem(m_clock()))
            m_scheduleError->setText(*problem);
    });

    // Every edit writes only its own field of the draft.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.draft.name = text;
        refresh();
    });
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refreshing)
            return;
        m_state.draft.prompt = PlainTextField::textOf(m_prompt);
        refresh();
    });
    // The description plays no part in whether the job can be saved, so no refresh() follows.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refreshing)
            return;
        m_state.draft.description = PlainTextField::textOf(m_description);
    });
    connect(m_kind, &VorixSegmentedSelector::optionSelected, this, [this](const QVariant& value) {
        m_state.draft.scheduleKind = ScheduleKind(value.toInt());
        refresh();
    });
    connect(m_cronExpr, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.draft.cronExpr = text;
        refresh();
    });
    // valueChanged also fires when refresh() sets the range or the number, and the guard keeps
    // that out of the draft. Without it, opening a job of 7200 seconds would set the range from 1,
    // move the box from 0 to 1 and store 3600 before the real number 2 was shown.
    connect(m_intervalValue, &QSpinBox::valueChanged, this, [this](int value) {
        if (m_refreshing)
            return;
        m_state.setIntervalValue(value);
        refresh();
    });
    // activated fires for the user's choice and not for setCurrentIndex(), so refresh() can select
    // a unit without coming back here.
    connect(m_intervalUnit, &QComboBox::activated, this, [this](int index) {
        m_state.setIntervalUnit(Unit(m_intervalUnit->itemData(index).toInt()));
        refresh();
    });
    // The guard matters because raising the minimum in refresh() can move the shown time, which
    // must not count as the user's choice.
    connect(m_runAt, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (m_refreshing)
            return;
        m_state.draft.runAt = value.toUTC();
        refresh();
    });
    // Saving is allowed whether or not the job is enabled, so nothing else needs refreshing.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) { m_state.draft.enabled = on; });
    refresh();
}

// Depends on the clock as well as the draft: for a single run the answer can turn false without an
// edit, once its time has come.
bool CronJobEditorSheet::canSave() const { return m_state.canSave(m_clock()); }

// Copies the schedule from the draft to the controls, then judges the draft. The unit is derived
// from the stored seconds each time, so 60 entered as minutes comes back as 1 hour.
void CronJobEditorSheet::refresh()
{
    m_refreshing = true;
    m_kind->setSelection(int(m_state.draft.scheduleKind));
    m_kindControls->setCurrentIndex(int(m_state.draft.scheduleKind));
    const Unit unit = m_state.intervalUnit();
    // The range must come before the number, because a spin box clamps its value to the range in
    // force.
    m_intervalValue->setRange(1, int(CronJobEditorState::unitMaxValue(unit)));
    // A handed-in interval above the stepper's range still shows its own number.
    const qint64 value = m_state.intervalValue();
    // For 30 days the unit's limit is 7, so the maximum is raised to 30; otherwise the box would
    // show 7. The next refresh() starts from the unit's limit again, so after stepping down to 5
    // the maximum is back at 7. Numbers beyond the range of int are shown as its largest value.
    if (value > m_intervalValue->maximum())
        m_intervalValue->setMaximum(int(std::min<qint64>(value, std::numeric_limits<int>::max())));
    m_intervalValue->setValue(int(std::min<qint64>(value, std::numeric_limits<int>::max())));
    // Finds the entry by its stored unit, so the selection does not depend on the order of the
    // list.
    m_intervalUnit->setCurrentIndex(m_intervalUnit->findData(int(unit)));
    // Taken from the clock at each refresh, so the earliest time offered moves forward while the
    // sheet is open.
    m_runAt->setMinimumDateTime(m_clock().toLocalTime());
    m_refreshing = false;
    const std::optional<QString> problem = m_state.scheduleProblem(m_clock());
    // With no problem the text is cleared as well as hidden, leaving no old message behind.
    m_scheduleError->setText(problem.value_or(QString()));
    m_scheduleError->setVisible(problem.has_value());
    // Sets only how the button looks; save() makes the deciding check itself.
    m_save->setDisabledLook(!canSave());
}

void CronJobEditorSheet::save()
{
    // Checked again at the click because time has passed since the last refresh(): a single run
    // set for 10:00 is not handed on at 10:01.
    if (!canSave())
        return;
    // With a callback the sheet stays open here and leaves closing to the callback's owner;
    // without one it accepts and closes at once.
    if (m_onSave)
        m_onSave(m_state.draft);
    else
        accept();
}
