#pragma once
// Internal: the companion module's resources, shared by the webservice and
// the Admin API entries. The two entries differ only in their query names
// (after_id / afterId), their wrapping ("data") and their error statuses.

#include <optional>
#include <string>

#include "context.hpp"
#include "records.hpp"

namespace tavo_fakeshop {

enum class Dialect { Webservice, AdminApi };

struct ModuleAnswer {
  int status = 200;
  json body;
};

// `resource` is the webservice name ("tavo_products", "tavo_order_lines").
ModuleAnswer module_read(ShopContext& ctx, const ShopConfig& cfg, const std::string& resource, const Params& query,
                         Dialect dialect, const ListSize& list_size);

// The bulk write: one result per row, in order.
ModuleAnswer module_bulk(ShopContext& ctx, const ShopConfig& cfg, const std::string& body, Dialect dialect);

json meta_json(const ShopData& d, const ShopConfig& cfg);

bool is_module_resource(const std::string& name);

// Decimal texts compared by value ("12.50" equals "12.5").
bool same_decimal(const std::string& a, const std::string& b);
std::optional<std::vector<Id>> parse_id_list(const std::string& text);
std::optional<std::uint64_t> parse_u64(const std::string& text);

}  // namespace tavo_fakeshop
