/*
 * Checks the messages between page and back end. A call is a command name, a line break and JSON
 * text; a reply is an envelope with ok and either value or error. outgoing_reply deflates large
 * envelopes and marks them as held, and HeldReplies keeps such bytes under a path that can be
 * taken once. The tests try these steps separately, with inflate_raw undoing the compression for
 * comparison. The last two tests cover the window settings, the icon and the refusal of an
 * incomplete asset table.
 */
#include "tavo_app/bridge_protocol.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "tavo_app/context.hpp"

namespace tavo_app {
namespace {

TEST(BridgeProtocol, CallsKeepTheArgumentTextByteForByte) {
  // The key a occurs twice and the number is 2^64, one more than an unsigned 64-bit integer holds.
  // Parsing and rewriting the payload could lose either, so the text has to pass through
  // untouched.
  const auto call = parse_call("catalog_query\n{\"a\":1,\"a\":18446744073709551616}");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->name, "catalog_query");
  EXPECT_EQ(call->payload_json, "{\"a\":1,\"a\":18446744073709551616}");
  EXPECT_FALSE(call->raw_bytes);
  EXPECT_EQ(parse_call("requirements\n")->payload_json, "{}");
  EXPECT_FALSE(parse_call("no line break").has_value());
  EXPECT_FALSE(parse_call("\n{}").has_value());
}

TEST(BridgeProtocol, RepliesWrapTheJsonValue) {
  EXPECT_EQ(reply_envelope({true, R"({"scopes":[]})"}), R"({"ok":true,"value":{"scopes":[]}})");
  // An empty value becomes null, which keeps the envelope valid JSON.
  EXPECT_EQ(reply_envelope({true, ""}), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope({false, R"({"kind":"Validation","detail":"x"})"}),
            R"({"ok":false,"error":{"kind":"Validation","detail":"x"}})");
  EXPECT_EQ(reply_envelope({false, R"("Command x not found")"}), R"({"ok":false,"error":"Command x not found"})");
}

TEST(BridgeProtocol, HeldRepliesAreTakenOnceByTheirOwnPath) {
  HeldReplies held;
  const std::string first = held.hold("deflated 1");
  const std::string second = held.hold("deflated 2");
  EXPECT_EQ(first, R"({"later":"/.reply/1"})");
  EXPECT_EQ(second, R"({"later":"/.reply/2"})");
  // None of these names a held reply exactly: a sign, a trailing slash or an unused number is
  // refused. The failed tries must not use up reply 2, which is taken next.
  for (const std::string_view path :
       {"/.reply/", "/.reply/x", "/.reply/2/", "/.reply/+2", "/index.html", "/.reply/3"}) {
    EXPECT_FALSE(held.take(path).has_value()) << path;
  }
  EXPECT_EQ(held.take("/.reply/2"), "deflated 2");
  EXPECT_FALSE(held.take("/.reply/2").has_value());
  held.clear();
  EXPECT_FALSE(held.take("/.reply/1").has_value());
}

// Raw inflate, as the page's DecompressionStream("deflate-raw") reads it.
std::string inflate_raw(const std::string& deflated, std::size_t size) {
  // Negative window bits select raw deflate, without zlib header or checksum, with a window of
  // 2^15 bytes.
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
  // The spare byte leaves room for output even when size is 0, and text one byte too long shows up
  // in the result.
  std::string out(size + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
  stream.avail_in = static_cast<uInt>(deflated.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // Everything is inflated in one call, so Z_STREAM_END also proves that the stream has a proper
  // end.
  EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  return out;
}

TEST(BridgeProtocol, LargeAnswersAreHeldDeflatedAndSmallOnesPosted) {
  const auto small = outgoing_reply({true, R"([1,2])"});
  EXPECT_FALSE(small.held);
  EXPECT_EQ(small.bytes, R"({"ok":true,"value":[1,2]})");

  std::string rows = "[";
  for (int id = 0; rows.size() < kHeldReplyBytes; ++id) {
    rows += R"({"id":)" + std::to_string(id) + R"(,"name":"Zoë \"N°)" + std::to_string(id * 7919 % 1000) + R"("},)";
  }
  // Each row ends with a comma; overwriting the last one closes the array and leaves valid JSON.
  rows.back() = ']';
  for (const bool ok : {true, false}) {
    const std::string envelope = reply_envelope({ok, rows});
    const auto large = outgoing_reply({ok, rows});
    EXPECT_TRUE(large.held);
    EXPECT_LT(large.bytes.size(), envelope.size() / 2);
    EXPECT_EQ(inflate_raw(large.bytes, envelope.size()), envelope);
  }
  // A text of several pieces (deflated on threads of their own, cut anywhere,
  // even inside a character) inflates as one stream.
  std::string text;
  for (std::uint64_t id = 0; text.size() < std::size_t{13} << 20; ++id)
    text += "Zoë « " + std::to_string(id * 7919 % 100003) + " » € ";
  // Besides the full text of at least 13 MiB, the lengths are 8388607 and 4194305, one byte under
  // 8 MiB and one over 4 MiB.
  for (const std::size_t size : {text.size(), (std::size_t{8} << 20) - 1, (std::size_t{4} << 20) + 1}) {
    const std::string_view part(text.data(), size);
    // A failed deflate turns into an empty string here, which the size check below reports.
    const std::string deflated = deflate_raw(part).value_or("");
    EXPECT_GT(deflated.size(), 0U);
    EXPECT_LT(deflated.size(), size / 2);
    EXPECT_EQ(inflate_raw(deflated, size), part);
  }
  const auto empty = deflate_raw("");
  EXPECT_TRUE(empty.has_value());
  // Empty input still has to give a complete stream; the "?" would not inflate if there were no
  // result.
  EXPECT_EQ(inflate_raw(empty.value_or("?"), 0), "");
}

TEST(AppContextTest, WindowAndIcon) {
  const AppContext context;
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.title, "Vardelle");
  EXPECT_EQ(context.window.width, 1440);
  EXPECT_EQ(context.window.height, 900);
  EXPECT_EQ(context.window.min_width, 1100);
  EXPECT_EQ(context.window.min_height, 700);
  const IconPixels icon = default_icon();
  EXPECT_EQ(icon.size(), 4096u);
  EXPECT_EQ(icon[3], 0);                                 // transparent corner
  // Row 16, column 2: the pixel index times 4 is its first byte, and 3 more is its alpha.
  EXPECT_EQ(icon[((16 * kIconSize + 2) * 4) + 3], 255);  // opaque edge
}

TEST(AppContextTest, RefusesATableWithoutThePageDocument) {
  const EmbeddedFile none[] = {{"/style.css", "text/css", {}}};
  const auto built = build_context(AssetTable{none, "x", {}, {}});
  ASSERT_FALSE(built.has_value());
  EXPECT_NE(built.error().find("document"), std::string::npos);
}

}  // namespace
}  // namespace tavo_app
