/*
 * Checks the text rules from the bottom up: filling a template, replacing text, making a slug,
 * then plan_text, which combines them into a planned text with warnings. The helpers build a
 * product's values and one operation per mode, so a case names only what it varies. Throughout, an
 * empty optional means that there is nothing to change, which differs from a planned text that is
 * empty. The warnings are compared word for word.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tavo_core/texts.hpp"

namespace tavo_core::texts {
namespace {

// The second value, the manufacturer, is empty; the empty-placeholder cases depend on it.
Vars chair() { return Vars{"Chaise", "", "Salon", "CH-1", "12,00 €"}; }

TextOp template_op(TextField field, std::string text) {
  TextOp op;
  op.mode = TextMode::Template;
  op.fields = {field};
  op.langs = {1};
  op.templates = {{field, std::move(text)}};
  return op;
}

// The operation lists only the name field, yet one case below plans a meta description with it and
// expects a change: plan_text goes by the field it is given.
TextOp replace_op(std::string search, std::string replacement, bool case_sensitive = false) {
  TextOp op;
  op.mode = TextMode::Replace;
  op.fields = {TextField::Name};
  op.langs = {1};
  op.search = std::move(search);
  op.replace = std::move(replacement);
  op.case_sensitive = case_sensitive;
  return op;
}

TEST(TextRules, RenderFillsTrimsAndReportsEmptyPlaceholders) {
  Vars vars = chair();
  vars.name = "  Chaise  ";
  // The trim comes after filling: the empty manufacturer leaves "Chaise - ", whose last space is
  // then dropped.
  EXPECT_EQ(render("{name} - {manufacturer}", vars).text, "Chaise -");
  EXPECT_EQ(render("{name} - {manufacturer}", vars).empty, std::vector<std::string>{"manufacturer"});
  EXPECT_EQ(render("  a \t  b\n c  ", vars).text, "a b c");
  EXPECT_EQ(render("{price} {price}", vars).text, "12,00 € 12,00 €");
  // A value holding a later placeholder is expanded in its turn.
  vars.name = "{reference}";
  EXPECT_EQ(render("{name}", vars).text, "CH-1");
  // Only placeholders the template uses are reported.
  EXPECT_TRUE(render("{name}", Vars{}).empty == std::vector<std::string>{"name"});
  EXPECT_TRUE(render("fixe", Vars{}).empty.empty());
}

TEST(TextRules, ReplaceText) {
  struct Case {
    std::string text, search, replacement;
    bool case_sensitive;
    std::optional<std::string> expected;
  };
  // Matches are taken from the left and do not overlap, so "aaa" gives "ba". Ignoring case covers
  // accented letters too. An empty search matches nothing, while an empty replacement deletes the
  // match.
  const Case cases[] = {
      {"ROUGE et rouge", "rouge", "Bleu", false, "Bleu et Bleu"},
      {"ROUGE et rouge", "rouge", "Bleu", true, "ROUGE et Bleu"},
      {"vert", "rouge", "Bleu", false, std::nullopt},
      {"vert", "", "Bleu", false, std::nullopt},
      {"aaa", "aa", "b", true, "ba"},
      {"Été ÉTÉ", "été", "x", false, "x x"},
      {"Pull Rouge", "rouge", "", false, "Pull "},
      // "İ" lowercases to more bytes: the match falls back to the exact text.
      {"İstanbul rouge", "ROUGE", "x", false, std::nullopt},
      {"İstanbul rouge", "rouge", "x", false, "İstanbul x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_text(c.text, c.search, c.replacement, c.case_sensitive), c.expected)
        << c.text << " / " << c.search;
  }
}

TEST(TextRules, Slug) {
  // Runs of other characters become one hyphen, and hyphens at the ends are dropped. Accents are
  // folded for the letters covered, but "Å" is not among them and disappears. A slug can come out
  // empty, which plan_text has to handle.
  const std::pair<std::string, std::string> cases[] = {
      {"Crème Brûlée — 50 cl", "creme-brulee-50-cl"},
      {"--Été 2024!!", "ete-2024"},
      {"Ångström", "ngstrom"},
      {"ÇA  VA", "ca-va"},
      {"!!!", ""},
      {"robe_ete", "robe-ete"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(slug(text), expected) << text;
}

TEST(TextRules, PlanTextOutcomes) {
  struct Case {
    const char* what;
    TextField field;
    std::string current;
    TextOp op;
    Vars vars;
    std::optional<PlannedText> expected;
  };
  // The parentheses matter: with braces this would be a string of two characters, not 71.
  const std::string title71(71, 't');
  // Texts over the limit are planned in full with a warning, not cut. An empty name or slug is
  // still returned, with a warning that the row is skipped, whereas an emptied description carries
  // none. The comparison with the current text comes after trimming, so "  Chaise " is no change
  // from "Chaise".
  const Case cases[] = {
      {"empty placeholder warned", TextField::MetaTitle, "",
       template_op(TextField::MetaTitle, "{name} - {manufacturer}"), chair(),
       PlannedText{"Chaise -", {"{manufacturer} vide"}}},
      {"same text is no change", TextField::MetaTitle, "Chaise", template_op(TextField::MetaTitle, "  Chaise "),
       chair(), std::nullopt},
      {"no template for the field", TextField::Name, "x", template_op(TextField::MetaTitle, "y"), chair(),
       std::nullopt},
      {"empty name blocked", TextField::Name, "Chaise", template_op(TextField::Name, "{name}"), Vars{},
       PlannedText{"", {"{name} vide", "Nom vide : ligne ignorée"}}},
      {"empty slug blocked", TextField::LinkRewrite, "chaise", template_op(TextField::LinkRewrite, "!!"), chair(),
       PlannedText{"", {"URL simplifiée vide : ligne ignorée"}}},
      {"slugged friendly URL", TextField::LinkRewrite, "", template_op(TextField::LinkRewrite, "{name} Été"), chair(),
       PlannedText{"chaise-ete", {}}},
      {"long title still planned", TextField::MetaTitle, "", template_op(TextField::MetaTitle, title71), chair(),
       PlannedText{title71, {"Meta title trop long (71 / 70)"}}},
      {"long name warned", TextField::Name, "", template_op(TextField::Name, std::string(129, 'n')), chair(),
       PlannedText{std::string(129, 'n'), {"Nom trop long (129 / 128)"}}},
      {"description emptied", TextField::MetaDescription, "rouge", replace_op("rouge", ""), chair(),
       PlannedText{"", {}}},
      {"replace identical", TextField::Name, "rouge", replace_op("rouge", "rouge"), chair(), std::nullopt},
      {"replace misses", TextField::Name, "vert", replace_op("rouge", "bleu"), chair(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(plan_text(c.field, c.current, c.op, c.vars), c.expected) << c.what;
}

TEST(TextRules, LengthsCountCharacters) {
  const std::string title(70, 'e');
  const std::string accented = std::string(69, 'e') + "é";  // 70 characters, 71 bytes
  EXPECT_EQ(plan_text(TextField::MetaTitle, "", template_op(TextField::MetaTitle, accented), chair())->warnings,
            std::vector<std::string>{});
  EXPECT_EQ(key(TextField::DescriptionShort), "descriptionShort");
  // The friendly URL has no limit here, so plan_text has no length to warn about.
  EXPECT_EQ(limit(TextField::LinkRewrite), std::nullopt);
  EXPECT_EQ(limit(TextField::MetaDescription), 160u);
}

}  // namespace
}  // namespace tavo_core::texts
