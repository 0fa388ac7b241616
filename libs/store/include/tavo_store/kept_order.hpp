#pragma once
// The whole row order of one grid query, kept so that a window deep in a
// long list, or the rows of chosen products, are found by their place in
// the order instead of stepping the database over every row before them.
// It holds for the cache's content it was read from and no other.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavo_store {

class KeptOrder {
 public:
  // `query` names the filter, its values and its order; `ids` are the
  // matching products in that order.
  KeptOrder(std::string query, std::uint64_t data_version, std::vector<std::uint64_t> ids)
      : query_(std::move(query)), data_version_(data_version), ids_(std::move(ids)) {}

  bool serves(std::string_view query, std::uint64_t data_version) const {
    return data_version == data_version_ && query == query_;
  }
  const std::string& query() const { return query_; }
  std::uint64_t total() const { return ids_.size(); }

  // The ids at rows [offset, offset + limit), fewer or none at the end.
  std::span<const std::uint64_t> window(std::uint64_t offset, std::uint64_t limit) const;
  // The 0-based row at which the query shows `id`, if it does.
  std::optional<std::uint64_t> position(std::uint64_t id);

 private:
  std::string query_;
  std::uint64_t data_version_ = 0;
  std::vector<std::uint64_t> ids_;
  // (id, row) by id, made when a position is first asked.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> rows_by_id_;
};

}  // namespace tavo_store
