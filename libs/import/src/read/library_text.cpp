/*
 * Turns an error code from libzip or Expat into a French phrase and joins the library's own text
 * to it. Both entry points work alike: a switch picks the phrase, then one shared helper builds
 * the message. Codes that come to the same thing for the user share a phrase, and a code without a
 * case gets a general one, so no code is left without words.
 */
#include "library_text.hpp"

#include <expat.h>
#include <zip.h>

#include <string_view>

namespace tavo_import::xlsx {

namespace {

std::string in_french(std::string_view phrase, const char* text) {
  // A null pointer must not reach std::string; it counts as empty text, and the message then ends
  // in "()".
  return std::string(phrase) + " (" + std::string(text == nullptr ? "" : text) + ")";
}

// The view returned points to a string literal, so it stays valid after the call.
std::string_view zip_phrase(int code) {
  switch (code) {
    case ZIP_ER_NOZIP: return "ce n'est pas une archive ZIP";
    case ZIP_ER_INCONS:
    case ZIP_ER_EOF: return "archive ZIP tronquée ou incohérente";
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return "données compressées endommagées";
    case ZIP_ER_COMPNOTSUPP: return "méthode de compression non prise en charge";
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    // Unsupported encryption, a missing password and a wrong one all read the same to the user.
    case ZIP_ER_WRONGPASSWD: return "classeur protégé par un mot de passe";
    case ZIP_ER_MULTIDISK: return "archive ZIP en plusieurs volumes";
    case ZIP_ER_MEMORY: return "mémoire insuffisante";
    default: return "archive ZIP illisible";
  }
}

std::string_view xml_phrase(int code) {
  switch (code) {
    case XML_ERROR_NO_MEMORY: return "mémoire insuffisante";
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return "XML incomplet";
    case XML_ERROR_TAG_MISMATCH: return "balises mal imbriquées";
    case XML_ERROR_INVALID_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_BAD_CHAR_REF: return "caractère invalide";
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return "attribut en double";
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return "contenu après la fin du document";
    case XML_ERROR_UNDEFINED_ENTITY: return "entité inconnue";
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING: return "encodage incorrect";
    case XML_ERROR_UNBOUND_PREFIX: return "préfixe d'espace de noms non déclaré";
    default: return "XML invalide";
  }
}

}  // namespace

std::string zip_failure(int code, const char* text) { return in_french(zip_phrase(code), text); }

std::string xml_failure(int code, const char* text) { return in_french(xml_phrase(code), text); }

}  // namespace tavo_import::xlsx
