/*
 * Checks how past actions in the journal become new plans, and how plans wait to be applied. Undo
 * and retry read a recorded action, keep the lines whose outcome suits them, and put a plan in the
 * open session's pending slot, from which it is taken by id. The tests share one journal in a
 * temporary folder, a manual clock that makes plan ids predictable, and a current session that
 * stays empty until a test opens a shop. The last tests cover the pieces underneath: the journal's
 * CSV text, the slot, the plan ids and the saving of downloads.
 */
#include <gtest/gtest.h>

#include "files/downloads.hpp"
#include "journal/journal.hpp"
#include "tavo_base/file.hpp"
#include "tavo_base/json.hpp"
#include "test_host.hpp"

namespace tavo_app_lib::bulk {
namespace {

namespace journal = tavo_store::journal;
using tavo_core::AppError;

class BulkTest : public ::testing::Test {
 protected:
  // No session is set here, so a test that needs a shop must call open_shop first. The clock is
  // fixed because the plan id mixes in the current second, which the undo test recomputes.
  void SetUp() override {
    auto opened = journal::Journal::open(dir_.path() / "settings.db");
    ASSERT_TRUE(opened);
    journal_ = std::make_unique<JournalState>(std::move(*opened));
    host_.manual_clock().set_unix_seconds(1'700'000'000);
  }

  // The pending plan lives in the session, so replacing the session also starts with a fresh slot.
  // Only the profile id is filled in: it is what ties journal actions to the shop.
  void open_shop(const std::string& profile_id) {
    auto session = std::make_shared<catalog::Session>();
    session->shop_profile.id = profile_id;
    current_.replace(session);
  }

  // An action with the given outcomes; returns its id.
  std::int64_t action(const std::string& profile, const std::string& kind, const std::vector<std::string>& statuses,
                      std::optional<std::int64_t> undo_of = std::nullopt) {
    std::vector<journal::Change> changes;
    std::vector<journal::ChangeOutcome> outcomes;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      changes.push_back({i + 1, "price", "1" + std::to_string(i), "2" + std::to_string(i)});
      // A "pending" line gets no outcome at all, which leaves it in the state it had when the
      // action started. Outcomes name their line by object id, hence the same i + 1 as in the
      // change.
      if (statuses[i] != "pending") outcomes.push_back({static_cast<std::int64_t>(i + 1), statuses[i], std::nullopt});
    }
    return journal_->with([&](journal::Journal& j) {
      const auto id = j.start({undo_of, profile, "", kind, "Prix +5 %", "{}"}, changes, 1);
      EXPECT_TRUE(id);
      EXPECT_TRUE(j.record(*id, outcomes));
      EXPECT_TRUE(j.finish(*id, 2, std::nullopt));
      return *id;
    });
  }

  // Declaration order matters: host_ is built from dir_, and members are destroyed in reverse, so
  // the journal is closed before its folder goes away.
  testing::TempDir dir_;
  testing::TestHost host_{dir_.path()};
  catalog::Current current_;
  std::unique_ptr<JournalState> journal_;
};

TEST_F(BulkTest, EveryCommandNeedsAnOpenShop) {
  // The journal is empty too, yet asking for action 1 must report the closed shop and not an
  // unknown action: the session is checked first.
  const auto none = AppError::validation("aucune boutique ouverte");
  EXPECT_EQ(journal_list(current_, *journal_).error(), none);
  EXPECT_EQ(journal_detail(current_, *journal_, 1, "texts").error(), none);
  EXPECT_EQ(undo_preview(host_, current_, *journal_, 1).error(), none);
  EXPECT_EQ(retry_preview(host_, current_, *journal_, 1, false).error(), none);
  EXPECT_EQ(bulk_cancel(current_).error(), none);
}

TEST_F(BulkTest, UndoSwapsTheSuccessfulChangesOnce) {
  open_shop("p1");
  // Three of the five lines are "ok", so the undo has 3 lines; the failed and conflicting ones are
  // left out.
  const auto id = action("p1", "price", {"ok", "error", "ok", "conflict", "ok"});
  const auto preview = undo_preview(host_, current_, *journal_, id);
  ASSERT_TRUE(preview) << preview.error().debug();
  EXPECT_EQ(preview->label, "Annuler « Prix +5 % »");
  EXPECT_EQ(preview->lines, 3u);
  // The id is the clock's second XORed with the action id shifted by 40 bits, then cut to the
  // mask. Changing the shift or the clock in SetUp changes this value.
  EXPECT_EQ(preview->plan_id, (1'700'000'000ull ^ (static_cast<std::uint64_t>(id) << 40)) & kPlanIdMask);
  EXPECT_EQ(tavo_base::json::write(*preview),
            R"({"planId":)" + std::to_string(preview->plan_id) + R"(,"label":"Annuler « Prix +5 % »","lines":3})");
  // Taking the plan empties the slot; the plan carries the details that the preview leaves out.
  auto plan = current_.get()->pending_plan.take(preview->plan_id);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->kind, "undo");
  EXPECT_EQ(plan->params, R"({"undo_of":)" + std::to_string(id) + "}");
  EXPECT_EQ(plan->undo_of, static_cast<std::uint64_t>(id));
  // Old and new trade places: object 1 went from "10" to "20", so its undo expects "20" and writes
  // "10".
  EXPECT_EQ(plan->changes[0], (journal::Change{1, "price", "20", "10"}));

  // Once an undo action names it, the action cannot be undone again.
  const auto undo_id = action("p1", "undo", {"ok"}, id);
  EXPECT_EQ(undo_preview(host_, current_, *journal_, id).error(),
            AppError::validation("déjà annulée (action #" + std::to_string(undo_id) + ")"));
}

TEST_F(BulkTest, UndoRefusesKindsThatCannotBeReversed) {
  open_shop("p1");
  // Each action below has a successful line, so the refusal comes from the kind alone, with a
  // message that tells the user what to do instead.
  const std::pair<const char*, const char*> cases[] = {
      {"cart_rules_purge",
       "une suppression de codes promo ne s'annule pas : recréez les codes depuis l'export si besoin"},
      {"group_delete", "une suppression de groupe ne s'annule pas : recréez le groupe et rangez-y les clients"},
      {"category_image", "une image de catégorie ne s'annule pas : envoyez à nouveau l'ancienne image"},
      {"order_tracking",
       "un changement de commande ne s'annule pas (e-mails déjà envoyés) : changez à nouveau le statut"},
  };
  for (const auto& [kind, message] : cases) {
    const auto id = action("p1", kind, {"ok"});
    EXPECT_EQ(undo_preview(host_, current_, *journal_, id).error(), AppError::validation(message)) << kind;
  }
  EXPECT_EQ(undo_preview(host_, current_, *journal_, 9999).error(), AppError::validation("action introuvable"));
}

TEST_F(BulkTest, AnotherShopsActionIsNotFound) {
  open_shop("p1");
  // One line is "ok" and one is "error", so both undo and retry would have something to plan if
  // the action belonged to p1.
  const auto other = action("p2", "price", {"ok", "error"});
  const auto not_found = AppError::validation("action introuvable");
  EXPECT_EQ(undo_preview(host_, current_, *journal_, other).error(), not_found);
  EXPECT_EQ(retry_preview(host_, current_, *journal_, other, false).error(), not_found);
  // Unlike the previews, the detail of another shop's action is an empty list and not an error.
  const auto detail = journal_detail(current_, *journal_, other, "price");
  ASSERT_TRUE(detail) << detail.error().debug();
  EXPECT_TRUE(detail->empty());
  EXPECT_TRUE(journal_list(current_, *journal_)->empty());
}

TEST_F(BulkTest, RetryPlansFailedOrConflictingLines) {
  open_shop("p1");
  const auto one = action("p1", "price", {"ok", "error"});
  const auto retry = retry_preview(host_, current_, *journal_, one, false);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->label, "Relance de « Prix +5 % » (1 ligne)");
  // The two modes choose separate lines here: forcing takes the 4 conflicts, while a plain retry
  // takes only the pending line and leaves the conflicts alone.
  const auto four = action("p1", "price", {"conflict", "conflict", "conflict", "conflict", "pending"});
  const auto forced = retry_preview(host_, current_, *journal_, four, true);
  ASSERT_TRUE(forced);
  EXPECT_EQ(forced->label, "Forcer les conflits de « Prix +5 % » (4 lignes)");
  const auto plain = retry_preview(host_, current_, *journal_, four, false);
  EXPECT_EQ(plain->lines, 1u);
  EXPECT_EQ(forced->plan_id ^ plain->plan_id, 1u);  // same second: only the lowest bit differs
  auto plan = current_.get()->pending_plan.take(plain->plan_id);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->params, R"({"retry_of":)" + std::to_string(four) + R"(,"force":false})");
  // A retry keeps the direction of the change, "14" to "24" for the fifth line, where an undo
  // would swap it.
  EXPECT_EQ(plan->changes[0], (journal::Change{5, "price", "14", "24"}));

  const auto done = action("p1", "price", {"ok"});
  // Puts a plan in the slot so that the refusal that follows can be shown not to disturb it.
  ASSERT_TRUE(retry_preview(host_, current_, *journal_, one, false));
  EXPECT_EQ(retry_preview(host_, current_, *journal_, done, false).error(),
            AppError::validation("aucune ligne à relancer"));
  EXPECT_TRUE(current_.get()->pending_plan.waiting_id().has_value());  // the earlier plan stays
}

TEST_F(BulkTest, ReplaysWriteTheObjectOfTheActionTheyReplay) {
  open_shop("p1");
  using tavo_engine::Entity;
  // The outcome refers to object 5 although the action has a single line: outcomes are matched by
  // object id, not by position.
  const std::vector<journal::Change> rename = {{5, "categoryName", "Salon", "Cuisine"}};
  const std::vector<journal::ChangeOutcome> done = {{5, "ok", std::nullopt}};
  const auto renamed = journal_->with([&](journal::Journal& j) {
    const auto id = j.start({std::nullopt, "p1", "", "category_rename", "Renommer", "{}"}, rename, 1);
    EXPECT_TRUE(j.record(*id, done));
    EXPECT_TRUE(j.finish(*id, 2, std::nullopt));
    return *id;
  });
  const auto undo = undo_preview(host_, current_, *journal_, renamed);
  ASSERT_TRUE(undo) << undo.error().debug();
  // The undo plan is itself of kind "undo", so its entity has to come from the replayed action's
  // kind, here category_rename.
  EXPECT_EQ(current_.get()->pending_plan.take(undo->plan_id)->entity, Entity::Category);

  // A replay of a replay: its kind names no object, its fields do.
  const auto retried = action("p1", "retry", {"error"});
  const auto retry = retry_preview(host_, current_, *journal_, retried, false);
  ASSERT_TRUE(retry) << retry.error().debug();
  EXPECT_EQ(current_.get()->pending_plan.take(retry->plan_id)->entity, Entity::Product);

  EXPECT_EQ(plan_entity("order_tracking"), Entity::Order);
  EXPECT_EQ(plan_entity("undo"), std::nullopt);
  // A price line alone led to Product above; beside a groups line the result is no entity, not
  // that of the first line.
  EXPECT_EQ(replay_entity("undo", std::vector<journal::Change>{{1, "price", "", ""}, {2, "groups", "", ""}}),
            std::nullopt);
}

TEST_F(BulkTest, ListIsNewestFirstAndLimited) {
  open_shop("p1");
  // The actions have no lines and are still listed. Ids run from 1 to 205, so the newest 200 end
  // at 205 - 200 + 1 = 6.
  for (int i = 0; i < 205; ++i) action("p1", "price", {});
  const auto list = journal_list(current_, *journal_);
  ASSERT_EQ(list->size(), 200u);
  EXPECT_EQ(list->front().id, 205);
  EXPECT_EQ(list->back().id, 6);
}

TEST(JournalCsv, LayoutAndQuoting) {
  std::vector<JournalLine> lines;
  // Covers the three special cases of a row: a semicolon or a quote puts the field in quotes, a
  // quote inside is doubled, and an absent message leaves an empty last field. The next row shows
  // a line break turned into a space, which keeps each entry on one line.
  lines.push_back({{12, "name", "a;b", "say \"hi\"", "ok", std::nullopt}, "REF · Nom"});
  lines.push_back({{99, "description", "line\nbreak", "x", "error", "refusé"}, ""});
  EXPECT_EQ(journal_csv(lines),
            "Id;Produit;Champ;Avant;Après;Statut;Message\r\n"
            "12;REF · Nom;name;\"a;b\";\"say \"\"hi\"\"\";ok;\r\n"
            "99;;description;line break;x;error;refusé\r\n");
}

// The slot holds one plan: storing the second drops the first. Asking for the stale id 1 fails
// without using up plan 2, which can then be taken once.
TEST(PendingSlot, TakesOnlyTheWaitingPlanOnce) {
  PendingSlot slot;
  slot.store({.id = 1, .kind = "price"});
  slot.store({.id = 2, .kind = "price"});
  const auto stale = AppError::validation("aperçu périmé : relancez l'aperçu");
  EXPECT_EQ(slot.take(1).error(), stale);
  EXPECT_TRUE(slot.take(2));
  EXPECT_EQ(slot.take(2).error(), stale);
}

TEST(PlanId, KeepsFiftyThreeBits) {
  // The shifted part is 1 << 63, above the 53 bits kept, so nothing of it remains.
  EXPECT_EQ(plan_id(0, 0, 1, 63), 0u);  // bit 63 is dropped
  EXPECT_LE(plan_id(~0ull, 0, 0, 0), kPlanIdMask);
  EXPECT_EQ(plan_id(100, 5, 3, 26), (100ull ^ 5ull ^ (3ull << 26)));
}

TEST(PlanId, NeverIssuedTwice) {
  PlanIdRegister ids;
  // An unused id passes through unchanged. 500 is caught as a repeat even though 700 was issued in
  // between, so comparing with the last id for equality would not be enough.
  EXPECT_EQ(ids.issue(500), 500u);
  EXPECT_EQ(ids.issue(700), 700u);
  EXPECT_EQ(ids.issue(500), 701u);  // a repeat becomes the last id + 1
  EXPECT_EQ(ids.issue(701), 702u);
  EXPECT_EQ(ids.issue(kPlanIdMask), kPlanIdMask);
  // The last id + 1 would need a 54th bit, so the count wraps to 0, and asking for 0 next gives 1.
  EXPECT_EQ(ids.issue(kPlanIdMask), 0u);  // within the 53 bits
  EXPECT_EQ(ids.issue(0), 1u);
}

TEST(Downloads, CsvFieldAndSafeNames) {
  using import::csv_field;
  using import::safe_file_name;
  EXPECT_EQ(csv_field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(csv_field("x;y"), "\"x;y\"");
  // CR and LF are replaced one by one, hence two spaces, and no quotes are needed afterwards.
  EXPECT_EQ(csv_field("a\r\nb"), "a  b");
  // The explicit length is needed: built from the literal alone, the string would stop at the NUL.
  EXPECT_EQ(csv_field(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(csv_field(""), "");
  EXPECT_EQ(safe_file_name("Clients 2024/ erreurs.csv"), "Clients2024erreurs.csv");
  EXPECT_EQ(safe_file_name("Straße²-é_x.CSV"), "Straße²-é_x.CSV");
  // Slashes are dropped but dots stay, so the result is a single path component.
  EXPECT_EQ(safe_file_name("../../etc/passwd"), "....etcpasswd");
}

TEST(Downloads, WritesWithByteOrderMarkInsideTheFolder) {
  testing::TempDir dir;
  testing::TestHost host(dir.path());
  const auto path = import::save_download(host, "journal-action-42.csv", "");
  ASSERT_TRUE(path) << path.error().debug();
  EXPECT_EQ(*path, (dir.path() / "Downloads" / "Vardelle" / "journal-action-42.csv").string());
  // Empty content still gives a file of three bytes, the UTF-8 byte order mark.
  EXPECT_EQ(*tavo_base::read_file(*path), "\xEF\xBB\xBF");
  // save_download refuses such names instead of cleaning them as safe_file_name does.
  for (const char* bad : {"", ".", "..", "a/b.csv"}) {
    EXPECT_FALSE(import::save_download(host, bad, "x")) << bad;
  }
}

}  // namespace
}  // namespace tavo_app_lib::bulk
