#pragma once

#include <QString>
#include <QStringList>

class QLabel;

namespace VorixTest {

// A label as its text reads: rich text as its plain words.
QString labelText(const QLabel* label);

// Every text the visible windows show or give assistive technology: labels, tooltips, window
// titles, accessible names and descriptions.
QStringList textsOnScreen();

} // namespace VorixTest
