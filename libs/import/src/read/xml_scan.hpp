#pragma once
// A fast reader of the plain XML that workbook writers produce, for the
// large parts of a workbook (its sheet and its shared strings), where a
// general parser costs more than inflating the part.
//
// It reads a strict subset of XML 1.0 in UTF-8: elements and attributes
// with ASCII names (one prefix at most), character data with the five
// predefined entities and character references, CDATA sections, comments,
// processing instructions and an XML declaration. Whatever lies outside it
// (a document type, another encoding, a name outside ASCII) or is not
// well-formed makes it give up, with no text of its own: the caller then
// reads the part again from its start with the general parser, whose answer
// (the same events, or its own error text and line) stands. What the
// scanner accepts, the general parser accepts too and reports with the same
// events, line ends and attribute values normalised alike.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "xml_handler.hpp"

namespace tavo_import::xlsx {

class XmlScan {
 public:
  explicit XmlScan(XmlHandler& handler) : handler_(handler) {}

  // Fails with the handler's refusal, or with no text when the scanner
  // gives up (gave_up()).
  std::expected<void, std::string> feed(std::string_view chunk);
  std::expected<void, std::string> finish();
  bool gave_up() const { return gave_up_; }

  // What a step of the scan came to: a token read, one cut short by the end
  // of the bytes at hand, or a stop.
  enum class Step { Done, More, GiveUp, Refused };

 private:
  enum class Stage { Start, Prolog, Content, Epilog };

  // Reads tokens from `at` up to `end`; on More, `at` is where the token
  // that needs more bytes begins.
  Step scan(const char*& at, const char* end, bool last);
  // Reads the token the carry holds the start of, from as few of `chunk`'s
  // bytes as it takes; `chunk` keeps the bytes left to read where they lie.
  Step resume(std::string_view& chunk);
  // Sets when the carry is next read: once it holds due_ bytes.
  void keep_due();
  Step step(const char*& at, const char* end, bool last);
  Step declaration(const char*& at, const char* end, bool last);
  Step text(const char*& at, const char* end, bool last);
  void hand_over(const char* from, const char* to);
  Step text_reference(const char*& at, const char* end);
  Step line_end(const char*& at, const char* end, bool last);
  static Step bracket(const char*& at, const char* end, bool last);
  Step outside_root(const char*& at, const char* end);
  Step markup(const char*& at, const char* end);
  Step start_tag(const char*& at, const char* end);
  Step attributes(const char*& at, const char* end, bool& empty);
  static Step tag_end(const char*& at, const char* end, bool& empty);
  Step attribute(const char*& at, const char* end);
  Step attribute_value(const char*& at, const char* end);
  Step normalized_value(const char*& at, const char* end);
  Step end_tag(const char*& at, const char* end);
  Step cdata(const char*& at, const char* end);
  Step refused(std::expected<void, std::string> outcome);
  std::expected<void, std::string> outcome(Step step);

  XmlHandler& handler_;
  Stage stage_ = Stage::Start;
  bool gave_up_ = false;
  std::string refusal_;
  // The bytes of a token the previous chunk cut short.
  std::string carry_;
  std::size_t due_ = 0;
  // The names of the open elements, one after the other.
  std::string open_;
  std::vector<std::uint32_t> open_start_;
  // The attributes of the start tag being read; values that needed
  // normalising are kept in values_, and `decoded_` says which.
  std::vector<XmlAttribute> attributes_;
  std::string values_;
  struct Decoded {
    std::size_t attribute;
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Decoded> decoded_;
};

}  // namespace tavo_import::xlsx
