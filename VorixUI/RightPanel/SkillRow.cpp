/*
 * Shows a skill as a clickable header with a details panel that is discarded and built anew
 * whenever the skill or the expanded state changes. setSkill() and setExpanded() lead to
 * rebuildDetails(), while setBusy() only adjusts the controls that exist. Presses leave through
 * the `Actions` callbacks: the row changes neither its expanded state nor the skill's flag by
 * itself but waits for its owner to call back with the new value. The pointers to the details and
 * their controls are null while the row is collapsed, and a control's pointer also when its action
 * is absent, so test them before use.
 */
#include "VorixUI/RightPanel/SkillRow.h"

#include "Support/IsolatedText.h"
#include "VorixUI/Controls/EmojiLineText.h"
#include "VorixUI/Controls/VorixAccessibleElement.h"
#include "VorixUI/Controls/VorixAccessibleText.h"
#include "VorixUI/Controls/VorixFocusRing.h"
#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Controls/VorixPrimaryButton.h"
#include "VorixUI/Controls/VorixSecondaryButton.h"
#include "VorixUI/Controls/VorixSheet.h"
#include "VorixUI/Controls/VorixSwitch.h"
#include "VorixUI/RightPanel/ModuleChipButton.h"
#include "VorixUI/RightPanel/ModuleText.h"
#include "VorixUI/RightPanel/RoundedFrame.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixSymbols.h"

#include <cmath>
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <array>

using VorixTheme::ColorRole;

namespace {

constexpr qreal skillRowCornerRadius = 8;

// The row's header: bolt, monospaced name, chevron; 44 high, the whole width takes clicks.
class SkillRowHeader : public QAbstractButton
{
public:
    SkillRowHeader(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // The name is the backend's: an `&` in it is a character, never a shortcut.
        VorixAccessibleElement::keepLiteralText(this);
        setFixedHeight(44);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Hides QWidget::show() for anyone holding a SkillRowHeader. `m_header` is a plain
    // QAbstractButton pointer, which is why rebuildDetails() casts it to get here. The name is
    // kept as the button's text, from which sizeHint() and paintEvent() read it.
    void show(const QString& name, bool enabled, bool expanded)
    {
        setText(name);
        m_enabled = enabled;
        m_expanded = expanded;
        VorixAccessibleText::setName(this, name);
        VorixAccessibleElement::setExpanded(this, expanded);
        // setText() knows nothing of the two flags, so a change in them alone would not repaint
        // the header.
        update();
    }

    QSize sizeHint() const override
    {
        // 24 is the 12 left free at both ends, and 2 * 10 the gaps beside the name, as in
        // paintEvent(). The name is measured with the font and display form it is drawn with, then
        // rounded up so that a fraction of a pixel doesn't elide it: 70.3 becomes 71, and the
        // width 24 + 20 + 16 + 71 + 12 = 143.
        return { 24 + 2 * 10 + 16
                + int(std::ceil(EmojiLineText::horizontalAdvance(
                    VorixFont::monospaced(13), Vorix::IsolatedText::forDisplay(text()))))
                + 12,
            44 };
    }
    // Far below the usual hint, so a long name is elided in a narrow panel and doesn't force the
    // row wider.
    QSize minimumSizeHint() const override { return { 80, 44 }; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = rect();
        const int boltBox = VorixSymbols::boxSize(11);
        const QRectF bolt(12, (height() - boltBox) / 2.0, boltBox, boltBox);
        VorixSymbols::paint(&painter, bolt, m_enabled ? "bolt.fill" : "bolt.slash.fill", boltBox,
            VorixTheme::color(m_enabled ? ColorRole::amber : ColorRole::textSubtle));
        const int chevronBox = VorixSymbols::boxSize(10);
        const QRectF chevron(
            width() - 12 - chevronBox, (height() - chevronBox) / 2.0, chevronBox, chevronBox);
        VorixSymbols::paint(&painter, chevron, m_expanded ? "chevron.up" : "chevron.down",
            chevronBox, VorixTheme::color(ColorRole::textMuted));
        const QFont font = VorixFont::monospaced(13);
        painter.setFont(font);
        painter.setPen(VorixTheme::color(ColorRole::text));
        // The name gets what lies between the symbols, less 10 on each side. At a width of 300
        // with boxes of 14, the bolt ends at 26 and the chevron starts at 274, so the name runs
        // from 36 for 274 - 10 - 26 - 10 = 228.
        const QRectF nameBox(
            bolt.right() + 10, 0, chevron.left() - 10 - bolt.right() - 10, height());
        EmojiLineText::draw(painter, nameBox, Qt::AlignLeft | Qt::AlignVCenter,
            EmojiLineText::elidedRight(
                font, Vorix::IsolatedText::forDisplay(text()), int(nameBox.width())));
        // Painted last so that the ring lies on top of the symbols and the name.
        if (VorixFocusRing::showsFor(this))
            VorixFocusRing::paint(painter, bounds, skillRowCornerRadius);
    }

private:
    bool m_enabled = true;
    bool m_expanded = false;
};

// The details' ground, `bg`, below the header.
class DetailsPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), VorixTheme::color(ColorRole::bg));
    }
};

VorixLabel* wrapped(
    const QString& text, int size, QFont::Weight weight, ColorRole role, QWidget* parent)
{
    auto* label = new VorixLabel(text, VorixFont::system(size, weight), role, parent);
    label->setWordWrap(true);
    return label;
}

ModuleChipButton* smallBorderedButton(const QString& text, ColorRole role, QWidget* parent)
{
    ModuleChipButton::Look look;
    look.foreground = role;
    look.fill = ColorRole::surface;
    // The border follows the text role: a danger button is framed in danger too, any other role
    // gets the neutral border.
    look.border = role == ColorRole::danger ? ColorRole::danger : ColorRole::borderStrong;
    look.font = VorixFont::system(12, QFont::Medium);
    look.height = 24;
    look.horizontalPadding = 10;
    look.radius = 6;
    return new ModuleChipButton(text, look, parent);
}

} // namespace

SkillRow::SkillRow(const SkillDisplay& skill, bool expanded, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_skill(skill)
    , m_expanded(expanded)
    , m_actions(std::move(actions))
{
    // Maximum keeps the row from growing past its hint, so spare height in the list doesn't
    // stretch it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    m_column = new QVBoxLayout(this);
    // Leaves one pixel free all round; the header and the details would otherwise cover the border
    // that paintEvent() draws.
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(0);
    auto* header = new SkillRowHeader(this);
    m_header = header;
    connect(m_header, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onTapHeader)
            m_actions.onTapHeader();
    });
    m_column->addWidget(m_header);
    rebuildDetails();
}

// An equal skill changes nothing, so handing in the same data again neither rebuilds the controls
// nor disturbs the focus.
void SkillRow::setSkill(const SkillDisplay& skill)
{
    if (skill == m_skill)
        return;
    m_skill = skill;
    rebuildDetails();
}

// The flags are stored as well as applied, because the controls may not exist now or may be
// replaced while the request runs; rebuildDetails() applies them to the new ones.
void SkillRow::setBusy(bool toggling, bool deleting)
{
    m_toggling = toggling;
    m_deleting = deleting;
    if (m_switch)
        m_switch->setEnabled(!m_toggling);
    if (m_delete)
        m_delete->setEnabled(!m_deleting);
}

void SkillRow::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    rebuildDetails();
}

// Refreshes the header in either state and replaces the details. The order matters: note the
// focus, clear the pointers, build the new panel, move the focus, and only then drop the old
// panel.
void SkillRow::rebuildDetails()
{
    m_header->setObjectName(QStringLiteral("skill-row-toggle-") + m_skill.name);
    static_cast<SkillRowHeader*>(m_header)->show(m_skill.name, m_skill.enabled, m_expanded);
    // A control of the old details that has the keyboard (the switch just pressed, as the
    // skill's new state comes in) hands it to the same control of the new ones before the old
    // go, so the next key presses what it was meant for and not the control after it.
    QWidget* const focused = QApplication::focusWidget();
    // The number is an index into `controls` below, so both must keep the same order. A null
    // `focused` is ruled out first, as it would compare equal to the null pointer of an absent
    // control.
    const int focusedControl = !m_details || !focused ? -1
        : focused == m_switch                         ? 0
        : focused == m_edit                           ? 1
        : focused == m_delete                         ? 2
                                                      : -1;
    // Later: the switch or a button of these details may be what called us.
    const auto dropOld = qScopeGuard([old = QPointer<QWidget>(m_details)] {
        // Runs on each return, the collapsed one included, and so after the focus has moved:
        // hiding a panel that still has the focus would pass it to another widget. hide() takes
        // the panel out of the layout at once, while deleteLater() waits for the event loop.
        if (old) {
            old->hide();
            old->deleteLater();
        }
    });
    // Cleared before the early return, so a collapsed row reports no controls and setBusy()
    // doesn't reach into the panel about to go.
    m_details = nullptr;
    m_switch = nullptr;
    m_switchLabel = nullptr;
    m_edit = nullptr;
    m_delete = nullptr;
    if (!m_expanded)
        return;
    m_details = new DetailsPanel(this);
    m_details->setObjectName(QStringLiteral("skillDetails"));
    auto* column = new QVBoxLayout(m_details);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    if (!m_skill.description.isEmpty())
        column->addWidget(
            wrapped(m_skill.description, 12, QFont::Normal, ColorRole::textMuted, m_details));
    if (!m_skill.instructions.isEmpty()) {
        column->addWidget(wrapped(ModuleText::text("toolkit.instructions"), 12, QFont::DemiBold,
            ColorRole::text, m_details));
        column->addWidget(
            wrapped(m_skill.instructions, 12, QFont::Normal, ColorRole::textMuted, m_details));
    }
    if (!m_skill.requiredTools.isEmpty())
        column->addWidget(
            wrapped(ModuleText::text("common.requiredTools",
                        { { u"tools", m_skill.requiredTools.join(QStringLiteral(", ")) } }),
                11, QFont::Normal, ColorRole::textSubtle, m_details));
    // Without any of the three actions the line is left out altogether, so no empty strip is added
    // below the texts.
    if (m_actions.onToggle || m_actions.onEdit || m_actions.onDelete) {
        auto* actions = new QHBoxLayout;
        actions->setContentsMargins(0, 2, 0, 0);
        actions->setSpacing(8);
        if (m_actions.onToggle) {
            m_switch = new VorixSwitch(m_details);
            m_switch->setChecked(m_skill.enabled);
            // A toggle may already be on its way when the panel is rebuilt, so the stored flag is
            // applied again.
            m_switch->setEnabled(!m_toggling);
            const QString label = ModuleText::text(
                m_skill.enabled ? "skill.field.enabledToggle" : "common.disabled");
            m_switch->setAccessibleName(label);
            m_switchLabel
                = new VorixLabel(label, VorixFont::system(11), ColorRole::textMuted, m_details);
            connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
                // The switch shows the skill's flag, never its own: back to it, then report.
                QSignalBlocker blocker(m_switch);
                // The press has already flipped the switch. With the flag on, it goes to off, is
                // set back to on here, and `on` arrives as false in onToggle.
                m_switch->setChecked(m_skill.enabled);
                // The owner may call setSkill() from inside this, which replaces `m_switch`.
                // `blocker` still refers to the old switch when the lambda ends, and deleteLater()
                // is what keeps that one alive until then.
                m_actions.onToggle(on);
            });
            actions->addWidget(m_switch);
            actions->addWidget(m_switchLabel);
        }
        actions->addStretch(1);
        if (m_actions.onEdit) {
            m_edit
                = smallBorderedButton(ModuleText::text("common.edit"), ColorRole::text, m_details);
            connect(m_edit, &QAbstractButton::clicked, this, [this] { m_actions.onEdit(); });
            actions->addWidget(m_edit);
        }
        if (m_actions.onDelete) {
            m_delete = smallBorderedButton(
                ModuleText::text("common.delete"), ColorRole::danger, m_details);
            m_delete->setEnabled(!m_deleting);
            connect(m_delete, &QAbstractButton::clicked, this, &SkillRow::askToDelete);
            actions->addWidget(m_delete);
        }
        column->addLayout(actions);
    }
    m_column->addWidget(m_details);
    const std::array<QWidget*, 3> controls { m_switch, m_edit, m_delete };
    // The control may be absent now, in a panel rebuilt without it; the focus is then left to Qt
    // when the old panel is hidden.
    if (focusedControl >= 0 && controls[focusedControl]) {
        // A child newly added to a visible parent isn't shown yet, and a hidden widget can't take
        // the keyboard at once. The old panel goes as this method returns, so the new one has to
        // be visible before that.
        if (isVisible())
            m_details->show();
        controls[focusedControl]->setFocus(Qt::OtherFocusReason);
    }
}

VorixSheet* SkillRow::deleteConfirmation() const { return m_confirmation; }

void SkillRow::askToDelete()
{
    // Anyone may call this method, also when there is no Delete button, so the action is tested
    // here too.
    if (!m_actions.onDelete)
        return;
    const QString name = m_skill.name;
    auto* sheet
        = new VorixSheet(ModuleText::text("skill.delete.title", { { u"name", name } }), this);
    sheet->setObjectName(QStringLiteral("skillDeleteConfirmation"));
    // The sheet deletes itself once closed; `m_confirmation` is a QPointer and turns null with it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->addRow(wrapped(
        ModuleText::text("skill.delete.message"), 13, QFont::Normal, ColorRole::textMuted, sheet));
    auto* cancel = sheet->addSecondaryButton(ModuleText::text("common.cancel"));
    cancel->setObjectName(QStringLiteral("skillDeleteCancel"));
    connect(cancel, &QAbstractButton::clicked, sheet, &QDialog::reject);
    auto* confirm = sheet->addDestructiveButton(ModuleText::text("common.delete"));
    confirm->setObjectName(QStringLiteral("skillDeleteConfirm"));
    // A copy, so that the lambda needs neither the row nor its `m_actions`, which may both be gone
    // while the callback is still running.
    const auto onDelete = m_actions.onDelete;
    connect(confirm, &QAbstractButton::clicked, sheet, [sheet, onDelete] {
        // Closed first: the deletion may take this row, and the sheet with it, away.
        sheet->accept();
        onDelete();
    });
    m_confirmation = sheet;
    // open() returns at once and doesn't wait for the answer, which comes through the two
    // connections above.
    sheet->open();
}

void SkillRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Moving in by half a pixel centres a one-pixel line on the outermost pixels, inside the
    // margin that `m_column` keeps free.
    RoundedFrame::paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
        skillRowCornerRadius, VorixTheme::color(ColorRole::surface),
        VorixTheme::color(ColorRole::borderSubtle));
}
