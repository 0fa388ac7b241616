#include "tavo_app_lib/bulk.hpp"

namespace tavo_app_lib::bulk {

std::expected<std::map<std::uint64_t, std::string>, AppError> line_labels(
    const catalog::Session&, const std::string&, const std::vector<tavo_store::journal::LineRow>&) {
  // Filled from the catalog cache once the session holds one.
  return std::map<std::uint64_t, std::string>{};
}

}  // namespace tavo_app_lib::bulk
