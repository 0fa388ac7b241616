// A workbook names its parts through relationships: the package's own
// relationships lead to the workbook part, whose relationships lead to each
// sheet (by the id the sheet list gives) and to the shared strings.

#include <cstdint>
#include <memory>
#include <vector>

#include "xlsx.hpp"
#include "xml_scan.hpp"
#include "xml_stream.hpp"

namespace tavo_import::xlsx {

namespace {

struct Relationship {
  std::string id;
  std::string type;
  std::string target;
};

// Lists are bounded like the container's entries: each names a part.
class ListHandler : public XmlHandler {
 public:
  explicit ListHandler(std::uint64_t limit) : limit_(limit) {}
  std::expected<void, std::string> end(std::string_view) override { return {}; }
  void text(std::string_view) override {}
  bool over() const { return over_; }

 protected:
  std::expected<void, std::string> count() {
    if (++count_ <= limit_) return {};
    over_ = true;
    return std::unexpected("plus de " + std::to_string(limit_) + " éléments");
  }

 private:
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
  bool over_ = false;
};

class RelationshipsHandler : public ListHandler {
 public:
  using ListHandler::ListHandler;
  std::expected<void, std::string> start(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "Relationship" && attributes.get("TargetMode") != "External") {
      if (auto counted = count(); !counted) return counted;
      found.push_back({std::string(attributes.get("Id")), std::string(attributes.get("Type")),
                       std::string(attributes.get("Target"))});
    }
    return {};
  }

  std::vector<Relationship> found;
};

// The sheet list of the workbook part: each sheet's relationship id, in order.
class SheetListHandler : public ListHandler {
 public:
  using ListHandler::ListHandler;
  std::expected<void, std::string> start(std::string_view name, const XmlAttributes& attributes) override {
    if (name != "sheet") return {};
    if (auto counted = count(); !counted) return counted;
    ids.emplace_back(attributes.get("id", true));
    return {};
  }

  std::vector<std::string> ids;
};

bool type_is(std::string_view type, std::string_view kind) {
  return type.size() > kind.size() && type.ends_with(kind) && type[type.size() - kind.size() - 1] == '/';
}

std::string_view folder_of(std::string_view part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
}

// The part a relationship of `source` targets: relative to the source's
// folder, or from the package root when it starts with "/".
std::string resolve(std::string_view source, std::string_view target) {
  std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : std::string(folder_of(source)) + std::string(target);
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(segment);
  }
  std::string path;
  for (std::string_view segment : segments) {
    if (!path.empty()) path.push_back('/');
    path.append(segment);
  }
  return path;
}

std::string relationships_of(std::string_view part) {
  std::size_t slash = part.rfind('/');
  std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(folder_of(part)) + "_rels/" + std::string(file) + ".rels";
}

// Reads the list in part `name` into `handler`, made afresh for each read.
template <class Handler>
std::expected<void, PartError> read_list(const ZipArchive& archive, const std::string& name,
                                         const WorkbookLimits& limits, std::unique_ptr<Handler>& handler) {
  return parse_part(archive, name, limits, [&]() -> XmlHandler& {
    handler = std::make_unique<Handler>(limits.entries);
    return *handler;
  });
}

// A bound passed is the sheet's failure, whichever part passed it.
Failure failure_of(PartError error, const ListHandler& handler) {
  bool bound = error.kind == PartError::Kind::TooLarge || handler.over();
  return {bound ? Failure::Kind::Sheet : Failure::Kind::Workbook, std::move(error.text)};
}

}  // namespace

std::expected<void, PartError> parse_part(const ZipArchive& archive, const std::string& name,
                                          const WorkbookLimits& limits, const FreshHandler& fresh) {
  {
    XmlScan scan(fresh());
    auto streamed = archive.stream(name, limits.part_bytes, [&](std::string_view chunk) { return scan.feed(chunk); });
    if (streamed) {
      auto finished = scan.finish();
      if (finished) return {};
      if (!scan.gave_up()) return std::unexpected(PartError{PartError::Kind::Refused, std::move(finished.error())});
    } else if (streamed.error().kind == PartError::Kind::Missing ||
               (streamed.error().kind == PartError::Kind::Refused && !scan.gave_up())) {
      return streamed;  // no part, or the handler's refusal
    }
  }
  // The scanner gave up, or the container failed under it (the general
  // parser may find the XML at fault first): the general parser reads the
  // part again, and its answer stands.
  XmlStream xml(name, fresh());
  if (auto streamed = archive.stream(name, limits.part_bytes, [&](std::string_view chunk) { return xml.feed(chunk); });
      !streamed) {
    return streamed;
  }
  if (auto finished = xml.finish(); !finished) {
    return std::unexpected(PartError{PartError::Kind::Refused, std::move(finished.error())});
  }
  return {};
}

std::expected<SheetParts, Failure> first_sheet(const ZipArchive& archive, const WorkbookLimits& limits) {
  std::string workbook = "xl/workbook.xml";
  std::unique_ptr<RelationshipsHandler> package;
  if (auto parsed = read_list(archive, "_rels/.rels", limits, package); !parsed) {
    if (parsed.error().kind != PartError::Kind::Missing) {
      return std::unexpected(failure_of(std::move(parsed.error()), *package));
    }
  }
  for (const Relationship& relationship : package->found) {
    if (type_is(relationship.type, "officeDocument")) {
      workbook = resolve("", relationship.target);
      break;
    }
  }

  std::unique_ptr<SheetListHandler> sheets;
  if (auto parsed = read_list(archive, workbook, limits, sheets); !parsed) {
    return std::unexpected(failure_of(std::move(parsed.error()), *sheets));
  }
  std::unique_ptr<RelationshipsHandler> links;
  if (auto parsed = read_list(archive, relationships_of(workbook), limits, links); !parsed) {
    return std::unexpected(failure_of(std::move(parsed.error()), *links));
  }

  SheetParts parts;
  for (const Relationship& link : links->found) {
    if (type_is(link.type, "sharedStrings")) {
      parts.shared_strings = resolve(workbook, link.target);
      break;
    }
  }
  for (const std::string& id : sheets->ids) {
    for (const Relationship& link : links->found) {
      if (link.id == id && type_is(link.type, "worksheet")) {
        parts.sheet = resolve(workbook, link.target);
        return parts;
      }
    }
  }
  return std::unexpected(Failure{Failure::Kind::NoSheet, {}});
}

}  // namespace tavo_import::xlsx
