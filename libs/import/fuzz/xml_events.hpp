#pragma once
// The two readers of a workbook's XML side by side: the events each reports
// for the same bytes, written down as text. Whatever the fast scanner reads
// (rather than give up), the general parser must read too, with the same
// events: else a part's cells would depend on which of them read it.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "xml_scan.hpp"
#include "xml_stream.hpp"

namespace fuzz {

namespace xlsx = tavo_import::xlsx;

// Every event, each text written as one however it came in pieces; sizes
// before values keep any two logs apart.
class EventLog : public xlsx::XmlHandler {
 public:
  std::expected<void, std::string> start(std::string_view name, const xlsx::XmlAttributes& attributes) override {
    end_text();
    log_ += "<" + std::string(name);
    for (const xlsx::XmlAttribute& attribute : attributes.all()) {
      log_ += " " + std::string(attribute.name) + "=" + std::to_string(attribute.value.size()) + ":" +
              std::string(attribute.value);
    }
    log_ += ">\n";
    return {};
  }
  std::expected<void, std::string> end(std::string_view name) override {
    end_text();
    log_ += "</" + std::string(name) + ">\n";
    return {};
  }
  void text(std::string_view chars) override { text_.append(chars); }

  std::string log() {
    end_text();
    return log_;
  }

 private:
  void end_text() {
    if (text_.empty()) return;
    log_ += "T" + std::to_string(text_.size()) + ":" + text_ + "\n";
    text_.clear();
  }
  std::string log_;
  std::string text_;
};

struct BothReads {
  // The scanner's events, or nothing when it gave up.
  std::optional<std::string> scanned;
  // The general parser's events, or its error text.
  std::expected<std::string, std::string> parsed;
};

// Reads `xml` with both readers; the scanner is fed `piece` bytes at a time,
// as a part's chunks may cut any token.
inline BothReads read_both(std::string_view xml, std::size_t piece) {
  BothReads reads;
  EventLog scanned;
  xlsx::XmlScan scan(scanned);
  bool fed = true;
  for (std::size_t at = 0; fed && at < xml.size(); at += piece) fed = scan.feed(xml.substr(at, piece)).has_value();
  if (fed && scan.finish()) reads.scanned = scanned.log();

  EventLog parsed;
  xlsx::XmlStream stream("partie", parsed);
  auto outcome = stream.feed(xml);
  if (outcome) outcome = stream.finish();
  if (outcome) {
    reads.parsed = parsed.log();
  } else {
    reads.parsed = std::unexpected(outcome.error());
  }
  return reads;
}

// Whether the two readers agree: the scanner gave up, or both read the same
// events.
inline bool agree(const BothReads& reads) {
  return !reads.scanned || (reads.parsed && *reads.parsed == *reads.scanned);
}

}  // namespace fuzz
