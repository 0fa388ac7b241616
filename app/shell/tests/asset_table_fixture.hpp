#pragma once
// A small asset table built in memory, as the build lays it out.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_app/assets.hpp"

namespace tavo_app::testing {

class FakeAssets {
 public:
  FakeAssets() = default;
  // The table points into this object's storage.
  FakeAssets(const FakeAssets&) = delete;
  FakeAssets& operator=(const FakeAssets&) = delete;

  FakeAssets& add(std::string path, std::string type, std::string body) {
    paths_.push_back(std::move(path));
    types_.push_back(std::move(type));
    data_.push_back(std::move(body));
    files_.push_back({paths_.back(),
                      types_.back(),
                      {reinterpret_cast<const unsigned char*>(data_.back().data()), data_.back().size()}});
    return *this;
  }

  AssetTable table() const { return AssetTable{files_, "window.__init = 1;", global_, documents_}; }

  std::vector<std::string_view> global_{"'sha256-GLOBAL'"};
  std::vector<std::string_view> document_hashes_{"'sha256-DOC'"};
  std::vector<DocumentHashes> documents_{{"/index.html", {}}};

 private:
  std::deque<std::string> paths_, types_, data_;
  std::vector<EmbeddedFile> files_;
};

}  // namespace tavo_app::testing
