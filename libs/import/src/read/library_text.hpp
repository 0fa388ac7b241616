#pragma once
// The failures of the ZIP and XML libraries in French, their own English
// words kept in parentheses for whoever must look further.

#include <string>

namespace tavo_import::xlsx {

// libzip's error code and text: "ce n'est pas une archive ZIP (Not a zip archive)".
std::string zip_failure(int code, const char* text);
// Expat's error code and text: "balises mal imbriquées (mismatched tag)".
std::string xml_failure(int code, const char* text);

}  // namespace tavo_import::xlsx
