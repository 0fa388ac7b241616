// The journal screen in Chromium, on the back end's recorded answers
// (fixtures/): a price change that met two conflicts and one error, its
// lines and export, and its three follow-ups.

import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { servePage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const artifacts = process.env.ARTIFACTS;
const [priceAction] = fixtures.journal_list;
const normalise = (text) => text.replace(/\s/gu, " ");

describe("journal screen in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("lists an action, shows its lines, exports them and runs its follow-ups", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Journal", {
      journal_list: [
        { ok: fixtures.journal_list },
        { ok: fixtures.journal_list },
        { ok: fixtures.journal_list },
        { ok: fixtures["journal_list.after"] },
      ],
      // The first detail is held until the test has seen it loading.
      journal_detail: [{ ok: fixtures.journal_detail, hold: true }, { ok: fixtures.journal_detail }],
      journal_export: { ok: fixtures.journal_export },
      journal_retry_preview: [{ ok: fixtures["journal_retry_preview.force"] }, { ok: fixtures.journal_retry_preview }],
      undo_preview: { ok: fixtures.undo_preview },
      bulk_apply: [
        { ok: fixtures["bulk_apply.force"] },
        { ok: fixtures["bulk_apply.retry"] },
        { ok: fixtures["bulk_apply.undo"] },
      ],
    });
    const rows = page.locator(".jaction");
    await rows.first().waitFor();
    assert.equal(await page.locator(".top .h1").textContent(), "Journal");
    const row = rows.first();
    // 09:30 UTC, shown in the browser's zone (Paris).
    assert.equal(await row.locator("td").first().textContent(), "14/03/2026 10:30");
    assert.equal(await row.locator("b").textContent(), priceAction.label);
    assert.deepEqual(await row.locator(".badge").allTextContents(), ["8 OK", "2 conflits", "1 erreurs"]);
    assert.deepEqual(await row.getByRole("button").allTextContents(), [
      "Relancer les erreurs",
      "Forcer les conflits…",
      "Annuler l'action",
    ]);
    assert.equal(await row.getAttribute("title"), "Détail ligne par ligne");

    // The detail, line by line, with a count per status.
    await row.click();
    // The line's own loading text: the page-wide busy pill says the same once the held answer is slow.
    await page.getByTestId("journal-actions").getByText("Chargement…").waitFor();
    assert.equal(await bridge.release("journal_detail"), true);
    const detail = page.getByTestId("journal-detail");
    await detail.waitFor();
    assert.equal(await row.locator("td").nth(1).locator("span").first().textContent(), "▾");
    assert.deepEqual((await detail.locator(".jdetail-bar button").allTextContents()).map(normalise), [
      "Toutes (11)",
      "OK (8)",
      "Conflit (2)",
      "Erreur (1)",
      "Non envoyée (0)",
      "Exporter (CSV)",
    ]);
    const cells = (index) => detail.locator("tbody tr").nth(index).locator("td");
    const first = fixtures.journal_detail[0];
    assert.deepEqual((await cells(0).allTextContents()).map(normalise), [
      String(first.productId),
      first.label,
      "Prix HT",
      "19,90 €",
      "21,89 €",
      "Conflit",
      first.message,
    ]);
    assert.equal(await cells(0).nth(3).getAttribute("title"), first.old);
    assert.equal(await cells(0).nth(6).getAttribute("title"), first.message);
    await detail.getByRole("button", { name: "Erreur (1)" }).click();
    assert.equal(await detail.locator("tbody tr").count(), 1);
    assert.equal(await cells(0).nth(5).textContent(), "Erreur");
    assert.equal(await cells(0).nth(6).textContent(), "introuvable : product 3");

    await detail.getByRole("button", { name: "Exporter (CSV)" }).click();
    await page.getByTestId("journal-message").getByText(`Export : ${fixtures.journal_export}`).waitFor();
    const exported = (await bridge.commands()).filter((call) => call.name === "journal_export");
    assert.deepEqual(
      exported.map((call) => call.args),
      [{ actionId: priceAction.id, kind: priceAction.kind }],
    );
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "journal_detail").map((call) => call.args),
      [{ actionId: priceAction.id, kind: priceAction.kind }],
    );
    if (artifacts) {
      mkdirSync(artifacts, { recursive: true });
      await page.screenshot({ path: join(artifacts, "journal.png") });
    }

    // Forcing asks first, in place; "Non" withdraws the question.
    await row.getByRole("button", { name: "Forcer les conflits…" }).click();
    await row.getByRole("button", { name: "Non" }).click();
    assert.equal(await row.getByRole("button", { name: /^Confirmer/ }).count(), 0);
    await row.getByRole("button", { name: "Forcer les conflits…" }).click();
    const confirm = row.getByRole("button", { name: "Confirmer : écraser 2 valeurs" });
    assert.match(await confirm.getAttribute("class"), /\bdanger\b/);
    const beforeForce = (await bridge.commands()).length;
    await confirm.click();
    await page.getByTestId("journal-message").getByText("Conflits forcés : 2 OK.").waitFor();
    await bridge.waitForCommand("journal_list", 2);
    const forceCalls = (await bridge.commands()).slice(beforeForce);
    const followUp = forceCalls.filter((call) =>
      ["journal_retry_preview", "bulk_apply", "journal_list"].includes(call.name),
    );
    assert.deepEqual(followUp, [
      { name: "journal_retry_preview", args: { actionId: priceAction.id, force: true } },
      { name: "bulk_apply", args: { planId: fixtures["journal_retry_preview.force"].planId } },
      { name: "journal_list", args: {} },
    ]);
    // The catalogue fetches its rows again behind the journal.
    await page.waitForFunction(
      (from) => window.__mock.log.slice(from).some((call) => call.name === "catalog_query"),
      beforeForce,
    );

    await row.getByRole("button", { name: "Relancer les erreurs" }).click();
    await page.getByTestId("journal-message").getByText("Relance : 1 OK.").waitFor();
    assert.deepEqual((await bridge.commands()).filter((call) => call.name === "journal_retry_preview").at(-1).args, {
      actionId: priceAction.id,
      force: false,
    });

    // The undo: the list then shows the action undone, and the undo itself cannot be undone.
    await bridge.waitForCommand("journal_list", 3);
    await row.getByRole("button", { name: "Annuler l'action" }).click();
    await page.getByTestId("journal-message").getByText("Annulation : 8 OK.").waitFor();
    assert.deepEqual(
      (await bridge.commands()).filter((call) => call.name === "undo_preview").map((call) => call.args),
      [{ actionId: priceAction.id }],
    );
    assert.equal(
      (await bridge.commands()).filter((call) => call.name === "bulk_apply").at(-1).args.planId,
      fixtures.undo_preview.planId,
    );
    await page.getByText("Annulée (#4)").waitFor();
    assert.equal(await rows.count(), 4);
    const undoRow = rows.filter({ hasText: "Annuler « Prix" });
    assert.equal(await undoRow.getByRole("button").count(), 0);
    const undone = rows.filter({ hasText: "Annulée (#4)" });
    assert.equal(await undone.getByRole("button", { name: "Annuler l'action" }).count(), 0);
    // The open detail follows the follow-ups.
    assert.ok((await bridge.commands()).filter((call) => call.name === "journal_detail").length >= 4);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a refused follow-up shows its text and leaves the list as it was", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Journal", {
      journal_list: { ok: fixtures["journal_list.after"] },
      undo_preview: { err: fixtures["undo_preview.refused"] },
    });
    const retryRow = page.locator(".jaction", { hasText: "Relance de" });
    await retryRow.getByRole("button", { name: "Annuler l'action" }).click();
    await page.getByTestId("journal-error").getByText("Données invalides : déjà annulée (action #4)").waitFor();
    const names = await bridge.names();
    assert.equal(names.filter((name) => name === "journal_list").length, 1);
    assert.ok(!names.includes("bulk_apply"));
    assert.equal(await page.getByTestId("journal-message").count(), 0);
    assert.equal(await page.locator(".jaction").count(), 4);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("offers neither what the back end refuses nor a second forcing of the same conflicts", async () => {
    const image = {
      ...priceAction,
      id: 5,
      kind: "category_image",
      label: "Image remplacée de « Maison »",
      ok: 1,
      conflicts: 0,
      errors: 0,
      forcedBy: null,
    };
    const { page, problems } = await openWorkspace(browser, origin, "Journal", {
      journal_list: { ok: [image, ...fixtures["journal_list.after"]] },
    });
    const rows = page.locator(".jaction");
    await rows.first().waitFor();
    assert.equal(await rows.filter({ hasText: "Image remplacée" }).getByRole("button").count(), 0);
    // The price action's conflicts were forced by action 3: only its errors remain to retry.
    const price = rows.filter({ hasText: "Annulée (#4)" });
    assert.match(await price.textContent(), /2 conflits/u);
    assert.deepEqual(await price.getByRole("button").allTextContents(), ["Relancer les erreurs"]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("filters the actions, keeps shop texts as text, and cuts long values", async () => {
    const stopped = {
      ...priceAction,
      id: 9,
      label: "Stock <b>ré</b>assort",
      status: "stopped",
      ok: 4,
      conflicts: 0,
      errors: 0,
      message: "Arrêt demandé",
    };
    const clean = { ...priceAction, id: 8, label: "Actif", conflicts: 0, errors: 0 };
    const json = JSON.stringify({ name: "Déclinaison ".repeat(12) });
    const created = {
      productId: 2 ** 53 - 1,
      field: "categoryCreate",
      old: "",
      new: json,
      status: "pending",
      message: null,
      label: "Nouvelle catégorie",
    };
    const { page, problems } = await openWorkspace(browser, origin, "Journal", {
      journal_list: { ok: [stopped, clean] },
      journal_detail: { ok: [created] },
    });
    const row = page.locator(".jaction", { hasText: "Stock" });
    await row.waitFor();
    assert.equal(await row.locator("b").textContent(), "Stock <b>ré</b>assort");
    assert.deepEqual(await row.getByRole("button").allTextContents(), ["Relancer les erreurs", "Annuler l'action"]);
    assert.equal(await row.getByText("Interrompue").getAttribute("title"), "Arrêt demandé");

    await page.getByRole("button", { name: "Avec erreurs ou conflits" }).click();
    assert.equal(await page.locator(".jaction").count(), 1);
    await page.getByRole("button", { name: "Toutes", exact: true }).click();
    assert.equal(await page.locator(".jaction").count(), 2);

    await row.click();
    const cells = page.getByTestId("journal-detail").locator("tbody td");
    await cells.first().waitFor();
    assert.deepEqual((await cells.allTextContents()).slice(0, 6), [
      "—",
      "Nouvelle catégorie",
      "Création",
      "—",
      `${[...json].slice(0, 90).join("")}…`,
      "Non envoyée",
    ]);
    assert.equal(await cells.nth(4).getAttribute("title"), json);
    // Clicked again, the row folds.
    await row.locator("td").first().click();
    assert.equal(await page.getByTestId("journal-detail").count(), 0);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("an empty journal says so", async () => {
    const { page, problems } = await openWorkspace(browser, origin, "Journal", { journal_list: { ok: [] } });
    await page.getByText("Aucune action pour l'instant.").waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });
});
