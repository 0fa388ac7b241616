// The column mapping proposed when a file is opened, from its headers.

#include <array>
#include <bitset>
#include <initializer_list>

#include "tavo_base/unicode.hpp"
#include "tavo_import/plan.hpp"

namespace tavo_import::plan {

namespace {

// Aliases in normal form, per field in declaration order.
const std::array<std::initializer_list<std::string_view>, kFieldCount> kAliases{{
    {"reference", "ref", "reffourn", "sku", "referenceproduit", "code", "codearticle"},
    {"ean", "ean13", "gencod", "gtin", "codebarre", "codebarres", "barcode"},
    {"nom", "libelle", "designation", "name", "titre", "produit", "nomproduit"},
    {"prixachat", "achat", "prixachatht", "pa", "cout", "wholesaleprice", "prixrevient"},
    {"prixht", "prixventeht", "pvht", "price", "prix"},
    {"prixttc", "prixventettc", "pvttc", "ttc", "pvc", "pvconseille", "prixconseille"},
    {"stock", "qte", "quantite", "qtedispo", "quantity", "dispo", "stockdispo"},
    {"reception", "qterecue", "entree", "ajout"},
    {"poids", "poidskg", "weight"},
    {"actif", "active", "enligne", "statut", "visible"},
    {"marque", "fabricant", "brand", "manufacturer"},
    {"categories", "categorie", "category", "rayons", "rayon", "famille", "univers"},
    {"categoriepardefaut", "categorieprincipale", "defaultcategory", "categoriedefaut"},
    {"images", "image", "photos", "photo", "urlimage", "urlimages", "imageurl", "imagesurl", "visuel", "visuels"},
    {"referenceparent", "refparent", "parent", "produitparent", "parentsku", "parentreference", "referencemodele",
     "refmodele", "modele"},
    {"attributs", "attributes", "declinaison", "variante", "options", "attribut"},
}};

// Shorter aliases ("ref", "pa", "ttc") would match inside unrelated headers.
constexpr std::size_t kMinContained = 4;

// Expects a lowercased character, since capitals fall through to 0. That value means "drop it" and
// can't be confused with a kept character, all of which are letters or digits. Accented letters
// outside the list are dropped, not replaced.
char folded(char32_t c) {
  switch (c) {
    case U'à':
    case U'â':
    case U'ä': return 'a';
    case U'ç': return 'c';
    case U'è':
    case U'é':
    case U'ê':
    case U'ë': return 'e';
    case U'î':
    case U'ï': return 'i';
    case U'ô':
    case U'ö': return 'o';
    case U'ù':
    case U'û':
    case U'ü': return 'u';
    default: break;
  }
  if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return static_cast<char>(c);
  return 0;
}

}  // namespace

// "Prix d'achat HT" becomes "prixdachatht": spaces and punctuation vanish, so headers that differ
// only in these compare equal.
std::string norm(std::string_view header) {
  std::string out;
  const std::string lowered = tavo_base::unicode::to_lower(header);
  // Walks code points rather than bytes, because an accented letter takes several bytes in UTF-8.
  for (char32_t c : tavo_base::unicode::CodePoints(lowered))
    if (char kept = folded(c)) out.push_back(kept);
  return out;
}

// Headers are served from left to right, and a field goes to one column at most. The result has
// one entry per header, in the same order.
std::vector<std::optional<Field>> suggest(const std::vector<std::string>& headers) {
  std::vector<std::optional<Field>> out;
  out.reserve(headers.size());
  std::bitset<kFieldCount> taken;
  for (const std::string& header : headers) {
    const std::string h = norm(header);
    std::optional<std::size_t> chosen;
    // Whole matches are tried over all free fields before partial ones. "Prix TTC" is "prixttc",
    // an exact alias of the tax-included price; a partial search would stop earlier, at "prix". A
    // header with nothing left after norm skips both passes.
    for (std::size_t f = 0; f < kFieldCount && !chosen && !h.empty(); ++f)
      if (!taken[f])
        for (std::string_view alias : kAliases[f])
          if (h == alias) chosen = f;
    // Here the first free field in declaration order wins, not the longest alias: "prixdachatht"
    // gets the wholesale price through "achat".
    for (std::size_t f = 0; f < kFieldCount && !chosen && !h.empty(); ++f)
      if (!taken[f])
        for (std::string_view alias : kAliases[f])
          if (alias.size() >= kMinContained && h.find(alias) != std::string::npos) {
            chosen = f;
            break;
          }
    if (chosen) {
      // A second "Stock" column finds its field taken and, with no other alias to match, stays
      // unmapped.
      taken.set(*chosen);
      out.push_back(static_cast<Field>(*chosen));
    } else {
      // The empty entry keeps later columns aligned with their headers.
      out.push_back(std::nullopt);
    }
  }
  return out;
}

}  // namespace tavo_import::plan
