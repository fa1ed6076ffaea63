#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QWidget>

#include <optional>

// A list row: an optional symbol tile, a title in monospaced text, an optional one-line subtitle
// and a trailing widget at the right end, at least 56 pixels high, with a hairline at its bottom
// edge so that stacked rows are separated. Texts are shown as given: callers localise first.
class VorixListRow : public QWidget
{
    Q_OBJECT
public:
    // `trailing` may be null; the row takes ownership of it. A subtitle that is empty is not
    // shown.
    VorixListRow(const QString& title, std::optional<QString> subtitle,
        std::optional<QString> leadingIcon, VorixTheme::ColorRole leadingTone, QWidget* trailing,
        QWidget* parent = nullptr);

    bool hasLeadingTile() const { return m_hasLeadingTile; }
    bool showsSubtitle() const { return m_showsSubtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hasLeadingTile = false;
    bool m_showsSubtitle = false;
};
