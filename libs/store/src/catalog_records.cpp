/*
 * Maps the store's result types to JSON: each tavo_json_kind overload returns a description
 * pairing every JSON key with the member it stands for. The pointer argument is unnamed and never
 * read; its type alone picks the overload. Each description is a function-local static, built on
 * the first call and kept until the program ends, so the returned reference stays valid, and C++
 * makes that first initialisation thread-safe. The keys are strings apart from the member names:
 * renaming a member leaves the JSON as it is, while editing a key changes it for every reader.
 */
#include "tavo_store/catalog_records.hpp"

#include "tavo_base/json.hpp"

namespace tavo_store {

namespace json = tavo_base::json;

// The keys share their spelling with the sort keys of filter.cpp, so a column's key can come back
// as a query's sort. Only id and imageId have no entry there, and sorting by either falls back to
// id order.
const json::Kind& tavo_json_kind(const GridRow*) {
  static const json::Record<GridRow> kind{"GridRow",
                                          json::field("id", &GridRow::id),
                                          json::field("reference", &GridRow::reference),
                                          json::field("name", &GridRow::name),
                                          json::field("category", &GridRow::category),
                                          json::field("price", &GridRow::price),
                                          json::field("priceTtc", &GridRow::price_ttc),
                                          json::field("wholesalePrice", &GridRow::wholesale_price),
                                          json::field("margin", &GridRow::margin),
                                          json::field("quantity", &GridRow::quantity),
                                          json::field("ean13", &GridRow::ean13),
                                          json::field("active", &GridRow::active),
                                          json::field("imageId", &GridRow::image_id)};
  return kind;
}

// total counts every match while rows holds one window of them, so total can be larger than the
// number of rows: 2500 matches with a page of 1000 give total 2500.
const json::Kind& tavo_json_kind(const GridPage*) {
  static const json::Record<GridPage> kind{"GridPage", json::field("total", &GridPage::total),
                                           json::field("rows", &GridPage::rows)};
  return kind;
}

const json::Kind& tavo_json_kind(const SelectionStats*) {
  static const json::Record<SelectionStats> kind{"SelectionStats", json::field("count", &SelectionStats::count),
                                                 json::field("sumPrice", &SelectionStats::sum_price),
                                                 json::field("avgPrice", &SelectionStats::avg_price),
                                                 json::field("sumStock", &SelectionStats::sum_stock)};
  return kind;
}

// The record is named "Positions", unlike the C++ type. An id the query does not show has no row
// to report and goes to hidden instead.
const json::Kind& tavo_json_kind(const RowPositions*) {
  static const json::Record<RowPositions> kind{
      "Positions",
      json::field("positions", &RowPositions::positions),
      json::field("hidden", &RowPositions::hidden),
  };
  return kind;
}

// The tree goes out as flat nodes: parentId and depth carry the structure, and there is no key for
// children.
const json::Kind& tavo_json_kind(const CategoryNode*) {
  static const json::Record<CategoryNode> kind{"CategoryNode",
                                               json::field("id", &CategoryNode::id),
                                               json::field("parentId", &CategoryNode::parent_id),
                                               json::field("name", &CategoryNode::name),
                                               json::field("depth", &CategoryNode::depth),
                                               json::field("active", &CategoryNode::active),
                                               json::field("isRoot", &CategoryNode::is_root),
                                               json::field("selected", &CategoryNode::selected),
                                               json::field("position", &CategoryNode::position),
                                               json::field("products", &CategoryNode::products)};
  return kind;
}

// A member added to StockLine needs its own entry here to appear in the JSON.
const json::Kind& tavo_json_kind(const StockLine*) {
  static const json::Record<StockLine> kind{"StockLine",
                                            json::field("label", &StockLine::label),
                                            json::field("products", &StockLine::products),
                                            json::field("active", &StockLine::active),
                                            json::field("units", &StockLine::units),
                                            json::field("valueCost", &StockLine::value_cost),
                                            json::field("valueRetail", &StockLine::value_retail),
                                            json::field("outOfStock", &StockLine::out_of_stock),
                                            json::field("negative", &StockLine::negative),
                                            json::field("noCost", &StockLine::no_cost)};
  return kind;
}

const json::Kind& tavo_json_kind(const StockReport*) {
  static const json::Record<StockReport> kind{"StockReport", json::field("total", &StockReport::total),
                                              json::field("byCategory", &StockReport::by_category)};
  return kind;
}

}  // namespace tavo_store
