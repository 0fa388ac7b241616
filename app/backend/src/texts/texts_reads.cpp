/*
 * Hands chunks from a reader thread to the caller through one promise and one future per chunk,
 * filled and taken in the same order. All of them exist before the thread starts, so neither
 * vector changes size while both sides use them.
 */
#include "texts/texts_reads.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::texts {

TextsReads::TextsReads(tavo_connector::ShopConnector& shop, std::span<const std::uint64_t> ids, std::size_t chunk)
    : shop_(shop), ids_(ids), chunk_(std::max<std::size_t>(chunk, 1)) {
  promised_.resize((ids_.size() + chunk_ - 1) / chunk_);
  answers_.reserve(promised_.size());
  for (auto& promise : promised_) answers_.push_back(promise.get_future());
  if (!promised_.empty()) reader_ = std::thread([this] { read_all(); });
}

TextsReads::~TextsReads() {
  stopping_ = true;
  if (reader_.joinable()) reader_.join();
}

void TextsReads::read_all() {
  for (std::size_t i = 0; i < promised_.size() && !stopping_; ++i) {
    const std::size_t at = i * chunk_;
    try {
      Answer answer = shop_.texts(ids_.subspan(at, std::min(chunk_, ids_.size() - at)));
      const bool failed = !answer;
      promised_[i].set_value(std::move(answer));
      // The later promises stay unset, and waiting on one would block. That is why next() records
      // the failure and more() then answers false.
      if (failed) return;
    } catch (...) {
      // Nothing may escape the thread: the caller meets it where it waits.
      promised_[i].set_exception(std::current_exception());
      return;
    }
  }
}

TextsReads::Answer TextsReads::next() {
  Answer answer = answers_[taken_++].get();
  failed_ = !answer;
  return answer;
}

}  // namespace tavo_app_lib::texts
