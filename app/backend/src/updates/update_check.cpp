// The release channel, the question to the update service and the
// background check.

#include <charconv>
#include <compare>
#include <nlohmann/json.hpp>
#include <vector>

#include "event_list.hpp"
#include "journal/ui_state.hpp"
#include "settings/settings.hpp"
#include "tavo_app_lib/host.hpp"
#include "tavo_base/json.hpp"
#include "update_service.hpp"

#ifndef TAVO_UPDATE_BASE_URL
#error "TAVO_UPDATE_BASE_URL is set by the build"
#endif

namespace tavo_app_lib::updates {

namespace fs = std::filesystem;
namespace json = tavo_base::json;

namespace {

// The maker's update key. Only its public half belongs here: packages are
// signed elsewhere, with a secret key that never enters the source tree.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDdDOTdGRDVCNUQyMjhBNDUKUldSRmlpSmRXLzJYZkNNS0prUmc0S3pX"
    "V2tUY1lhOTBGeXpVUlVrd0gvTnZ6Vmd0K2lWNW5XVHoK";

constexpr std::chrono::seconds kCheckTimeout{30};

// The folder "<root>/<version folder>" that holds bin/<executable>, when
// "<root>/current" links to it; empty otherwise.
fs::path install_root_of(const fs::path& executable) {
  // For "/opt/app/v2/bin/run" the version folder is "/opt/app/v2" and the root "/opt/app". A path
  // too short for this, such as "/run", gives "/" for both and is turned down below.
  const fs::path version_folder = executable.parent_path().parent_path();
  const fs::path root = version_folder.parent_path();
  if (version_folder.empty() || root.empty() || root == version_folder) return {};
  std::error_code error;
  if (!fs::is_symlink(root / "current", error)) return {};
  const fs::path linked = fs::canonical(root / "current", error);
  // The error is tested twice because the second canonical call overwrites it: first for the link,
  // then for the version folder. Comparing canonical paths lets the link be relative or pass
  // through other links.
  if (error || linked != fs::canonical(version_folder, error) || error) return {};
  return root;
}

// The pre-release parts are views into the parsed text, which must outlive this value. The build
// part after "+" is checked by the parser but not kept, so it has no effect on the order.
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string_view> pre;
};

bool numeric(std::string_view part) {
  return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

// Stricter than numeric(): "0" is a number, "01" is not, and neither are digits that overflow 64
// bits.
std::optional<std::uint64_t> number(std::string_view part) {
  if (!numeric(part) || (part.size() > 1 && part[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "1..2" gives three parts and an empty text gives one. The callers rely
// on this to turn down doubled or trailing dots.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

bool identifier(std::string_view part) {
  return !part.empty() && part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
                              std::string_view::npos;
}

// For "1.2.0-beta.2+b-5" the part after "+" is cut first, because it may hold a dash of its own.
// The first dash then splits off "beta" and "2", and "1.2.0" remains as the three numbers.
std::optional<SemVer> parse_semver(std::string_view text) {
  const auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    for (const auto part : split(text.substr(plus + 1), '.')) {
      if (!identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemVer out;
  const auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    out.pre = split(text.substr(dash + 1), '.');
    for (const auto part : out.pre) {
      // An identifier made of digits must also be a valid number, so "1.0.0-01" is unreadable
      // while "1.0.0-0a" is accepted.
      if (!identifier(part) || (numeric(part) && !number(part))) return std::nullopt;
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  out.major = *major;
  out.minor = *minor;
  out.patch = *patch;
  return out;
}

int sign(std::strong_ordering order) {
  if (order < 0) return -1;
  return order > 0 ? 1 : 0;
}

// One dot-separated identifier of two pre-releases: numbers by value, and
// below any text.
int compare_identifier(std::string_view a, std::string_view b) {
  const bool na = numeric(a);
  const bool nb = numeric(b);
  const auto va = number(a);
  const auto vb = number(b);
  // Digits too many for a number, or with a leading zero, compare as text.
  if (va && vb) return sign(*va <=> *vb);
  // One side is digits and the other is not: "10" ranks below "beta".
  if (na != nb) return na ? -1 : 1;
  return sign(a <=> b);
}

int compare_pre(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  // A release ranks above its pre-releases.
  if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
  // The first differing identifier decides, so "beta.2" is below "beta.10". If one list is the
  // start of the other, the longer ranks higher: "beta" is below "beta.1".
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (const int c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  return sign(a.size() <=> b.size());
}

// A member of another type, null included, counts as absent, so get() is not reached with a value
// it would throw on.
std::optional<std::string> text_member(const nlohmann::json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

const json::Kind& tavo_json_kind(const UpdateInfo*) {
  static const json::Record<UpdateInfo> kind{
      "UpdateInfo", json::field("current", &UpdateInfo::current), json::field("channel", &UpdateInfo::channel),
      json::field("version", &UpdateInfo::version), json::field("notes", &UpdateInfo::notes)};
  return kind;
}

Settings Settings::for_this_build() {
  Settings settings;
  settings.base_url = TAVO_UPDATE_BASE_URL;
  settings.public_key = std::string(kPublicKey);
  settings.current_version = std::string(settings::app_version());
  settings.target = std::string(settings::os_name());
  settings.arch = settings::machine_arch();
  std::error_code error;
  // If the link cannot be read, or the executable is not in the expected layout, install_root
  // stays empty and install() refuses to go on.
  if (const fs::path self = fs::read_symlink("/proc/self/exe", error); !error) {
    settings.install_root = install_root_of(self);
  }
  return settings;
}

// Gives -1, 0 or 1, and nothing when either text is unreadable. Numbers are compared by value: for
// "1.10.0" and "1.9.3" the majors are equal and 10 is above 9, so the result is 1.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  const auto x = parse_semver(a);
  const auto y = parse_semver(b);
  if (!x || !y) return std::nullopt;
  for (const auto& [p, q] :
       {std::pair{x->major, y->major}, std::pair{x->minor, y->minor}, std::pair{x->patch, y->patch}}) {
    if (p != q) return p < q ? -1 : 1;
  }
  return compare_pre(x->pre, y->pre);
}

AppError update_error(std::string_view detail) { return AppError::network("mises à jour : " + std::string(detail)); }

std::string channel(bulk::JournalState& journal) {
  const auto stored = ui_state::get(journal, ui_state::kUpdateChannel);
  // The first value_or covers a failed read of the journal, the second a channel that was never
  // stored. Both end in "stable".
  return stored.value_or(std::nullopt).value_or("") == "beta" ? "beta" : "stable";
}

std::expected<void, AppError> set_channel(bulk::JournalState& journal, std::string_view requested) {
  // Any request other than "beta" is stored as "stable" instead of being refused.
  const std::string_view value = requested == "beta" ? "beta" : "stable";
  return ui_state::set(journal, ui_state::kUpdateChannel, value);
}

std::string endpoint(const Settings& settings, std::string_view channel) {
  return settings.base_url + "/v1/updates/" + settings.target + "/" + settings.arch + "/" + settings.current_version +
         "?channel=" + std::string(channel);
}

// Shared by the update question and the package download, which differ in their time limit alone.
// Both therefore go over HTTPS with the same certificate setting.
std::expected<tavo_connector::HttpClient, AppError> service_client(const Settings& settings,
                                                                   std::chrono::milliseconds total_timeout) {
  tavo_connector::HttpClientOptions options;
  options.https_only = true;
  options.pinned_ca_pem = settings.pinned_ca_pem;
  options.total_timeout = total_timeout;
  auto client = tavo_connector::HttpClient::create(options);
  if (!client) return std::unexpected(update_error(client.error()));
  return std::move(*client);
}

// Two levels of result: an error means the question failed, while a success holding no offer means
// there is nothing newer to install.
std::expected<std::optional<Offer>, AppError> fetch_offer(const Settings& settings, std::string_view channel) {
  auto client = service_client(settings, kCheckTimeout);
  if (!client) return std::unexpected(client.error());
  const auto response = client->send(tavo_connector::HttpRequest::get(endpoint(settings, channel)));
  if (!response) return std::unexpected(update_error(response.error().text));
  if (response->status == 204) return std::nullopt;
  if (response->status != 200) {
    return std::unexpected(update_error("le service a répondu " + std::to_string(response->status)));
  }
  // The last argument turns exceptions off: malformed JSON comes back as a discarded value, tested
  // on the next line.
  const auto body = nlohmann::json::parse(response->body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::unexpected(update_error("réponse illisible"));
  Offer offer;
  const auto version = text_member(body, "version");
  const auto url = text_member(body, "url");
  const auto signature = text_member(body, "signature");
  if (!version || !url || !signature) return std::unexpected(update_error("réponse illisible"));
  offer.version = *version;
  offer.url = *url;
  offer.signature = *signature;
  offer.notes = text_member(body, "notes");
  const auto newer = compare_versions(offer.version, settings.current_version);
  if (!newer) return std::unexpected(update_error("version illisible : " + offer.version));
  // The service's choice is checked here too. When 1.4.0 is running, an offer of 1.4.0 or
  // 1.4.0-beta.2 counts as no offer.
  if (*newer <= 0) return std::nullopt;
  return offer;
}

// Leaves `version` unset when there is nothing newer, which is how the background check decides
// whether to emit its event.
std::expected<UpdateInfo, AppError> check(const Settings& settings, bulk::JournalState& journal) {
  UpdateInfo info;
  info.channel = channel(journal);
  info.current = settings.current_version;
  auto offer = fetch_offer(settings, info.channel);
  if (!offer) return std::unexpected(offer.error());
  if (const std::optional<Offer>& found = *offer) {
    info.version = found.value().version;
    info.notes = found.value().notes;
  }
  return info;
}

// Stops an earlier check first, so at most one thread runs. The thread shares ownership of the
// host and the signal but holds the journal by reference, so the journal must outlive it.
void PeriodicCheck::start(std::shared_ptr<Host> host, bulk::JournalState& journal, Settings settings) {
  stop();
  auto signal = std::make_shared<Signal>();
  signal_ = signal;
  thread_ = std::thread([signal, host = std::move(host), &journal, settings = std::move(settings)] {
    // True when the wait ended because the check was stopped.
    const auto sleep = [&](std::chrono::seconds duration) {
      std::unique_lock lock(signal->mutex);
      // The predicate is also tested before waiting, so a stop made during a check ends the next
      // wait at once, and a spurious wake-up does not end it early.
      return signal->wake.wait_for(lock, duration, [&] { return signal->stopped; });
    };
    if (sleep(settings.first_check)) return;
    for (;;) {
      // A failed check is dropped without notice, and the next one comes after the usual period.
      if (auto info = check(settings, journal); info && info->version) {
        events::emit(*host, events::kUpdateAvailable, *info);
      }
      if (sleep(settings.check_period)) return;
    }
  });
}

void PeriodicCheck::stop() {
  if (signal_) {
    // The flag is set under the mutex so that the change cannot fall between the thread's test and
    // its wait, where the notification would be lost.
    std::lock_guard lock(signal_->mutex);
    signal_->stopped = true;
  }
  if (signal_) signal_->wake.notify_all();
  // Waits for a check in progress to finish, since the flag is looked at only between checks.
  // Without a started thread this does nothing, so stop() may be called again.
  if (thread_.joinable()) thread_.join();
  signal_.reset();
}

}  // namespace tavo_app_lib::updates
