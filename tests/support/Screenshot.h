#pragma once

#include <QString>

class QWidget;

namespace VorixTest {

// Renders `widget` and saves it as build/screenshots/<name>.png for a person to look at.
// Returns the file's path (empty when it could not be written).
QString saveScreenshot(QWidget *widget, const QString &name);

// A fresh, empty temporary folder for one test (removed at exit of the process).
QString temporaryFolder();

} // namespace VorixTest
