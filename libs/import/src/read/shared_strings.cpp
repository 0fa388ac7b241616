// The shared-string table: most writers keep every text cell there once and
// have cells refer to it by position. A string is its text runs joined;
// phonetic runs (reading aids of East Asian texts) are no part of it.

#include <memory>

#include "cell_text.hpp"
#include "xlsx.hpp"

namespace tavo_import::xlsx {

namespace {

class SharedStringsHandler : public XmlHandler {
 public:
  SharedStringsHandler(SharedStrings& strings, std::uint64_t limit) : strings_(strings), limit_(limit) {}

  std::expected<void, std::string> start(std::string_view name, const XmlAttributes&) override {
    if (name == "si") {
      if (strings_.size() >= limit_) {
        over = true;
        return std::unexpected("plus de " + std::to_string(limit_) + " chaînes partagées");
      }
      in_string_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    } else if (name == "t" && in_string_ && phonetic_ == 0) {
      collecting_ = true;
      raw_.clear();
    }
    return {};
  }

  std::expected<void, std::string> end(std::string_view name) override {
    if (name == "si" && in_string_) {
      strings_.end_string();
      in_string_ = false;
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    } else if (name == "t" && collecting_) {
      append_unescaped(strings_.text(), raw_);
      collecting_ = false;
    }
    return {};
  }

  void text(std::string_view chars) override {
    if (collecting_) raw_.append(chars);
  }

  bool over = false;

 private:
  SharedStrings& strings_;
  std::uint64_t limit_;
  bool in_string_ = false;
  bool collecting_ = false;
  int phonetic_ = 0;
  std::string raw_;
};

}  // namespace

std::expected<SharedStrings, Failure> read_shared_strings(const ZipArchive& archive, const std::string& part,
                                                          const WorkbookLimits& limits) {
  SharedStrings strings;
  if (part.empty()) return strings;
  std::unique_ptr<SharedStringsHandler> handler;
  auto fresh = [&]() -> XmlHandler& {
    strings = SharedStrings();
    handler = std::make_unique<SharedStringsHandler>(strings, limits.shared_strings);
    return *handler;
  };
  if (auto parsed = parse_part(archive, part, limits, fresh); !parsed) {
    // A workbook whose relationships name a missing table: cells that refer
    // to it fail when the sheet is read.
    if (parsed.error().kind == PartError::Kind::Missing) return SharedStrings();
    return std::unexpected(Failure{Failure::Kind::Sheet, std::move(parsed.error().text)});
  }
  return strings;
}

}  // namespace tavo_import::xlsx
