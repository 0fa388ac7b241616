/*
 * Pins the texts an AppError gives: the French sentence for display, the JSON object with `kind`
 * and `detail`, and the debug form. A table runs the factories through the first two, and smaller
 * tests cover escaping and the debug form. Texts are compared whole, so a changed space, accent or
 * key order fails.
 */
#include "tavo_base/app_error.hpp"

#include <gtest/gtest.h>

namespace tavo_core {
namespace {

struct Case {
  AppError error;
  const char* display;
  const char* json;
};

TEST(AppError, DisplayAndJsonOfEveryKind) {
  // Conflict has a bare number as its detail and ModuleOutdated an object; the others have a
  // string. Empty texts and a zero count still appear.
  const Case cases[] = {
      {AppError::network("délai dépassé"), "Boutique injoignable : délai dépassé",
       R"({"kind":"Network","detail":"délai dépassé"})"},
      {AppError::auth("clé refusée"), "Accès refusé : clé refusée", R"({"kind":"Auth","detail":"clé refusée"})"},
      {AppError::conflict(3), "3 lignes modifiées entre-temps", R"({"kind":"Conflict","detail":3})"},
      {AppError::conflict(0), "0 lignes modifiées entre-temps", R"({"kind":"Conflict","detail":0})"},
      {AppError::validation(""), "Données invalides : ", R"({"kind":"Validation","detail":""})"},
      {AppError::module_outdated("tavoro", "aucun"), "Module tavoro requis (installé : aucun)",
       R"({"kind":"ModuleOutdated","detail":{"required":"tavoro","installed":"aucun"}})"},
      {AppError::module_outdated("", ""), "Module  requis (installé : )",
       R"({"kind":"ModuleOutdated","detail":{"required":"","installed":""}})"},
      {AppError::server("journal : disk I/O error"), "Erreur de la boutique : journal : disk I/O error",
       R"({"kind":"Server","detail":"journal : disk I/O error"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.to_json(), c.json);
  }
}

TEST(AppError, TextsWithQuotesAndLineBreaksAreCarriedUnchanged) {
  const auto error = AppError::validation("l'article \"A\"\nsuivant");
  EXPECT_EQ(error.text(), "l'article \"A\"\nsuivant");
  // In this raw literal \" and \n are two characters each, the JSON escapes; text() above gives
  // back the real quote and line break.
  EXPECT_EQ(error.to_json(), R"({"kind":"Validation","detail":"l'article \"A\"\nsuivant"})");
}

TEST(AppError, DebugFormNamesKindAndData) {
  EXPECT_EQ(AppError::conflict(2).debug(), "Conflict(2)");
  EXPECT_EQ(AppError::server("x").debug(), R"(Server("x"))");
  EXPECT_EQ(AppError::module_outdated("a", "b").debug(), R"(ModuleOutdated { required: "a", installed: "b" })");
}

}  // namespace
}  // namespace tavo_core
