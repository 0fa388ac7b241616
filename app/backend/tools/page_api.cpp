// Writes or checks the page's generated API (app/frontend/src/api/generated.ts).
//
//   tavo-page-api --write PATH   writes the file
//   tavo-page-api --check PATH   fails when the file differs; with
//                                TAVO_PAGE_FIXTURES=write it writes instead,
//                                as the recorded page answers do

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "page_api.hpp"
#include "tavo_base/file.hpp"

namespace {

int usage() {
  std::cerr << "usage: tavo-page-api --write|--check PATH\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view mode = argv[1];
  const std::filesystem::path path = argv[2];
  if (mode != "--write" && mode != "--check") return usage();

  auto text = tavo_app_lib::page_api_typescript();
  if (!text) {
    std::cerr << "tavo-page-api: " << text.error() << "\n";
    return 1;
  }
  const char* fixtures = std::getenv("TAVO_PAGE_FIXTURES");
  const bool write = mode == "--write" || (fixtures != nullptr && std::string_view(fixtures) == "write");
  if (write) {
    if (auto written = tavo_base::write_file_atomic(path, *text); !written) {
      std::cerr << "tavo-page-api: " << path.string() << ": " << written.error() << "\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream committed;
  committed << in.rdbuf();
  if (!in.is_open() || committed.str() != *text) {
    std::cerr << "tavo-page-api: " << path.string()
              << " differs from the back end's commands: run `cmake --build build-asan --target page-api`\n";
    return 1;
  }
  return 0;
}
