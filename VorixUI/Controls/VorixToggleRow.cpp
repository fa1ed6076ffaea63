#include "VorixToggleRow.h"

#include "VorixAccessibleElement.h"
#include "VorixAccessibleEventRelay.h"
#include "VorixLabel.h"
#include "VorixSwitch.h"

#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

using VorixTheme::ColorRole;

namespace {

// The row as assistive technology sees it: one check box named by the row's label, described by
// its description text, checked while the switch is on, with the switch's toggle as its action.
// The switch and the text are not reported as children, so a reader stops on the row once; the
// switch keeps the keyboard focus and announces the same name and description. Asked while the
// row is built (before its switch is there) or destroyed (its switch may be gone already), it
// reads as a plain check box.
class ToggleRowElement : public VorixAccessibleElement::Leaf
{
public:
    explicit ToggleRowElement(VorixToggleRow* row)
        : Leaf(row, QAccessible::CheckBox)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Description)
            return toggle() ? toggle()->accessibleDescription() : QString();
        return Leaf::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.focusable = true;
        if (const VorixSwitch* on = toggle()) {
            state.checked = on->isChecked();
            state.focused = on->hasFocus();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        return { QAccessibleActionInterface::toggleAction(),
            QAccessibleActionInterface::pressAction() };
    }

    void doAction(const QString& action) override
    {
        if (toggle()
            && (action == QAccessibleActionInterface::toggleAction()
                || action == QAccessibleActionInterface::pressAction()))
            toggle()->click();
    }

private:
    // The row's switch while the row is one and has it.
    VorixSwitch* toggle() const
    {
        const auto* row = qobject_cast<VorixToggleRow*>(object());
        return row ? row->toggle() : nullptr;
    }
};

QAccessibleInterface* toggleRowElement(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<VorixToggleRow*>(object))
        return new ToggleRowElement(row);
    return nullptr;
}

void announceChecked(VorixToggleRow* row)
{
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(row, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

VorixToggleRow::VorixToggleRow(
    const QString& label, std::optional<QString> description, bool isOn, QWidget* parent)
    : QWidget(parent)
{
    VorixAccessibleEventRelay::installFactoryOnce(toggleRowElement);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_switch = new VorixSwitch(this);
    m_switch->setChecked(isOn);
    m_switch->setAccessibleName(label);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    m_showsDescription = description && !description->isEmpty();
    if (m_showsDescription) {
        auto* text
            = new VorixLabel(*description, VorixFont::system(12), ColorRole::textMuted, this);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        m_switch->setAccessibleDescription(*description);
    } else {
        row->addStretch(1);
    }
    setAccessibleName(label);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        announceChecked(this);
        emit toggled(on);
    });
}

bool VorixToggleRow::isOn() const { return m_switch->isChecked(); }

void VorixToggleRow::setOn(bool on)
{
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
    m_switch->update();
    announceChecked(this);
}
