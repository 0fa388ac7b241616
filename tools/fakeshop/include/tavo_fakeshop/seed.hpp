#pragma once
// Seed data: a small French demo shop with the awkward cases, and a generator
// for large catalogs and sales.

#include <cstdint>
#include <map>
#include <string>

#include "tavo_fakeshop/store.hpp"

namespace tavo_fakeshop {

// Languages, category tree, reference lists, a dozen products, orders,
// customers, promotions, cart rules and an accounting period.
ShopData demo_data();

// The reference lists and category tree of the demo without any product,
// order or customer.
ShopData empty_data();

struct GeneratorSizes {
  std::uint64_t products = 0;
  std::uint64_t orders = 0;
  std::uint64_t customers = 0;
  // Invoices of January 2025, on the existing orders in turn: an accounting
  // period as large as wanted.
  std::uint64_t invoices = 0;
};

// Appends generated records to `data` (ids continue after the existing ones,
// with gaps in the product ids). Deterministic for the same input and day:
// order dates count back from today.
void generate(ShopData& data, const GeneratorSizes& sizes);

// The 21 extra product fields with a new product's values.
std::map<std::string, std::string> default_extra_fields();

// "demo", "empty", or a number N: the reference lists with N generated
// products, N/4 customers and N/2 orders.
ShopData seed_data(const std::string& seed);

}  // namespace tavo_fakeshop
