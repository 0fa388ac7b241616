#pragma once
// The ending of a counted French word: "1 produit", "2 produits". The texts
// count none in two ways: the plans' labels as French grammar does, singular
// ("0 produit"); the import lines' and journal's details as plural
// ("0 champs", "0 lignes").

#include <cstdint>

namespace tavo_base {

enum class Zero { Singular, Plural };

// "s" when `count` reads as plural, else "".
constexpr const char* plural(std::uint64_t count, Zero zero = Zero::Singular) {
  const bool many = count >= 2 || (count == 0 && zero == Zero::Plural);
  return many ? "s" : "";
}

}  // namespace tavo_base
