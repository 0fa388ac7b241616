#pragma once
// The page's TypeScript declarations of JSON kinds.
//
// Every kind answers its type expression (Kind::typescript); records,
// named unit enumerations and tagged enumerations also declare a named type
// here, once, the first time they are met:
//
//   record            → export interface Name { key: Type; … }   (declaration order;
//                       "key?:" in what the page sends when the field may be absent)
//   unit enumeration  → export type Name = "a" | "b";
//   tagged enumeration→ export type Name = { kind: "a"; … } | { kind: "b" };
//   optional          → T | null        vector → T[]      pair → [A, B]
//   map               → Record<string, V>
//   decimal           → DecimalText (text, never a JSON number)
//   integers, double  → number
//
// Two kinds that bear one name would give the page one type for two shapes:
// they are recorded as clashes, which the generator refuses.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavo_base::json {

class Kind;

class TypeScript {
 public:
  // The type expression of `kind`.
  std::string type_of(const Kind& kind);

  // Reserves the declaration of `name` for `owner`. True when the caller must
  // now write it (then call `define`); false when it is already declared or
  // being written (recursive types), or when another kind holds the name.
  bool reserve(std::string_view name, const Kind* owner);
  void define(std::string_view name, std::string declaration);

  // Whether the types declared from now on describe what the page sends
  // (command arguments: fields the reader does without are optional) or
  // what it receives. A record met both ways keeps its first declaration:
  // walk the arguments first.
  void set_sending(bool sending) { sending_ = sending; }
  bool sending() const { return sending_; }

  // "DecimalText", declared on first use.
  std::string decimal_text();

  // The declarations in order of first use, separated by blank lines.
  std::string text() const;
  const std::vector<std::string>& clashes() const { return clashes_; }

 private:
  struct Entry {
    const Kind* owner;
    std::string declaration;
  };
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<Entry> entries_;
  std::vector<std::string> clashes_;
  bool sending_ = false;
};

// "\"text\"" as a TypeScript string literal.
std::string typescript_literal(std::string_view text);

}  // namespace tavo_base::json
