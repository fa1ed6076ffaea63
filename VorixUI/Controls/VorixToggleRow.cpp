#include "VorixToggleRow.h"

#include "VorixLabel.h"
#include "VorixSwitch.h"

#include "VorixUI/Theme/VorixFont.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

using VorixTheme::ColorRole;

VorixToggleRow::VorixToggleRow(
    const QString& label, std::optional<QString> description, bool isOn, QWidget* parent)
    : QWidget(parent)
{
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
    } else {
        row->addStretch(1);
    }
    setAccessibleName(label);
    connect(m_switch, &QAbstractButton::toggled, this, &VorixToggleRow::toggled);
}

bool VorixToggleRow::isOn() const { return m_switch->isChecked(); }

void VorixToggleRow::setOn(bool on)
{
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(on);
    m_switch->update();
}
