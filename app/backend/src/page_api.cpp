#include "page_api.hpp"

#include <algorithm>
#include <array>

#include "command_table.hpp"
#include "event_list.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_typescript.hpp"

namespace tavo_app_lib {

namespace json = tavo_base::json;

std::vector<events::Declared> events::all() {
  return {
      {kSyncProgress.name, &json::KindOf<tavo_engine::Progress>::get()},
      {kSalesProgress.name, &json::KindOf<tavo_engine::Progress>::get()},
      {kBulkProgress.name, &json::KindOf<tavo_engine::BulkProgress>::get()},
      {kUpdateAvailable.name, &json::KindOf<updates::UpdateInfo>::get()},
  };
}

namespace {

constexpr std::string_view kHeader =
    "// The back end's commands and events as the page sees them, generated from\n"
    "// the command table: do not edit. `cmake --build build-asan --target page-api`\n"
    "// writes it again; a test fails while it differs from the back end.\n"
    "\n"
    "/** Sends one command: its name and one JSON object of camelCase arguments. */\n"
    "export type Send = <T>(name: string, args: Record<string, unknown>) => Promise<T>;\n";

// "catalog_query" → "catalogQuery".
std::string method_name(std::string_view command) {
  std::string out;
  bool upper = false;
  for (char c : command) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

// Keys that cannot name a parameter.
bool reserved(std::string_view key) {
  static constexpr std::array<std::string_view, 12> kWords{"case",   "default", "delete", "do",  "for",  "function",
                                                           "import", "in",      "new",    "var", "with", "class"};
  return std::ranges::find(kWords, key) != kWords.end();
}

// The method's parameters, typed as what the page sends.
std::string client_parameters(json::TypeScript& ts, const Command& command, std::string& object) {
  std::string parameters;
  for (const Argument& argument : command.arguments) {
    const std::string key(argument.key);
    const std::string name = reserved(key) ? key + "Value" : key;
    std::string type = ts.type_of(*argument.kind);
    if (argument.optional && !argument.kind->optional()) type += " | null";
    if (!parameters.empty()) parameters += ", ";
    parameters += name + ": " + type;
    if (!object.empty()) object += ", ";
    object += name == key ? key : key + ": " + name;
  }
  return parameters;
}

std::string client_method(const Command& command, const std::string& parameters, const std::string& object,
                          const std::string& result) {
  const std::string head = "    " + method_name(command.name) + ": (" + parameters + ") =>";
  const std::string call = "send<" + result + ">(" + json::typescript_literal(command.name) + ", {" +
                           (object.empty() ? "" : " " + object + " ") + "}),\n";
  // One line when it fits the page's 120 columns.
  if (head.size() + call.size() <= 120) return head + " " + call;
  return head + "\n      " + call;
}

}  // namespace

std::expected<std::string, std::string> page_api_typescript() {
  const CommandTable table;
  json::TypeScript ts;

  // Arguments first: a record the page both sends and receives is declared
  // as sent.
  ts.set_sending(true);
  std::vector<std::pair<std::string, std::string>> signatures;  // parameters, argument object
  for (const Command& command : table.all()) {
    std::string object;
    std::string parameters = client_parameters(ts, command, object);
    signatures.emplace_back(std::move(parameters), std::move(object));
  }
  ts.set_sending(false);

  std::string client =
      "/** One method per command, named after it in lower camel case, taking its arguments in order. */\n"
      "export function createGeneratedClient(send: Send) {\n  return {\n";
  std::string names = "/** The names of the commands the back end answers. */\nexport const COMMAND_NAMES = [\n";
  for (std::size_t i = 0; i < table.all().size(); ++i) {
    const Command& command = table.all()[i];
    const std::string result = command.result ? ts.type_of(*command.result) : "null";
    client += client_method(command, signatures[i].first, signatures[i].second, result);
    names += "  " + json::typescript_literal(command.name) + ",\n";
  }
  client += "  };\n}\n";
  names += "] as const;\n";

  std::string payloads =
      "/** The back end's events and the payload each carries. */\nexport interface EventPayloads {\n";
  for (const events::Declared& event : events::all()) {
    payloads += "  " + json::typescript_literal(event.name) + ": " + ts.type_of(*event.payload) + ";\n";
  }
  payloads += "}\n";

  if (!ts.clashes().empty()) {
    std::string names_text;
    for (const std::string& name : ts.clashes()) names_text += (names_text.empty() ? "" : ", ") + name;
    return std::unexpected("two kinds bear one TypeScript name: " + names_text);
  }
  return std::string(kHeader) + "\n" + ts.text() + "\n" + payloads + "\n" + names + "\n" + client;
}

}  // namespace tavo_app_lib
