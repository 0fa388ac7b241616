// Product images under the shop's image paths, and the maker's update
// service with signed packages.

#include <array>
#include <cstring>

#include "module.hpp"
#include "signing.hpp"

namespace tavo_fakeshop {
namespace {

// Answers image requests with PNGs generated on the fly, and update requests with an offer and its
// package. handle_image() checks the optional login, then the path's shape, then that a product
// owns the image, and only then has the bytes built from the id. handle_updates() compares the
// client's version with the offer configured for its channel, answers with a signed description,
// and serves the package under the same file name it announced. Both read a copy of the
// configuration taken at the start, so one answer stays consistent.
std::uint32_t crc32(const std::string& data) {
  // A function-local static is built once, on first use, and C++ makes that safe between worker
  // threads.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// PNG numbers are big-endian, so the highest byte goes first: 16 becomes 00 00 00 10.
void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// The length counts the data alone, while the checksum also covers the four type letters.
void chunk(std::string& png, const char* type, const std::string& data) {
  put_u32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put_u32(png, crc32(body));
}

// A small solid-colour PNG whose colour follows the image id, so that two
// images never have the same bytes. Stored (uncompressed) deflate blocks
// keep it free of any compression library.
std::string image_bytes(Id id) {
  const int size = 16;
  // Each channel stays between 40 and 239. For id 42 the products 2814, 5502 and 1218 leave 14,
  // 102 and 18, which gives the colour (54, 142, 58).
  unsigned char r = static_cast<unsigned char>(40 + (id * 67) % 200);
  unsigned char g = static_cast<unsigned char>(40 + (id * 131) % 200);
  unsigned char b = static_cast<unsigned char>(40 + (id * 29) % 200);
  std::string raw;
  for (int y = 0; y < size; ++y) {
    // Each PNG row starts with a filter byte, 0 for none. The raw data is thus 16 rows of 1 + 48
    // bytes, 784 in all.
    raw += '\0';
    for (int x = 0; x < size; ++x) {
      raw += static_cast<char>(r);
      raw += static_cast<char>(g);
      raw += static_cast<char>(b);
    }
  }
  std::string z = "\x78\x01";
  z += '\x01';  // one final stored block
  // A stored block gives its length low byte first, then the complement: 784 is 0x0310, written 10
  // 03 EF FC. The length has 16 bits, so a much larger size would need several blocks.
  auto len = static_cast<std::uint16_t>(raw.size());
  z += static_cast<char>(len & 0xFF);
  z += static_cast<char>(len >> 8);
  z += static_cast<char>(~len & 0xFF);
  z += static_cast<char>((~len >> 8) & 0xFF);
  z += raw;
  // Adler-32 of the uncompressed bytes, which ends a zlib stream; unlike the block length it is
  // written high byte first.
  std::uint32_t a = 1, bsum = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    bsum = (bsum + a) % 65521;
  }
  put_u32(z, (bsum << 16) | a);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  put_u32(header, size);
  put_u32(header, size);
  // The explicit length of 5 is needed because the text contains zero bytes, and a plain literal
  // would stop at the first.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  chunk(png, "IHDR", header);
  // The id in the text chunk is what keeps the bytes distinct: the colours repeat every 200 ids,
  // so 1 and 201 look the same.
  chunk(png, "tEXt", std::string("Comment") + '\0' + "tavo-image-" + std::to_string(id));
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

HttpResponse not_found_page() {
  HttpResponse r;
  r.status = 404;
  r.content_type = "text/html; charset=utf-8";
  r.body = "<!doctype html><html><body><h1>Page introuvable</h1></body></html>";
  return r;
}

// "1.10.2" > "1.9.9": numeric parts compared in order; a pre-release part
// ("-beta.1") sorts before the release.
int compare_versions(const std::string& a, const std::string& b) {
  auto split = [](const std::string& v, std::string& pre) {
    std::vector<std::uint64_t> parts;
    std::string core = v.substr(0, v.find_first_of("-+"));
    auto dash = v.find('-');
    pre = dash == std::string::npos ? "" : v.substr(dash + 1, v.find('+', dash) - dash - 1);
    std::size_t start = 0;
    while (start <= core.size()) {
      auto dot = core.find('.', start);
      parts.push_back(
          parse_u64(core.substr(start, dot == std::string::npos ? std::string::npos : dot - start)).value_or(0));
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    // Padding to three parts makes "1.2" equal to "1.2.0".
    parts.resize(std::max<std::size_t>(parts.size(), 3), 0);
    return parts;
  };
  std::string pa, pb;
  auto va = split(a, pa), vb = split(b, pb);
  // Vectors compare part by part as numbers, so [1, 10, 2] is above [1, 9, 9].
  if (va != vb) return va < vb ? -1 : 1;
  if (pa == pb) return 0;
  // With equal numbers, the version without a pre-release part is the newer one.
  if (pa.empty()) return 1;
  if (pb.empty()) return -1;
  return pa < pb ? -1 : 1;
}

}  // namespace

HttpResponse handle_image(ShopContext& ctx, const HttpRequest& req) {
  const ShopConfig cfg = ctx.config.get();
  if (cfg.image_auth) {
    auto creds = basic_credentials(req);
    // The login is checked before the path, so an unknown image also answers 401 to a client
    // without the right credentials.
    if (!creds || *creds != *cfg.image_auth) {
      HttpResponse r;
      r.status = 401;
      r.content_type = "text/html; charset=utf-8";
      r.body = "<!doctype html><html><body><h1>Authentification requise</h1></body></html>";
      r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"Boutique\"");
      return r;
    }
  }
  // /img/p/4/2/42-home_default.jpg: one folder per digit of the id.
  std::string rest = req.path.substr(std::string("/img/p/").size());
  // For "4/2/42-home_default.jpg" the folders are "4/2" and the file is "42-home_default.jpg".
  auto slash = rest.rfind('/');
  std::string folders = slash == std::string::npos ? "" : rest.substr(0, slash);
  std::string file = slash == std::string::npos ? rest : rest.substr(slash + 1);
  auto dash = file.find('-');
  if (dash == std::string::npos || file.size() < 4 || file.substr(file.size() - 4) != ".jpg") return not_found_page();
  auto id = parse_u64(file.substr(0, dash));
  // The length cannot go below zero: the file ends in ".jpg", which has no dash, so the dash lies
  // before those four characters.
  std::string type = file.substr(dash + 1, file.size() - 4 - dash - 1);
  if (!id || *id == 0) return not_found_page();
  // The folders are rebuilt from the id and compared, so image 42 answers under "4/2" and not
  // under "42" or "2/4".
  std::string expected;
  for (char c : std::to_string(*id)) {
    if (!expected.empty()) expected += '/';
    expected += c;
  }
  static const std::vector<std::string> kTypes = {"small_default", "cart_default", "home_default", "medium_default",
                                                  "large_default"};
  bool known_type = type == cfg.thumbnail_type || std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
  if (folders != expected || !known_type) return not_found_page();
  bool exists = ctx.store.with([&](const ShopData& d) {
    for (const auto& [pid, p] : d.products)
      for (const auto& img : p.images)
        if (img.id == *id) return true;
    return false;
  });
  if (!exists) return not_found_page();
  HttpResponse r;
  // The announced type comes from the configuration, whereas the bytes are a PNG in any case.
  r.content_type = cfg.image_content_type;
  r.body = image_bytes(*id);
  return r;
}

HttpResponse handle_updates(ShopContext& ctx, const HttpRequest& req) {
  const ShopConfig cfg = ctx.config.get();
  // /v1/updates/{target}/{arch}/{current}?channel=...
  std::vector<std::string> parts;
  // Starting at 1 skips the leading slash: "/v1/updates/linux/x86_64/1.2.0" gives five parts, with
  // the client's version last. The target and the architecture are not checked.
  std::size_t start = 1;
  while (start <= req.path.size()) {
    auto slash = req.path.find('/', start);
    parts.push_back(req.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (parts.size() == 5 && parts[1] == "updates") {
    std::string channel = param(req.query, "channel").value_or("stable");
    auto offer = cfg.updates.find(channel);
    // No offer on the channel, or a client already at or above the offered version, gets 204:
    // nothing to install.
    if (offer == cfg.updates.end() || compare_versions(offer->second.version, parts[4]) <= 0) {
      HttpResponse r;
      r.status = 204;
      r.content_type.clear();
      return r;
    }
    const UpdateOffer& o = offer->second;
    std::string file = "vardelle-" + o.version + ".tar.gz";
    // The package URL starts at the server root, since dispatch() does not strip a shop prefix
    // from "/v1/" paths.
    json body{{"version", o.version},
              {"notes", o.notes ? json(*o.notes) : json(nullptr)},
              {"pub_date", o.pub_date},
              {"url", ctx.server_root + "/v1/packages/" + channel + "/" + file}};
    // "missing" leaves the signature out, "broken" asks the signer for a bad one, and any other
    // value gives the normal one.
    if (o.signature != "missing")
      body["signature"] = base64_encode(ctx.signer->signature_file(o.package, file, o.signature == "broken"));
    if (!o.notes) body.erase("notes");
    return json_response(200, body.dump());
  }
  if (parts.size() == 4 && parts[1] == "packages") {
    // Only the version now on offer can be downloaded; once the offer changes, the earlier file
    // name answers 404.
    auto offer = cfg.updates.find(parts[2]);
    if (offer == cfg.updates.end() || parts[3] != "vardelle-" + offer->second.version + ".tar.gz")
      return not_found_page();
    HttpResponse r;
    r.content_type = "application/octet-stream";
    r.body = offer->second.package;
    return r;
  }
  return not_found_page();
}

}  // namespace tavo_fakeshop
