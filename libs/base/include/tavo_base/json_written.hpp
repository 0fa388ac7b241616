#pragma once
// The JSON text this writer made of a T, kept as text: a large answer read
// from rows the caches stored in this form is written back as it is rather
// than decoded and written again. The page's type is T's; reading one decodes
// a T and keeps its text.

#include <string>

#include "tavo_base/json.hpp"

namespace tavo_base::json {

template <class T>
struct Written {
  std::string text;
};

// A record's written text cut around its first member, an empty sequence:
// the text before that "[]" and the text after it. A large list is then
// written in place between the two, row by row, as the only copy of its rows
// ever held.
struct WrittenAround {
  std::string before;
  std::string after;
};
template <class T>
WrittenAround written_around_first_sequence(const T& record) {
  std::string written = ::tavo_base::json::write(record);
  const std::size_t items = written.find("[]");
  return {written.substr(0, items), written.substr(items + 2)};
}
namespace detail {
template <class T>
class WrittenKind final : public Kind {
 public:
  bool read(Reader& reader, Node node, void* out) const override {
    T value{};
    if (!KindOf<T>::get().read(reader, node, &value)) return false;
    static_cast<Written<T>*>(out)->text = ::tavo_base::json::write(value);
    return true;
  }
  void write(std::string& out, const void* value) const override { out += static_cast<const Written<T>*>(value)->text; }
  std::string typescript(TypeScript& ts) const override { return KindOf<T>::get().typescript(ts); }
};
}  // namespace detail
template <class T>
struct KindOf<Written<T>> {
  static const Kind& get() {
    static const detail::WrittenKind<T> kind;
    return kind;
  }
};

}  // namespace tavo_base::json
