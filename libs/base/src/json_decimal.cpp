// Decimal kinds, apart so that only readers of decimals need the decimal type.

#include "json_internal.hpp"
#include "tavo_base/json.hpp"
#include "tavo_base/json_typescript.hpp"

namespace tavo_base::json {

namespace {

// Both kinds write through here, so the output is a quoted JSON string, the one form their readers
// accept; a bare number would come back as an invalid type.
void write_decimal(std::string& out, const Decimal& d) {
  out += '"';
  out += d.to_string();
  out += '"';
}

// A decimal that must be there as a string: JSON numbers and null fail as an invalid type, and
// text that Decimal::parse refuses fails as an invalid value.
class DecimalKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    if (n.type() != Type::String) return r.invalid_type(n, kDecimalExpected);
    auto parsed = Decimal::parse(n.string());
    if (!parsed) return r.invalid_value(n, kDecimalExpected);
    *static_cast<Decimal*>(out) = *parsed;
    return true;
  }
  void write(std::string& out, const void* value) const override {
    write_decimal(out, *static_cast<const Decimal*>(value));
  }
  std::string typescript(TypeScript& ts) const override { return ts.decimal_text(); }
};

// A decimal that may be absent: null and "" both succeed without touching the destination, so the
// caller must hand in an empty optional to get an empty result.
class DecimalTextKind final : public Kind {
 public:
  bool read(Reader& r, Node n, void* out) const override {
    auto& v = *static_cast<std::optional<Decimal>*>(out);
    if (n.type() == Type::Null) return true;
    if (n.type() != Type::String) return r.invalid_type(n, kDecimalExpected);
    if (n.string().empty()) return true;
    auto parsed = Decimal::parse(n.string());
    // Reports the error of Decimal::parse itself, not the general expectation that DecimalKind
    // gives.
    if (!parsed) return r.fail(parsed.error(), n.end_offset());
    v = *parsed;
    return true;
  }
  void write(std::string& out, const void* value) const override {
    const auto& v = *static_cast<const std::optional<Decimal>*>(value);
    if (v) {
      write_decimal(out, *v);
    } else {
      out += "null";
    }
  }
  // Lets RecordBase::read_object accept a record without this key.
  bool optional() const override { return true; }
  std::string typescript(TypeScript& ts) const override { return ts.decimal_text() + " | null"; }
};

}  // namespace

const Kind& KindOf<Decimal>::get() {
  static const DecimalKind kind;
  return kind;
}
const Kind& decimal_text() {
  static const DecimalTextKind kind;
  return kind;
}

}  // namespace tavo_base::json
