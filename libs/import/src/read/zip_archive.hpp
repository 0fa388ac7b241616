#pragma once
// The ZIP container of a workbook, read in place from memory. Parts are
// streamed out in chunks as they inflate and counted on the way: a part that
// inflates past its bound stops the read, whatever size the container
// declares for it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct zip;

namespace tavo_import::xlsx {

// Why streaming a part failed.
struct PartError {
  enum class Kind { Missing, TooLarge, Corrupt, Refused };
  Kind kind;
  std::string text;
};

class ZipArchive {
 public:
  // `bytes` must outlive the archive. Fails with libzip's text.
  static std::expected<ZipArchive, std::string> open(std::string_view bytes);

  std::uint64_t entries() const;
  bool has(const std::string& name) const;
  // The inflated size the container declares for part `name` (0 when it
  // declares none): a hint, which may lie.
  std::uint64_t declared_size(const std::string& name) const;

  // Calls `chunk` with the part's inflated bytes in order; `chunk` returns
  // an error text (Refused) or nothing. At most `max_bytes` are inflated.
  using Chunk = std::function<std::expected<void, std::string>(std::string_view)>;
  std::expected<void, PartError> stream(const std::string& name, std::uint64_t max_bytes, const Chunk& chunk) const;

 private:
  struct Closer {
    void operator()(::zip* archive) const;
  };
  explicit ZipArchive(::zip* archive) : archive_(archive) {}
  std::unique_ptr<::zip, Closer> archive_;
};

}  // namespace tavo_import::xlsx
