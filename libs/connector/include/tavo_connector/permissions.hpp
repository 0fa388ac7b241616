#pragma once
// What a shop must grant the application: the Admin API scopes it requests
// and the webservice permissions a key needs. One list each, shared by the
// connectors' checks and the "requirements" command.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tavo_connector {

inline constexpr std::array<std::string_view, 8> kAdminApiScopes = {
    "product_read",  "product_write",  "category_read", "category_write",
    "customer_read", "customer_write", "tavo_read",     "tavo_write",
};

struct WebservicePermission {
  std::string_view resource;
  std::array<std::string_view, 3> method_slots;  // lower case, unused slots empty
  std::size_t method_count;

  constexpr std::span<const std::string_view> methods() const { return {method_slots.data(), method_count}; }
};

inline constexpr WebservicePermission kWebservicePermissions[] = {
    {"products", {"get", "put", "post"}, 3},
    {"combinations", {"get", "put", "post"}, 3},
    {"categories", {"get", "put", "post"}, 3},
    {"stock_availables", {"get", "put"}, 2},
    {"specific_prices", {"get", "post", "delete"}, 3},
    {"customers", {"get", "put"}, 2},
    {"orders", {"get", "put"}, 2},
    {"tavo_meta", {"get"}, 1},
    {"tavo_products", {"get"}, 1},
    {"tavo_changes", {"get"}, 1},
    {"tavo_bulk", {"post"}, 1},
    {"tavo_categories", {"get"}, 1},
};

}  // namespace tavo_connector
