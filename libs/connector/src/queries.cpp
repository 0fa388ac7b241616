/*
 * Builds the text of URL query strings from id lists and query records, without a leading question
 * mark.
 */
#include "tavo_connector/queries.hpp"

#include "tavo_connector/url.hpp"

namespace tavo_connector {

std::string join_ids(std::span<const std::uint64_t> ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // No comma before the first id: {3, 1} gives "3,1" and an empty list gives "".
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  return out;
}

std::string PromoQuery::query() const {
  struct Visitor {
    std::string operator()(const All&) const { return {}; }
    std::string operator()(const Ids& s) const { return "ids=" + join_ids(s.product_ids); }
    std::string operator()(const ByCampaign& s) const { return "campaign=" + percent_encode_query_value(s.label); }
  };
  // The visitor must accept each alternative of selection, or this does not compile.
  return std::visit(Visitor{}, selection);
}

std::string PdfQuery::query() const {
  std::string out = "ids=" + join_ids(ids) + "&type=" + doc_type + "&split=" + (split ? "1" : "0");
  if (period) out += "&from=" + period->from + "&to=" + period->to;
  return out;
}

}  // namespace tavo_connector
