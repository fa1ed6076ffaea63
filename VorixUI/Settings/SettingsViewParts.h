#pragma once

#include "VorixUI/Theme/VorixTheme.h"

#include <QString>

#include <optional>

class QFont;
class QFrame;
class QWidget;
class VorixLabel;

// Small pieces the settings sections share.
namespace SettingsViewParts {

// A plain-text label.
VorixLabel* label(
    const QString& text, const QFont& font, VorixTheme::ColorRole role, QWidget* parent);
// A one-pixel line in `borderSubtle`.
QFrame* divider(QWidget* parent, VorixTheme::ColorRole role = VorixTheme::ColorRole::borderSubtle);
// The red, selectable error line under a section's rows; hidden until an error is shown. It
// takes the section's whole width, so that it wraps and grows with its text and is read whole
// in every language; a shorter text stands where `alignment` puts it.
VorixLabel* errorLine(QWidget* parent, Qt::Alignment alignment = Qt::AlignLeading);
// Shows a present, non-empty error and hides the line otherwise.
void showError(VorixLabel* line, const std::optional<QString>& error);

} // namespace SettingsViewParts
