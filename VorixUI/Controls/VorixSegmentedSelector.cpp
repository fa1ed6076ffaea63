/*
 * Builds one button per option and turns its clicks into optionSelected with that option's value.
 * m_options and m_segments are filled in the same order and matched by index, so they must keep
 * equal length and order. A click only emits; the highlight moves when the owner calls
 * setSelection.
 */
#include "VorixSegmentedSelector.h"

#include "VorixSegmentButton.h"

#include "VorixUI/Theme/VorixTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

VorixSegmentedSelector::VorixSegmentedSelector(const QList<Option>& options,
    const QVariant& selection, VorixSegmentStyle style, QWidget* parent)
    : QWidget(parent)
    , m_options(options)
    , m_selection(selection)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    const bool capsule = style == VorixSegmentStyle::capsulePill;
    const int inset = capsule ? 4 : 0;
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(capsule ? 8 : 0);
    for (const Option& option : options) {
        auto* segment
            = new VorixSegmentButton(option.label, option.value == selection, style, this);
        // A copy for the lambda, which outlives the loop's reference to the option.
        const QVariant value = option.value;
        connect(segment, &QAbstractButton::clicked, this,
            [this, value] { emit optionSelected(value); });
        row->addWidget(segment);
        m_segments.append(segment);
    }
}

void VorixSegmentedSelector::setSelection(const QVariant& selection)
{
    m_selection = selection;
    // Every segment is set, which also clears the old choice. A value that matches no option
    // leaves none highlighted, and options with equal values light up together.
    for (int i = 0; i < m_segments.size(); ++i)
        m_segments[i]->setSelected(m_options[i].value == selection);
}

void VorixSegmentedSelector::setLabels(const QStringList& labels)
{
    // Stops at the shorter list: with three segments and two labels the third keeps its text, and
    // surplus labels are ignored. Values and selection stay as they were.
    for (qsizetype i = 0; i < m_segments.size() && i < labels.size(); ++i) {
        m_options[i].label = labels[i];
        if (m_segments[i]->text() != labels[i])
            m_segments[i]->setText(labels[i]);
    }
}

void VorixSegmentedSelector::paintEvent(QPaintEvent*)
{
    if (m_style != VorixSegmentStyle::capsulePill)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // Half the height makes the ends semicircles: segments of 28 with an inset of 4 above and
    // below give 36, so a radius of 18.
    const qreal radius = height() / 2.0;
    capsule.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(capsule, VorixTheme::color(VorixTheme::ColorRole::surfaceMuted));
}
