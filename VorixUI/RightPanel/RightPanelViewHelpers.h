#pragma once

#include "Core/L10n/VorixL10nKey.h"
#include "VorixUI/Theme/VorixTheme.h"

#include <QFont>

#include <functional>

class AppRoute;
class QBoxLayout;
class QLayout;
class QVBoxLayout;
class QWidget;
class VorixLabel;
class VorixSecondaryButton;

// Small builders the right panel's views share.
namespace RightPanelViewHelpers {

// A module route's name, as its placeholder shows it; empty for settings.
QString moduleTitle(const AppRoute& route);

// A borderless vertical scroller on the panel colour, added to a sheet's `body` with all its
// stretch; returns the column of the page inside it (20 px margins, 16 px spacing).
QVBoxLayout* sheetScrollPage(QBoxLayout* body, const QString& scrollName);

// The one-line loading indicator: a small spinner and the key's text, 12 px, `textMuted`.
QWidget* loadingRow(VorixL10n::Key key, QWidget* parent = nullptr);

// A sheet's text button (Cancel, Close): calls `action` once per press.
VorixSecondaryButton* sheetTextButton(
    VorixL10n::Key key, std::function<void()> action, QWidget* parent = nullptr);

// A wrapping or one-line label in the interface font. Plain text always.
VorixLabel* label(const QString& text, int pixelSize, QFont::Weight weight,
    VorixTheme::ColorRole role, QWidget* parent = nullptr);

// A small upper-case heading with letter spacing (group titles, chip labels).
VorixLabel* caption(
    const QString& text, int pixelSize, VorixTheme::ColorRole role, QWidget* parent = nullptr);

// Removes every item of `layout` and deletes the widgets it holds (later, from the event loop),
// nested layouts included.
void clearLayout(QLayout* layout);

} // namespace RightPanelViewHelpers
