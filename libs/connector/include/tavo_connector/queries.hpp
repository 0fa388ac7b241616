#pragma once
// Argument types of shop operations that turn themselves into the query
// text a connector appends to its resource path, and the one way id lists
// are written into queries.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tavo_connector {

// Decimal ids in the order given, joined by "," without blanks; duplicates
// kept; an empty list gives "".
std::string join_ids(std::span<const std::uint64_t> ids);

// Which promotions to read.
struct PromoQuery {
  struct All {};  // every promotion (the overview)
  struct Ids {    // the promotions of these products
    std::vector<std::uint64_t> product_ids;
  };
  struct ByCampaign {  // the prices of one campaign
    std::string label;
  };
  std::variant<All, Ids, ByCampaign> selection;

  static PromoQuery all() { return {All{}}; }
  static PromoQuery ids(std::vector<std::uint64_t> product_ids) { return {Ids{std::move(product_ids)}}; }
  static PromoQuery by_campaign(std::string label) { return {ByCampaign{std::move(label)}}; }

  // "" / "ids=1,2" / "campaign=" + the label percent-encoded byte by byte
  // (only A-Z a-z 0-9 - . _ stay). The only text a connector encodes.
  std::string query() const;
};

// A request for order documents.
struct PdfQuery {
  struct Period {
    std::string from;
    std::string to;
  };
  std::vector<std::uint64_t> ids;
  std::string doc_type;          // "invoice", "delivery", "slip": passed on unchanged
  std::optional<Period> period;  // both dates or neither
  bool split = false;            // one document per order (export to files)

  // "ids={}&type={}&split={0|1}" then "&from={}&to={}" with a period;
  // nothing is percent-encoded.
  std::string query() const;
};

}  // namespace tavo_connector
