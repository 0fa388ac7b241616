#pragma once
// Reading a stream a few pieces ahead of the work on it: the pieces are
// read (a part inflated) on a thread of their own while the caller's thread
// works on the previous ones, so a large part costs about the longer of the
// two rather than their sum.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "zip_archive.hpp"

namespace tavo_import::xlsx {

// Fills `buffer` with the next bytes of the stream: how many (0 at its
// end), or why it cannot. Runs on the reading thread only.
using ReadPiece = std::function<std::expected<std::size_t, PartError>(std::span<char> buffer)>;
// Works on one piece; runs on the caller's thread.
using UsePiece = std::function<std::expected<void, PartError>(std::string_view piece)>;

// Calls `use` with each piece `read` gives, in order, until the end of the
// stream or the first failure, whichever side it comes from: a failure to
// read is met after the pieces read before it, as if read in turn. A stream
// announced (`announced_bytes`, a hint) as small is read in turn on the
// caller's thread: a thread would cost more than it saves.
std::expected<void, PartError> read_ahead(const ReadPiece& read, const UsePiece& use, std::uint64_t announced_bytes);

}  // namespace tavo_import::xlsx
