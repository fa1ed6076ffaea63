#pragma once

namespace LocalToolCatalogueData {

// UTF-8 JSON: a list of {name, category, safety_level, description, responses}.
const char* json();

} // namespace LocalToolCatalogueData
