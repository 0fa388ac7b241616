#include "read_ahead.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace tavo_import::xlsx {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{64} << 10;
// How far the reading may run ahead: enough to ride out the uneven pace of
// the work on pieces, little beside a part that needs reading ahead.
constexpr std::size_t kSlots = 8;

struct Piece {
  std::size_t slot;
  std::size_t size;
};

// What the two threads share, under its mutex.
struct Pieces {
  std::mutex mutex;
  std::condition_variable_any changed;
  std::deque<Piece> ready;           // read, waiting for their turn
  std::vector<std::size_t> free;     // slots to read into
  bool ended = false;                // no piece follows the ready ones
  std::optional<PartError> failure;  // why the stream ended short
};

void read_pieces(const std::stop_token& stop, const ReadPiece& read, char* buffers, Pieces& pieces) {
  for (;;) {
    std::size_t slot = 0;
    {
      std::unique_lock lock(pieces.mutex);
      // A stop ends the reading even when slots are free.
      if (!pieces.changed.wait(lock, stop, [&pieces] { return !pieces.free.empty(); }) || stop.stop_requested()) {
        return;
      }
      slot = pieces.free.back();
      pieces.free.pop_back();
    }
    auto got = read(std::span<char>(buffers + (slot * kPieceBytes), kPieceBytes));
    std::lock_guard lock(pieces.mutex);
    if (!got || *got == 0) {
      if (!got) pieces.failure = std::move(got.error());
      pieces.ended = true;
      pieces.changed.notify_all();
      return;
    }
    pieces.ready.push_back({slot, *got});
    pieces.changed.notify_all();
  }
}

// From this size on, a stream is read ahead.
constexpr std::uint64_t kAheadFrom = std::uint64_t{4} << 20;

std::expected<void, PartError> read_in_turn(const ReadPiece& read, const UsePiece& use) {
  auto buffer = std::make_unique_for_overwrite<char[]>(kPieceBytes);
  for (;;) {
    auto got = read(std::span<char>(buffer.get(), kPieceBytes));
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) return {};
    if (auto used = use(std::string_view(buffer.get(), *got)); !used) return used;
  }
}

}  // namespace

std::expected<void, PartError> read_ahead(const ReadPiece& read, const UsePiece& use, std::uint64_t announced_bytes) {
  if (announced_bytes < kAheadFrom) return read_in_turn(read, use);
  auto buffers = std::make_unique_for_overwrite<char[]>(kSlots * kPieceBytes);
  Pieces pieces;
  for (std::size_t slot = 0; slot < kSlots; ++slot) pieces.free.push_back(slot);
  // Declared last, so that it stops and joins before what it works on goes.
  std::jthread reader([&](const std::stop_token& stop) { read_pieces(stop, read, buffers.get(), pieces); });
  for (;;) {
    Piece piece{};
    {
      std::unique_lock lock(pieces.mutex);
      pieces.changed.wait(lock, [&pieces] { return !pieces.ready.empty() || pieces.ended; });
      if (pieces.ready.empty()) {
        if (pieces.failure) return std::unexpected(std::move(*pieces.failure));
        return {};
      }
      piece = pieces.ready.front();
      pieces.ready.pop_front();
    }
    if (auto used = use(std::string_view(buffers.get() + (piece.slot * kPieceBytes), piece.size)); !used) return used;
    std::lock_guard lock(pieces.mutex);
    pieces.free.push_back(piece.slot);
    pieces.changed.notify_all();
  }
}

}  // namespace tavo_import::xlsx
