#pragma once
// The shop's texts of a selection, read in chunks in the selection's order
// on a thread of its own: while the caller plans one chunk, the next ones
// are on their way. The reads go one after the other, each sent once the one
// before it has succeeded, so the shop sees exactly the reads it would see
// if the caller made them itself, and none after a failed one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <future>
#include <span>
#include <thread>
#include <vector>

#include "tavo_base/app_error.hpp"
#include "tavo_connector/product_records.hpp"

namespace tavo_connector {
class ShopConnector;
}

namespace tavo_app_lib::texts {

class TextsReads {
 public:
  using Answer = std::expected<tavo_connector::TextsData, tavo_core::AppError>;

  // Starts reading at once. `shop` and `ids` must outlive the reader.
  TextsReads(tavo_connector::ShopConnector& shop, std::span<const std::uint64_t> ids, std::size_t chunk);
  // Sends no further read, and waits for the one in flight, if any.
  ~TextsReads();
  TextsReads(const TextsReads&) = delete;
  TextsReads& operator=(const TextsReads&) = delete;

  // Whether a chunk is still to be taken: none after a failed one.
  bool more() const { return !failed_ && taken_ < answers_.size(); }
  // The next chunk's answer, waiting for it. Only while more().
  Answer next();

 private:
  void read_all();

  tavo_connector::ShopConnector& shop_;
  std::span<const std::uint64_t> ids_;
  std::size_t chunk_;
  std::vector<std::promise<Answer>> promised_;
  std::vector<std::future<Answer>> answers_;
  std::size_t taken_ = 0;
  bool failed_ = false;
  std::atomic<bool> stopping_ = false;
  std::thread reader_;
};

}  // namespace tavo_app_lib::texts
