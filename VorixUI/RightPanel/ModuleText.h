#pragma once

#include "Core/L10n/VorixL10n.h"

#include <QString>

// Texts of the right panel modules by their dotted key. The modules pick keys from tables (status
// words, tool words), so they name them as text; an unknown key shows itself, which the views'
// tests catch.
namespace ModuleText {

QString text(const QString& rawKey, std::initializer_list<VorixL10n::Placeholder> values = {});

} // namespace ModuleText
