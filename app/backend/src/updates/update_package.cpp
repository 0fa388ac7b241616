// Unpacking an update package: a gzip-compressed tar, read by hand so that
// every entry is checked before it touches the disk.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "updates/updates.hpp"

namespace tavo_app_lib::updates {

namespace fs = std::filesystem;

namespace {

// An application is tens of megabytes; these bounds only stop a package
// built to exhaust the disk or the memory.
constexpr std::size_t kMaxUnpackedBytes = std::size_t{1} << 30;
constexpr std::size_t kMaxEntries = 100'000;
// Tar works in blocks of this size: a header fills exactly one, and the content after it is padded
// up to a whole number of them.
constexpr std::size_t kBlock = 512;

// Inflates the whole package into memory, 64 KiB at a time, so that unpack_package can then cut
// plain views out of one string.
std::expected<std::string, std::string> gunzip(std::string_view package) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip wrapper and check its trailer; a bare
  // zlib stream is refused.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::unexpected("paquet illisible");
  // Frees the inflate state on every return below, which is why it is declared only once the
  // initialisation has succeeded.
  struct End {
    z_stream* s;
    ~End() { inflateEnd(s); }
  } end{&stream};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(package.data()));
  stream.avail_in = static_cast<uInt>(package.size());
  // avail_in is narrower than size_t on 64-bit systems: with a 32-bit uInt, a package of 4 GiB + 1
  // byte would be taken as 1 byte. The comparison catches that cut before anything is inflated.
  if (package.size() != stream.avail_in) return std::unexpected("paquet trop grand");
  std::string out;
  char buffer[1 << 16];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) return std::unexpected("paquet illisible (gzip)");
    out.append(buffer, sizeof buffer - stream.avail_out);
    // Tested after each chunk, so the output passes the limit by one buffer at most before the
    // package is refused.
    if (out.size() > kMaxUnpackedBytes) return std::unexpected("paquet trop grand");
    if (status == Z_STREAM_END) return out;
    // The input is used up and inflate still left room in the buffer, so the end marker can no
    // longer come. A full buffer proves nothing, since more output may be pending, and the loop
    // goes round again.
    if (stream.avail_in == 0 && stream.avail_out != 0) return std::unexpected("paquet tronqué");
  }
}

// A header's text field ends at its first NUL, or fills its whole width without one: a name of
// exactly 100 characters has no terminator, and find then returns npos, which keeps everything.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
  std::string_view value = header.substr(offset, length);
  return value.substr(0, value.find('\0'));
}

// Reads a number field: leading spaces and NULs are skipped, and the first one after a digit ends
// it. "0000644" followed by a NUL gives 420, which is 0644. A field with no digit at all gives 0,
// not an error.
std::optional<std::uint64_t> octal(std::string_view header, std::size_t offset, std::size_t length) {
  std::string_view text = header.substr(offset, length);
  std::uint64_t value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c == '\0' || c == ' ') {
      if (digits) break;
      continue;
    }
    // A value above UINT64_MAX / 8 would overflow in the multiplication below. The digit test also
    // turns away sizes stored in binary, whose first byte has its high bit set.
    if (c < '0' || c > '7' || value > (UINT64_MAX >> 3)) return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
    digits = true;
  }
  return value;
}

// The sum of the 512 header bytes, with the checksum's own eight bytes counted as spaces, because
// that is how the sum is defined.
bool checksum_ok(std::string_view header) {
  const auto stored = octal(header, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) {
    // The cast matters where char is signed: the byte 0xC3 must add 195, not -61.
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
  }
  return sum == *stored;
}

// A relative path of plain steps: no root, no "..", nothing empty at the end.
std::optional<fs::path> inside_path(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  while (name.ends_with('/')) name.remove_suffix(1);
  // The root test comes after the stripping above, so ".//etc" is refused too: without its "./" it
  // reads "/etc".
  if (name.empty() || name.starts_with('/') || name.find('\0') != std::string_view::npos) return std::nullopt;
  fs::path out;
  for (const auto& step : fs::path(std::string(name))) {
    // Refused rather than resolved, so even "a/../b", which would stay inside, ends the unpacking.
    if (step == "..") return std::nullopt;
    if (step.empty() || step == ".") continue;
    out /= step;
  }
  // A name such as "." leaves no step, and joined to the destination it would mean the destination
  // folder itself.
  if (out.empty()) return std::nullopt;
  return out;
}

// A link target that resolves inside the folder of the link: relative and
// without "..".
bool inside_link(std::string_view target) {
  if (target.empty() || target.starts_with('/')) return false;
  const fs::path path{std::string(target)};
  // Whole steps are compared, on the text alone: "..data/x" passes and "a/../b" does not.
  return std::none_of(path.begin(), path.end(), [](const fs::path& step) { return step == ".."; });
}

// The "path" and "linkpath" records of a pax extended header.
void read_pax(std::string_view records, std::string& path, std::string& link) {
  // Each record reads "length key=value" and a newline, where the length counts the whole record,
  // itself included. In "12 path=a/b" the space is at 2, so the text kept starts at 3 and is 12 -
  // 2 - 2 = 8 characters long. A malformed record ends the reading, and what was found before it
  // stays.
  while (!records.empty()) {
    const auto space = records.find(' ');
    if (space == std::string_view::npos) return;
    std::size_t length = 0;
    for (const char c : records.substr(0, space)) {
      if (c < '0' || c > '9') return;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    // Guarantees a length of at least space + 2, so the subtraction below cannot wrap round, and
    // keeps the record within the text.
    if (length <= space + 1 || length > records.size()) return;
    std::string_view record = records.substr(space + 1, length - space - 2);  // without the final "\n"
    const auto equals = record.find('=');
    if (equals != std::string_view::npos) {
      const auto key = record.substr(0, equals);
      if (key == "path") path = std::string(record.substr(equals + 1));
      if (key == "linkpath") link = std::string(record.substr(equals + 1));
    }
    records.remove_prefix(length);
  }
}

std::expected<void, std::string> write_new_file(const fs::path& path, std::string_view content, mode_t mode) {
  // O_EXCL and O_NOFOLLOW: never write through a link or over an entry
  // that the package already made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(path.string() + " : " + std::strerror(errno));
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may overwrite errno.
      const std::string error = std::strerror(errno);
      ::close(fd);
      return std::unexpected(path.string() + " : " + error);
    }
    // write may take fewer bytes than it was given, so the loop carries on from where it stopped.
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return std::unexpected(path.string() + " : " + std::strerror(errno));
  return {};
}

}  // namespace

// The entry's path: the long name carried before it, else its header's name
// under the ustar prefix.
std::string entry_name(std::string_view header, std::string long_name) {
  if (!long_name.empty()) return long_name;
  std::string name(field(header, 0, 100));
  // Only a header with this magic has a prefix field. Prefix "a/b" and name "c" give "a/b/c".
  if (field(header, 257, 5) == "ustar") {
    if (const auto prefix = field(header, 345, 155); !prefix.empty()) name = std::string(prefix) + "/" + name;
  }
  return name;
}

// Writes one file, folder or link entry under `into`; any other kind refuses
// the package.
std::expected<void, std::string> unpack_entry(std::string_view header, std::string_view content,
                                              const std::string& name, const std::string& link, const fs::path& into) {
  // Checked before any folder is made, since the parent folders are created from this same path.
  const auto relative = inside_path(name);
  if (!relative) return std::unexpected("entrée refusée : " + name);
  const fs::path target = into / *relative;
  // An unreadable mode counts as 0644. The mask drops the set-user-id bits and write access for
  // group and others: 0666 becomes 0644, 04755 becomes 0755.
  const auto mode = static_cast<mode_t>(octal(header, 100, 8).value_or(0644) & 0755);
  std::error_code error;
  // A file may come before the entry of its folder, or without one; folders that already exist are
  // no error.
  fs::create_directories(target.parent_path(), error);
  if (error) return std::unexpected(target.parent_path().string() + " : " + error.message());

  switch (header[156]) {
    case '0':
    case '\0':
    // The owner can read and write whatever the package says: 0444 becomes 0644.
    case '7': return write_new_file(target, content, mode | 0600);
    case '5':
      fs::create_directory(target, error);
      if (error) return std::unexpected(target.string() + " : " + error.message());
      return {};
    case '2':
      if (!inside_link(link)) return std::unexpected("lien refusé : " + name + " -> " + link);
      fs::create_symlink(link, target, error);
      if (error) return std::unexpected(target.string() + " : " + error.message());
      return {};
    default: return std::unexpected("entrée refusée : " + name);
  }
}

std::expected<void, std::string> unpack_package(std::string_view package, const fs::path& into) {
  const auto unpacked = gunzip(package);
  if (!unpacked) return std::unexpected(unpacked.error());
  const std::string_view tar = *unpacked;

  // From a pax header or a GNU long-name entry, for the entry that follows.
  std::string long_name;
  std::string long_link;
  std::size_t offset = 0;
  std::size_t entries = 0;
  while (offset + kBlock <= tar.size()) {
    const std::string_view header = tar.substr(offset, kBlock);
    // Must come before the checksum: a block of zeros stores 0 but sums to 256, the eight spaces,
    // and would be taken for a damaged header.
    if (header.find_first_not_of('\0') == std::string_view::npos) return {};  // end of archive
    if (!checksum_ok(header)) return std::unexpected("paquet illisible (en-tête tar)");
    if (++entries > kMaxEntries) return std::unexpected("paquet trop grand");
    const auto size = octal(header, 124, 12);
    // Compared by subtraction, as offset plus a huge size could overflow; the loop condition keeps
    // the right-hand side from going below zero.
    if (!size || *size > tar.size() - offset - kBlock) return std::unexpected("paquet tronqué");
    const std::string_view content = tar.substr(offset + kBlock, *size);
    // Skips the header and the padded content: 700 bytes take two blocks, so the offset moves by
    // 512 + 1024 = 1536.
    offset += kBlock + (*size + kBlock - 1) / kBlock * kBlock;
    const char type = header[156];

    if (type == 'x') {
      read_pax(content, long_name, long_link);
      continue;
    }
    if (type == 'g') continue;
    if (type == 'L' || type == 'K') {
      (type == 'L' ? long_name : long_link) = std::string(content.substr(0, content.find('\0')));
      continue;
    }

    // Taking the long names also empties them, so they serve this entry only and do not rename the
    // next one.
    const std::string name = entry_name(header, std::exchange(long_name, {}));
    std::string link = std::exchange(long_link, {});
    if (link.empty()) link = std::string(field(header, 157, 100));
    if (auto unpacked_entry = unpack_entry(header, content, name, link, into); !unpacked_entry) return unpacked_entry;
  }
  // The data ran out before a block of zeros, so the archive is incomplete even if each entry seen
  // was unpacked. Entries written before any error stay in the folder.
  return std::unexpected("paquet tronqué");
}

}  // namespace tavo_app_lib::updates
