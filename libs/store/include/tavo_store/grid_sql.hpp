#pragma once
// The statements of the grid's reads, built from a query's Filter: one place
// for their text, shared by the store and by the benchmark that runs them
// bare as its floor. Each binds the filter's values by name; the windowed
// ones also :limit and :offset.

#include <string>

#include "tavo_store/filter.hpp"

namespace tavo_store::grid_sql {

// The number of matching products.
std::string count(const Filter& filter);
// A window of grid rows, the columns of GridRow in order.
std::string page(const Filter& filter);
// The grid row of one product (?1), the columns of GridRow in order.
std::string row();
// Every matching id, in the query's order.
std::string order(const Filter& filter);
// A window of ids.
std::string ids(const Filter& filter);
// A window of (id, price, quantity): a selection's ids and what it totals.
std::string selection(const Filter& filter);
// (id, 0-based row) of the products of temp.sel that the query shows.
std::string positions(const Filter& filter);

}  // namespace tavo_store::grid_sql
