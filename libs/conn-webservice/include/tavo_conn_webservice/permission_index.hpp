#pragma once
// The webservice index ("/api/") lists, per resource, the methods a key may
// use. Real shops write it carelessly (a shop name with a bare "&", HTML
// entities XML does not define), so it is read by a lenient tokenizer of our
// own rather than by a validating XML parser: only the elements two levels
// down (the resources inside <prestashop><api>) and their attributes count.

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_base/app_error.hpp"

namespace tavo_conn_webservice {

// Resource name → granted methods ("get", "put", …) in attribute order.
using PermissionMap = std::map<std::string, std::vector<std::string>>;

// Writes every "&" that does not begin an entity as "&amp;". An "&" begins
// an entity when the first ";" after it follows 1 to 8 characters, all "#",
// ASCII digits or ASCII letters ("&nbsp;", "&#233;" stay).
std::string repair_ampersands(std::string_view text);

// The permission map of an index text, or Server "index Webservice
// illisible : {}" on a syntax error. Text without any element gives an
// empty map.
std::expected<PermissionMap, tavo_core::AppError> parse_permissions(std::string_view text);

// Adds one resource element, given the raw text between "<" and ">" (name
// and attributes, a final "/" allowed): its methods are the attributes whose
// raw value is exactly "true". A later element of the same name replaces an
// earlier one; an element without such an attribute gets an empty list.
void insert(PermissionMap& map, std::string_view element);

}  // namespace tavo_conn_webservice
