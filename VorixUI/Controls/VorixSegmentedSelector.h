#pragma once

#include "VorixSegmentStyle.h"

#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class VorixSegmentButton;

// A row of text segments, one per option; the segments equal to the current selection are
// highlighted. Pressing a segment emits optionSelected with its value, every time, also for the
// segment already selected. The selector does not change the selection itself: the owner calls
// setSelection (typically in reaction to optionSelected).
class VorixSegmentedSelector : public QWidget
{
    Q_OBJECT
public:
    struct Option
    {
        QVariant value;
        QString label; // shown as given: callers localise first
        bool operator==(const Option&) const = default;
    };

    VorixSegmentedSelector(const QList<Option>& options, const QVariant& selection,
        VorixSegmentStyle style, QWidget* parent = nullptr);

    void setSelection(const QVariant& selection);
    // Shows new texts on the segments, one per option in order (new counts, another language):
    // the segments stay, and so does the keyboard on one of them.
    void setLabels(const QStringList& labels);
    QVariant selection() const { return m_selection; }
    QList<Option> options() const { return m_options; }
    VorixSegmentStyle segmentStyle() const { return m_style; }
    QList<VorixSegmentButton*> segments() const { return m_segments; }

signals:
    void optionSelected(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Option> m_options;
    QVariant m_selection;
    VorixSegmentStyle m_style;
    QList<VorixSegmentButton*> m_segments;
};
