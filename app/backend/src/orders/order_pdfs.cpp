// "orders_pdf": the shop's invoices, delivery slips and credit slips, opened
// as one merged document or saved one file per document.

#include <fstream>
#include <set>

#include "accounting/accounting.hpp"
#include "files/downloads.hpp"
#include "orders/orders.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/base64.hpp"
#include "tavo_base/clock.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/unicode.hpp"
#include "tavo_connector/shop_connector.hpp"

namespace tavo_app_lib::orders {

namespace json = tavo_base::json;
namespace fs = std::filesystem;

const json::Kind& tavo_json_kind(const PdfResult*) {
  static const json::Record<PdfResult> kind{"PdfResult", json::field("path", &PdfResult::path),
                                            json::field("files", &PdfResult::files),
                                            json::field("missing", &PdfResult::missing)};
  return kind;
}

namespace {

constexpr std::size_t kMostIds = 500;

struct DocumentKind {
  std::string_view kind;
  std::string_view word;
};
constexpr DocumentKind kDocumentKinds[] = {
    {"invoice", "factures"}, {"delivery", "bons-de-livraison"}, {"slip", "avoirs"}};

OrdersResult<void> make_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(io(error));
  return {};
}

OrdersResult<std::string> decode(std::string_view base64) {
  auto bytes = tavo_base::base64::decode(base64);
  if (!bytes) return std::unexpected(AppError::server("PDF illisible : " + bytes.error()));
  return std::move(*bytes);
}

// The longest file name, in bytes, of the file systems this runs on.
constexpr std::size_t kMostNameBytes = 255;

// `stem` cut between two characters so that it fits a file name with `tail`
// after it: a document's name is the shop's text, of any length.
std::string fitted(std::string_view stem, std::string_view tail) {
  const std::size_t room = kMostNameBytes - tail.size();
  std::size_t kept = 0;
  while (kept < stem.size()) {
    const std::size_t next = kept + tavo_base::unicode::decode_at(stem, kept).length;
    if (next > room) break;
    kept = next;
  }
  return std::string(stem.substr(0, kept)) + std::string(tail);
}

// A file name no earlier document of the export took: a repeated name takes
// the order's id, then a number, each checked in turn ("A-2" may already be
// another document's own name).
std::string unused_name(std::string_view stem, std::uint64_t order_id, std::set<std::string>& used) {
  std::string name = fitted(stem, ".pdf");
  for (std::uint64_t n = 1; !used.insert(name).second; ++n) {
    const std::string tail =
        "-" + std::to_string(order_id) + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".pdf";
    name = fitted(stem, tail);
  }
  return name;
}

// Through a temporary file, so that a viewer never sees half a document.
OrdersResult<void> write_file(const fs::path& path, std::string_view bytes) {
  if (auto written = tavo_base::write_file_atomic(path, bytes); !written) {
    return std::unexpected(AppError::server(written.error()));
  }
  return {};
}

}  // namespace

AppError io(const std::error_code& error) { return AppError::server(error.message()); }

std::string file_name(std::string_view name) {
  std::string safe = import::safe_file_name(name);
  return safe.empty() ? std::string("document") : safe;
}

namespace {

// Export mode: one file per document, in the folder `folder_name` of the
// application's folder of the Downloads folder, then that folder opened.
OrdersResult<PdfResult> save_documents(Host& host, const std::vector<tavo_connector::PdfDocument>& documents,
                                       const std::string& folder_name, PdfResult out) {
  const fs::path downloads = host.downloads_dir();
  if (downloads.empty()) return std::unexpected(AppError::server("dossier Téléchargements introuvable"));
  const fs::path folder = downloads / "Vardelle" / folder_name;
  if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
  std::set<std::string> used;
  for (const auto& document : documents) {
    const std::string name = unused_name(file_name(document.name), document.order_id, used);
    auto bytes = decode(document.pdf);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (auto written = write_file(folder / name, *bytes); !written) return std::unexpected(written.error());
    ++out.files;
  }
  if (auto opened = host.open_path(folder); !opened) return std::unexpected(AppError::server(opened.error()));
  out.path = folder.string();
  return out;
}

// Open mode: the merged document written to the cache folder and opened.
OrdersResult<PdfResult> open_merged(Host& host, std::string_view pdf, const std::string& file_name, PdfResult out) {
  const fs::path cache = host.cache_dir();
  if (cache.empty()) return std::unexpected(AppError::server("dossier de cache introuvable"));
  const fs::path folder = cache / "pdf";
  if (auto made = make_folder(folder); !made) return std::unexpected(made.error());
  const fs::path file = folder / file_name;
  auto bytes = decode(pdf);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (auto written = write_file(file, *bytes); !written) return std::unexpected(written.error());
  out.files = 1;
  out.path = file.string();
  if (auto opened = host.open_path(file); !opened) {
    return std::unexpected(AppError::server("ouverture du PDF : " + opened.error()));
  }
  return out;
}

}  // namespace

OrdersResult<PdfResult> orders_pdf(Host& host, const catalog::Current& current, std::span<const std::uint64_t> ids,
                                   std::string_view kind, std::string_view mode, const std::optional<std::string>& from,
                                   const std::optional<std::string>& to) {
  auto session = catalog::session(current);
  if (!session) return std::unexpected(std::move(session.error()));
  const auto* known = std::find_if(std::begin(kDocumentKinds), std::end(kDocumentKinds),
                                   [&](const DocumentKind& k) { return k.kind == kind; });
  if (known == std::end(kDocumentKinds)) {
    return std::unexpected(AppError::validation("document : delivery, invoice ou slip"));
  }
  if (ids.size() > kMostIds) {
    return std::unexpected(AppError::validation(std::to_string(kMostIds) + " commandes au plus par lot"));
  }
  const bool export_mode = mode == "export";
  tavo_connector::PdfQuery query;
  query.ids.assign(ids.begin(), ids.end());
  query.doc_type = std::string(kind);
  query.split = export_mode;
  const std::string now = std::to_string(host.clock().unix_seconds());
  std::string folder_name = std::string(known->word) + "-" + now;
  if (from && to) {
    if (!accounting::valid_date(*from) || !accounting::valid_date(*to)) {
      return std::unexpected(AppError::validation("période : dates AAAA-MM-JJ attendues"));
    }
    query.period = tavo_connector::PdfQuery::Period{*from, *to};
    folder_name = std::string(known->word) + "-" + *from + "_" + *to;
  }
  auto answer = (*session)->shop_connector->order_pdf(query);
  if (!answer) return std::unexpected(std::move(answer.error()));

  PdfResult out;
  out.missing = std::move(answer->missing);
  if (export_mode) {
    const std::optional<std::vector<tavo_connector::PdfDocument>> documents = std::move(answer->documents);
    if (!documents || documents->empty()) return out;
    return save_documents(host, *documents, folder_name, std::move(out));
  }
  if (answer->pdf.empty()) return out;
  return open_merged(host, answer->pdf, std::string(known->word) + "-" + now + ".pdf", std::move(out));
}

}  // namespace tavo_app_lib::orders
