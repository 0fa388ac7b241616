/*
 * Pushes XML text through an Expat parser and turns its callbacks into calls on an XmlHandler.
 * Both feed and finish go through parse, during which Expat calls the lambdas registered in the
 * constructor, with the State as their user data. A callback that meets a refusal keeps its text
 * in State::refusal and stops the parser; parse then returns that text in place of Expat's own
 * error, and later calls return it again without parsing.
 */
#include "xml_stream.hpp"

#include "library_text.hpp"

#include <expat.h>

#include <limits>
#include <vector>

namespace tavo_import::xlsx {

struct XmlStream::State {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  std::string part;
  // Set by a callback that stopped the parse.
  std::string refusal;
  // The attributes of the element being started, as views.
  std::vector<XmlAttribute> attributes;

  // XML_StopParser does not silence Expat at once: it may still deliver a callback, such as the
  // end of an empty element whose start was refused. That is why the callbacks test `refusal`
  // before they touch the handler.
  void stop_on(std::expected<void, std::string> outcome) {
    if (outcome) return;
    refusal = std::move(outcome.error());
    XML_StopParser(parser, XML_FALSE);
  }
};

XmlStream::XmlStream(std::string part, XmlHandler& handler) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.handler = &handler;
  state.part = std::move(part);
  state.parser = XML_ParserCreate(nullptr);
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(
      state.parser,
      [](void* data, const char* name, const char** pairs) {
        auto& state = *static_cast<State*>(data);
        if (!state.refusal.empty()) return;
        state.attributes.clear();
        // Expat lists names and values in turn, closed by a null pointer. The views point into
        // Expat's memory and hold only during this callback.
        for (const char** pair = pairs; *pair != nullptr; pair += 2) state.attributes.push_back({pair[0], pair[1]});
        state.stop_on(state.handler->start(local_name(name), XmlAttributes(state.attributes)));
      },
      [](void* data, const char* name) {
        auto& state = *static_cast<State*>(data);
        if (state.refusal.empty()) state.stop_on(state.handler->end(local_name(name)));
      });
  XML_SetCharacterDataHandler(state.parser, [](void* data, const char* chars, int length) {
    auto& state = *static_cast<State*>(data);
    if (state.refusal.empty()) state.handler->text(std::string_view(chars, static_cast<std::size_t>(length)));
  });
  XML_SetStartDoctypeDeclHandler(state.parser, [](void* data, const char*, const char*, const char*, int) {
    auto& state = *static_cast<State*>(data);
    if (state.refusal.empty()) {
      state.stop_on(std::unexpected("déclaration DOCTYPE refusée"));
    }
  });
}

XmlStream::~XmlStream() {
  if (state_ && state_->parser != nullptr) XML_ParserFree(state_->parser);
}

std::expected<void, std::string> XmlStream::feed(std::string_view chunk) {
  // Expat takes an int length: feed a large chunk in pieces.
  constexpr std::size_t kMaxPiece = std::numeric_limits<int>::max() / 2;
  while (chunk.size() > kMaxPiece) {
    if (auto fed = parse(chunk.substr(0, kMaxPiece), false); !fed) return fed;
    chunk.remove_prefix(kMaxPiece);
  }
  return parse(chunk, false);
}

// The empty last piece tells Expat that the document ends, so an element still open is reported
// here.
std::expected<void, std::string> XmlStream::finish() { return parse({}, true); }

std::expected<void, std::string> XmlStream::parse(std::string_view chunk, bool last) {
  State& state = *state_;
  // A refusal speaks for itself; a syntax error needs the part and line.
  if (!state.refusal.empty()) return std::unexpected(state.refusal);
  if (XML_Parse(state.parser, chunk.data(), static_cast<int>(chunk.size()), last ? XML_TRUE : XML_FALSE) ==
      XML_STATUS_OK) {
    return {};
  }
  if (!state.refusal.empty()) return std::unexpected(state.refusal);
  const XML_Error code = XML_GetErrorCode(state.parser);
  return std::unexpected(state.part + ", ligne " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + " : " +
                         xml_failure(code, XML_ErrorString(code)));
}

}  // namespace tavo_import::xlsx
