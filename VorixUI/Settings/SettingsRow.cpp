/*
 * Lays out one settings line: a label column of fixed width, and beside it a column with the
 * values above a caption. The values have a layout of their own inside that column, so a widget
 * added at any later time still lands above the caption. Texts go straight to the labels, and
 * label() reads the shown text back, which sections use as the accessible name of their controls.
 */
#include "VorixUI/Settings/SettingsRow.h"

#include "VorixUI/Controls/VorixLabel.h"
#include "VorixUI/Theme/VorixFont.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

using VorixTheme::ColorRole;

SettingsRow::SettingsRow(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    m_label = new VorixLabel(QString(), VorixFont::system(12), ColorRole::textMuted, this);
    m_label->setObjectName(QStringLiteral("settingsRowLabel"));
    m_label->setFixedWidth(96);
    m_label->setWordWrap(true);
    // The top margin lowers the label's first line towards the text of a taller control beside it.
    m_label->setContentsMargins(0, 8, 0, 0);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    layout->addWidget(m_label, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_values = new QVBoxLayout;
    m_values->setContentsMargins(0, 0, 0, 0);
    m_values->setSpacing(4);
    column->addLayout(m_values);
    m_caption = new VorixLabel(QString(), VorixFont::system(11), ColorRole::textSubtle, this);
    m_caption->setObjectName(QStringLiteral("settingsRowCaption"));
    m_caption->setWordWrap(true);
    // Hidden until setCaption() gets a text, so an empty caption takes no height or spacing.
    m_caption->hide();
    column->addWidget(m_caption);
    // The stretch gives this column all the width that the label leaves.
    layout->addLayout(column, 1);
}

void SettingsRow::setLabel(const QString& label) { m_label->setText(label); }

QString SettingsRow::label() const { return m_label->text(); }

void SettingsRow::setCaption(const QString& caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

void SettingsRow::addValue(QWidget* value, Qt::Alignment alignment)
{
    m_values->addWidget(value, 0, alignment);
    // The row's label names a list beside it: Linux reads a combo box's name from its buddy.
    if (auto* combo = qobject_cast<QComboBox*>(value))
        m_label->setBuddy(combo);
}
