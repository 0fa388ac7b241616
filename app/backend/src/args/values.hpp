#pragma once
// Argument values that are not records, with the kinds that read them.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavo_app_lib::args {

// `ranges` of catalog_selection: [start, end) row positions, each a
// two-element array of unsigned integers.
using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
// `images` of combos_images_preview: product id (as decimal text) to image ids.
using ImagesByProduct = std::map<std::uint64_t, std::vector<std::uint64_t>>;
// `texts` of category_texts_preview: language id (text, not converted) to
// field name to new text.
using TextsByLanguage = std::map<std::string, std::map<std::string, std::string>>;

}  // namespace tavo_app_lib::args
