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
// The red, selectable error line under a section's rows; hidden until an error is shown.
VorixLabel* errorLine(QWidget* parent);
// Shows a present, non-empty error and hides the line otherwise.
void showError(VorixLabel* line, const std::optional<QString>& error);

} // namespace SettingsViewParts
