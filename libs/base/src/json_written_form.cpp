// Checking that a text is in the very form the writer gives a kind's values,
// without building them: what the writer wrote needs no reading to be known
// good, only to be recognised.

#include <cstring>
#include <limits>

#include "json_internal.hpp"
#include "tavo_base/json.hpp"

namespace tavo_base::json {

namespace {

// Far below the reader's own nesting limit: a deeper text is left to it.
constexpr int kMaxWrittenDepth = 64;

bool take(WrittenScan& scan, char c) {
  if (scan.at == scan.end || *scan.at != c) return false;
  ++scan.at;
  return true;
}

bool take_text(WrittenScan& scan, std::string_view text) {
  if (static_cast<std::size_t>(scan.end - scan.at) < text.size()) return false;
  if (std::memcmp(scan.at, text.data(), text.size()) != 0) return false;
  scan.at += text.size();
  return true;
}

bool open_container(WrittenScan& scan, char c) {
  if (scan.depth >= kMaxWrittenDepth || !take(scan, c)) return false;
  ++scan.depth;
  return true;
}

bool close_container(WrittenScan& scan, char c) {
  if (!take(scan, c)) return false;
  --scan.depth;
  return true;
}

// Digits as the writer gives them: no sign, no leading zero, nothing after.
bool take_magnitude(WrittenScan& scan, std::uint64_t& magnitude) {
  if (scan.at == scan.end || *scan.at < '0' || *scan.at > '9') return false;
  magnitude = 0;
  if (*scan.at == '0') {
    ++scan.at;
  } else {
    while (scan.at != scan.end && *scan.at >= '0' && *scan.at <= '9') {
      const auto digit = static_cast<std::uint64_t>(*scan.at - '0');
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
      ++scan.at;
    }
  }
  // A fraction or an exponent makes the number a float.
  return scan.at == scan.end ||
         (*scan.at != '.' && *scan.at != 'e' && *scan.at != 'E' && (*scan.at < '0' || *scan.at > '9'));
}

}  // namespace

bool skip_written_unsigned(WrittenScan& scan, std::uint64_t max) {
  std::uint64_t magnitude = 0;
  return take_magnitude(scan, magnitude) && magnitude <= max;
}

bool skip_written_signed(WrittenScan& scan, std::int64_t min, std::int64_t max) {
  const bool negative = take(scan, '-');
  std::uint64_t magnitude = 0;
  if (!take_magnitude(scan, magnitude)) return false;
  if (!negative) return magnitude <= static_cast<std::uint64_t>(max);
  // Zero is never written with a sign.
  if (magnitude == 0) return false;
  // The magnitude of `min`, computed without overflowing it.
  return magnitude <= static_cast<std::uint64_t>(-(min + 1)) + 1;
}

bool skip_written_bool(WrittenScan& scan) { return take_text(scan, "true") || take_text(scan, "false"); }

bool skip_written_string(WrittenScan& scan) {
  if (!take(scan, '"')) return false;
  const auto* u = reinterpret_cast<const unsigned char*>(scan.at);
  scan.at += plain_string_run(u, static_cast<std::size_t>(scan.end - scan.at));
  // An escape stops the check: the reader knows what it stands for.
  return take(scan, '"');
}

namespace detail {

bool skip_written_sequence(WrittenScan& scan, const Kind& element) {
  if (!open_container(scan, '[')) return false;
  if (close_container(scan, ']')) return true;
  do {
    if (!element.skip_written(scan)) return false;
  } while (take(scan, ','));
  return close_container(scan, ']');
}

bool skip_written_optional(WrittenScan& scan, const Kind& inner) {
  return take_text(scan, "null") || inner.skip_written(scan);
}

bool is_written_form(std::string_view text, const Kind& kind) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  WrittenScan scan{text.data(), text.data() + text.size()};
  return kind.skip_written(scan) && scan.at == scan.end;
}

}  // namespace detail

std::vector<std::string> written_keys(const std::vector<RecordBase::Field>& fields) {
  std::vector<std::string> out;
  for (const RecordBase::Field& f : fields) {
    // A key the writer would escape is not compared as it is declared.
    const bool plain_key =
        plain_string_run(reinterpret_cast<const unsigned char*>(f.key.data()), f.key.size()) == f.key.size();
    if (f.presence == Presence::Flatten || !plain_key) return {};
    out.push_back((out.empty() ? "{\"" : ",\"") + std::string(f.key) + "\":");
  }
  return out;
}

bool RecordBase::skip_written(WrittenScan& scan) const {
  if (written_keys_.empty() || scan.depth >= kMaxWrittenDepth) return false;
  ++scan.depth;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!take_text(scan, written_keys_[i]) || !fields_[i].kind->skip_written(scan)) return false;
  }
  return close_container(scan, '}');
}

}  // namespace tavo_base::json
