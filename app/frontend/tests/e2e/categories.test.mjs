// The categories screen and the category, texts and duplication dialogs in
// Chromium, on the back end's recorded answers (fixtures/): the demo shop's
// tree, a subcategory created then undone, a category's texts and image, and
// the dialogs' previews of products 2 and 3.

import assert from "node:assert/strict";
import { dirname, join } from "node:path";
import { describe, test } from "node:test";
import { fileURLToPath } from "node:url";

import { openPage, sentCall } from "./mock-bridge.mjs";
import { servePage, serveTestPage } from "./suites.mjs";
import { fixtures, openWorkspace } from "./workspace-script.mjs";

const here = dirname(fileURLToPath(import.meta.url));
process.env.IPC_INIT ??= join(here, "../../../shell/bridge/ipc-init.js");
const normalise = (text) => text.replace(/\s+/gu, " ").trim();
// The apply of a recorded plan, as the back end answers one that went through.
const appliedAs = (plan, actionId) => ({
  ...fixtures["bulk_apply.category"],
  actionId,
  label: plan.label,
});
const argsOf = async (bridge, name) =>
  (await bridge.commands()).filter((call) => call.name === name).map((c) => c.args);

describe("categories screen in Chromium", { timeout: 90_000 }, () => {
  let origin;
  let browser;
  servePage((started) => ({ origin, browser } = started));

  test("creates a subcategory, undoes it, and edits a category's texts and image", async () => {
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Catégories", {
      categories_list: [
        { ok: fixtures.categories_list },
        { ok: fixtures["categories_list.created"] },
        { ok: fixtures.categories_list },
      ],
      category_edit_preview: [
        { ok: fixtures.category_edit_preview },
        { ok: fixtures["category_edit_preview.unchanged"] },
        { err: fixtures["category_edit_preview.refused"] },
      ],
      bulk_apply: [
        { ok: fixtures["bulk_apply.category"] },
        { ok: fixtures["bulk_apply.category_undo"] },
        { ok: appliedAs(fixtures.category_texts_preview, 3) },
        { ok: appliedAs(fixtures.category_image_preview, 4) },
      ],
      undo_preview: { ok: fixtures["undo_preview.category"] },
      category_texts: { ok: fixtures.category_texts },
      category_texts_preview: { ok: fixtures.category_texts_preview },
      category_image_preview: { ok: fixtures.category_image_preview },
    });
    const tree = page.getByRole("tree", { name: "Catégories" });
    await tree.getByRole("treeitem").first().waitFor();
    // Accueil (top-level, expanded) then its children by position; no grip on it.
    const rows = () => tree.getByRole("treeitem").evaluateAll((items) => items.map((i) => i.textContent));
    assert.deepEqual(await rows(), ["▾Accueil12", "▸⠿Maison5", "▸⠿Jardin0", "▸⠿Vêtements0", "⠿Soldes d'étéinactive0"]);

    // Search: path, then the name in bold.
    await page.getByLabel("Rechercher une catégorie").fill("polo");
    const found = page.getByRole("list", { name: "Catégories trouvées" }).getByRole("listitem");
    assert.deepEqual(
      (await found.allTextContents()).map((text) => text.replace(/\u00a0/gu, " ")),
      ["Accueil › Vêtements › T-shirts & Polos1"],
    );
    // The name stands apart from the path's last "›" on screen too.
    const space = await found.first().evaluate((row) => {
      const path = row.querySelector(".muted").lastChild;
      const range = document.createRange();
      const end = path.textContent.lastIndexOf("›");
      range.setStart(path, end);
      range.setEnd(path, end + 1);
      return row.querySelector("b").getBoundingClientRect().left - range.getBoundingClientRect().right;
    });
    assert.ok(space >= 3, `${space} px between « › » and the name`);
    await page.getByLabel("Rechercher une catégorie").fill("zzz");
    await page.getByText("Aucune catégorie ne correspond.").waitFor();
    await page.getByLabel("Rechercher une catégorie").fill("");

    // Vêtements: its card, the order buttons, then a new subcategory.
    await tree.getByRole("treeitem", { name: /Vêtements/ }).click();
    const card = page.getByTestId("category-card");
    assert.equal(await card.locator("h2").textContent(), "Vêtements");
    await card.getByText("Ordre : 3ᵉ sur 4 à ce niveau").waitFor();
    assert.equal(await card.getByRole("button", { name: "↓ Descendre" }).isEnabled(), true);
    assert.equal(await card.getByText("Suppression : catégorie vide seulement").count(), 1);
    await card.getByPlaceholder("Nom").fill("  Soldes d'hiver ");
    await card.getByRole("button", { name: "Créer" }).click();
    const undo = page.getByTestId("categories-undo");
    await undo.waitFor();
    assert.equal(
      normalise(await undo.textContent()),
      "Nouvelle catégorie « Soldes d'hiver » dans « Vêtements » Annuler",
    );
    // The new category is chosen, its path opened, once the tree has been read again.
    await card.locator("h2", { hasText: "Soldes d'hiver" }).waitFor();
    assert.equal(await tree.getByRole("treeitem", { selected: true }).textContent(), "⠿Soldes d'hiver0");

    await undo.getByRole("button", { name: "Annuler" }).click();
    const message = page.getByTestId("categories-message");
    await message.waitFor();
    assert.equal(await message.textContent(), "Annulé : Nouvelle catégorie « Soldes d'hiver » dans « Vêtements »");
    // The card of the removed category goes once the tree has been read again.
    await page.getByText("Choisissez une catégorie dans l'arbre.").waitFor();

    // Maison: renaming to the same name with blanks stays disabled; an empty plan is "Aucun changement.".
    await tree.getByRole("treeitem", { name: /Maison/ }).click();
    const name = card.getByLabel("Nom", { exact: true });
    await name.fill("Maison  ");
    assert.equal(await card.getByRole("button", { name: "Renommer" }).isDisabled(), true);
    assert.equal(await card.getByRole("button", { name: "↑ Monter" }).isDisabled(), true);
    await card.getByText("Textes, SEO et image").click();
    const texts = page.getByTestId("category-texts");
    await texts.getByLabel("Balise titre").waitFor();
    assert.equal(await texts.getByLabel("Balise titre").inputValue(), "Maison");
    assert.equal(
      normalise(await texts.getByText(/^Image :/).textContent()),
      "Image : présente · JPEG, PNG, GIF ou WebP, 8 Mo au plus",
    );
    assert.equal(await texts.getByRole("button", { name: "Enregistrer les textes" }).isDisabled(), true);
    await texts.getByLabel("Balise titre").fill("Maison et décoration");
    await texts.getByLabel("URL simplifiée").fill("maison");
    await texts.getByRole("button", { name: "Enregistrer les textes" }).click();
    await bridge.waitForCommand("category_texts", 2);
    await texts.getByRole("button", { name: "Retirer" }).click();
    await message.getByText("Image retirée de « Maison » · ne s'annule pas depuis le Journal").waitFor();
    assert.equal(await undo.count(), 0);

    // The fixture's rename plan has no line.
    await name.fill("Maison bis");
    await card.getByRole("button", { name: "Renommer" }).click();
    await message.getByText("Aucun changement.").waitFor();

    // Dragged by its grip onto the upper quarter of Maison: before it. The shop's refusal shows above the card.
    const grip = tree.getByRole("treeitem", { name: /Soldes d'été/ }).locator(".cs-grip");
    const maison = await tree.getByRole("treeitem", { name: /Maison/ }).boundingBox();
    await grip.hover();
    await page.mouse.down();
    await page.mouse.move(maison.x + 40, maison.y + 10, { steps: 4 });
    await page.mouse.move(maison.x + 40, maison.y + 3, { steps: 2 });
    await page.mouse.up();
    assert.equal(
      await page.getByTestId("categories-error").textContent(),
      `Données invalides : ${fixtures["category_edit_preview.refused"].detail}`,
    );

    const edits = await argsOf(bridge, "category_edit_preview");
    assert.deepEqual(edits, [
      { edit: { kind: "create", name: "Soldes d'hiver", parentId: 7, active: true } },
      { edit: { kind: "rename", id: 3, name: "Maison bis" } },
      { edit: { kind: "move", id: 9, parentId: 2, position: 0 } },
    ]);
    assert.deepEqual(await argsOf(bridge, "category_texts_preview"), [
      {
        id: 3,
        texts: {
          1: {
            metaTitle: "Maison et décoration",
            metaDescription: "",
            linkRewrite: "maison",
            description: "<p>Rayon Maison</p>",
          },
        },
      },
    ]);
    assert.deepEqual(await argsOf(bridge, "category_image_preview"), [{ id: 3, data: null }]);
    const names = (await bridge.names()).filter((n) => !["catalog_query", "category_tree", "catalog_sync"].includes(n));
    assert.deepEqual(names.slice(names.indexOf("categories_list")), [
      "categories_list",
      "category_edit_preview",
      "bulk_apply",
      "categories_list",
      "undo_preview",
      "bulk_apply",
      "categories_list",
      "category_texts",
      "category_texts_preview",
      "bulk_apply",
      "categories_list",
      "category_texts",
      "category_image_preview",
      "bulk_apply",
      "categories_list",
      "category_texts",
      "category_edit_preview",
      "category_edit_preview",
    ]);
    // Each change told the workspace: an incremental synchronisation, then its category list.
    assert.deepEqual((await argsOf(bridge, "catalog_sync")).slice(1), [
      { full: false },
      { full: false },
      { full: false },
      { full: false },
    ]);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a refused save keeps what was typed; a saved one is read back", async () => {
    const refusal = {
      kind: "Validation",
      detail: "URL simplifiée « maison et deco » : lettres, chiffres et tirets seulement",
    };
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Catégories", {
      categories_list: { ok: fixtures.categories_list },
      category_edit_preview: { err: fixtures["category_edit_preview.refused"] },
      category_texts: { ok: fixtures.category_texts },
      category_texts_preview: [{ err: refusal }, { ok: fixtures.category_texts_preview }],
      bulk_apply: { ok: appliedAs(fixtures.category_texts_preview, 3) },
    });
    const tree = page.getByRole("tree", { name: "Catégories" });
    await tree.getByRole("treeitem", { name: /Maison/ }).click();
    const card = page.getByTestId("category-card");
    await card.getByPlaceholder("Nom").fill("Cuisine");
    await card.getByRole("button", { name: "Créer" }).click();
    await page.getByTestId("categories-error").waitFor();
    assert.equal(await card.getByPlaceholder("Nom").inputValue(), "Cuisine");

    await card.getByText("Textes, SEO et image").click();
    const texts = page.getByTestId("category-texts");
    await texts.getByLabel("Balise titre").waitFor();
    await texts.getByLabel("Balise titre").fill("Maison et déco");
    await texts.getByLabel("URL simplifiée").fill("maison et deco");
    await texts.getByRole("button", { name: "Enregistrer les textes" }).click();
    await page.getByTestId("categories-error").getByText(refusal.detail, { exact: false }).waitFor();
    assert.equal(await texts.getByLabel("Balise titre").inputValue(), "Maison et déco");
    assert.equal(await texts.getByLabel("URL simplifiée").inputValue(), "maison et deco");
    assert.equal(await texts.getByRole("button", { name: "Enregistrer les textes" }).isEnabled(), true);
    assert.equal((await argsOf(bridge, "category_texts")).length, 1);

    // Mended and saved: the section reads the stored texts again.
    await texts.getByLabel("URL simplifiée").fill("maison-et-deco");
    await texts.getByRole("button", { name: "Enregistrer les textes" }).click();
    await bridge.waitForCommand("category_texts", 2);
    await page.waitForFunction(() => document.querySelector("[data-testid=category-texts] input")?.value === "Maison");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a duplication from the grid counts its copies in the status bar and the menu at once", async () => {
    const { total, rows } = fixtures.catalog_query;
    const [first] = rows;
    const one = {
      ids: [first.id],
      hidden: [],
      stats: { count: 1, sumPrice: first.price, avgPrice: first.price, sumStock: 0 },
    };
    const { page, problems, bridge } = await openWorkspace(browser, origin, "Catalogue", {
      catalog_selection: { ok: one },
      catalog_positions: { ok: { positions: [0], hidden: [] } },
      products_duplicate_preview: {
        ok: { ...fixtures.products_duplicate_preview, label: "Dupliquer 1 produit", lines: 1 },
      },
      bulk_apply: { ok: { ...fixtures["bulk_apply.category"], actionId: 5, label: "Dupliquer 1 produit" } },
    });
    const status = page.getByTestId("status");
    const menuCount = page.locator(".nav", { hasText: "Catalogue" }).locator(".cnt");
    assert.equal(await menuCount.textContent(), String(total));
    const canvas = page.locator(".grid-wrap canvas").first();
    await page.waitForFunction((name) => document.querySelector(".grid-wrap")?.textContent?.includes(name), first.name);
    const box = await canvas.boundingBox();
    await page.mouse.click(box.x + 80 + 244 + 140, box.y + 34 + 17, { button: "right" });
    await page.getByRole("menu").getByText("1 ligne sélectionnée").waitFor();
    await page.getByRole("menuitem", { name: /Dupliquer…/ }).click();
    const apply = page.getByTestId("apply");
    await page.getByText("Dupliquer 1 produit", { exact: true }).first().waitFor();
    // The shop and the cache now hold the copy.
    const copy = {
      ...first,
      id: 99,
      reference: `${first.reference}-COPIE`,
      name: `${first.name} (copie)`,
      active: false,
    };
    await bridge.rescript("catalog_query", { ok: { total: total + 1, rows: [...rows, copy] }, pageOf: true });
    await apply.click();
    await page.locator("[role=dialog]").getByRole("button", { name: "Fermer" }).first().click();
    await status.getByText(`${total + 1} lignes`, { exact: true }).waitFor();
    await menuCount.filter({ hasText: new RegExp(`^${total + 1}$`, "u") }).waitFor();
    assert.doesNotMatch(await status.textContent(), /en cache/u);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("without the module's capability nothing can be edited", async () => {
    const status = {
      ...fixtures.module_status,
      capabilities: fixtures.module_status.capabilities.filter((c) => c !== "categories.write"),
    };
    const { page, problems } = await openWorkspace(browser, origin, "Catégories", {
      module_status: { ok: status },
      categories_list: { ok: fixtures.categories_list },
    });
    const tree = page.getByRole("tree", { name: "Catégories" });
    await tree.getByRole("treeitem", { name: /Jardin/ }).click();
    assert.equal(await tree.getByText("⠿").count(), 0);
    const card = page.getByTestId("category-card");
    assert.match(await card.getAttribute("title"), /^Nécessite la mise à jour du module/);
    assert.equal(await card.getByRole("button", { name: "Désactiver" }).isDisabled(), true);
    assert.equal(await card.getByRole("button", { name: "Voir les produits dans le catalogue" }).isEnabled(), true);
    assert.deepEqual(problems, []);
    await page.close();
  });
});

describe("category, texts and duplication dialogs in Chromium", { timeout: 120_000 }, () => {
  let origin;
  let browser;
  serveTestPage("categories", (started) => ({ origin, browser } = started));

  const dialogOf = (page) => page.locator("[role=dialog]");

  test("category dialog: ticks, default, preview lines and the blocked reason", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      category_tree: { ok: fixtures["category_tree.selection"] },
      // Answered by the operation, not by turn: the tick and the default may
      // reach the back end as one preview or as two.
      category_preview: {
        byArg: {
          path: "op.mode",
          answers: { add: { ok: fixtures.category_preview }, remove: { ok: fixtures["category_preview.blocked"] } },
        },
      },
    });
    await page.locator("[data-open=categories]").click();
    const dialog = dialogOf(page);
    await dialog.getByText("Cochez une ou plusieurs catégories.").waitFor();
    // A filter shows the match and its ancestors, not its siblings.
    await dialog.getByPlaceholder("Filtrer l'arbre…").fill("polos");
    const treeGroup = dialog.getByRole("group", { name: "Arbre des catégories" });
    assert.deepEqual((await treeGroup.locator("label").allTextContents()).map(normalise), [
      "Accueil toutes déjà",
      "Vêtements",
      "T-shirts & Polos",
    ]);
    await dialog.getByPlaceholder("Filtrer l'arbre…").fill("");
    await treeGroup.locator("label", { hasText: "Soldes d'été" }).locator("input").check();
    await dialog.getByLabel("Catégorie par défaut").selectOption({ label: "Soldes d'été" });
    await sentCall(bridge, "category_preview", (args) => args.op.defaultCategory === 9);
    await page.waitForFunction(() =>
      /\+2.*-0.*2.*0/u.test(document.querySelector("[data-testid=kpis]")?.textContent.replace(/\s+/gu, " ") ?? ""),
    );
    // The counts and the button follow the same answer, but render one after the other.
    await page.waitForFunction(
      () => document.querySelector("[data-testid=apply]")?.textContent === "Appliquer à 2 produits",
    );
    const last = (await argsOf(bridge, "category_preview")).at(-1);
    assert.deepEqual(last, { ids: [2, 3], op: { mode: "add", categories: [9], defaultCategory: 9 } });

    await dialog.getByRole("button", { name: "Retirer" }).click();
    await dialog.getByLabel("Catégorie par défaut").selectOption({ label: "Ne pas changer" });
    await dialog.getByText("catégorie par défaut retirée : choisir une autre catégorie par défaut").waitFor();
    assert.deepEqual((await argsOf(bridge, "category_preview")).at(-1).op.mode, "remove");
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("category dialog: in replace mode each tag shows whether it is added, removed, kept or the default", async () => {
    const recorded = fixtures.category_preview;
    const replace = {
      ...recorded,
      label: "Catégories : Remplacer par Soldes d'été",
      added: 1,
      removed: 2,
      lines: [{ ...recorded.lines[0], before: [2, 3, 4], after: [2, 9], defaultBefore: 4, defaultAfter: 9 }],
    };
    const { page, problems } = await openPage(browser, origin, {
      category_tree: { ok: fixtures["category_tree.selection"] },
      category_preview: { ok: replace },
    });
    await page.locator("[data-open=categories]").click();
    const dialog = dialogOf(page);
    await dialog.getByRole("button", { name: "Remplacer" }).click();
    await dialog
      .getByRole("group", { name: "Arbre des catégories" })
      .locator("label", { hasText: "Soldes d'été" })
      .locator("input")
      .check();
    const tags = dialog.getByTestId("preview-lines").locator(".tag");
    await tags.first().waitFor();
    assert.deepEqual(await dialog.getByTestId("preview-legend").locator("span").allTextContents(), [
      "Aperçu par produit",
      "ajoutée",
      "retirée",
      "par défaut",
    ]);
    const looks = await tags.evaluateAll((spans) =>
      spans.map((span) => {
        const style = getComputedStyle(span);
        return [
          span.textContent,
          span.title,
          style.backgroundColor,
          style.textDecorationLine,
          style.boxShadow !== "none",
        ];
      }),
    );
    const legend = await dialog
      .getByTestId("preview-legend")
      .locator(".tag")
      .evaluateAll((spans) => spans.map((span) => getComputedStyle(span).backgroundColor));
    const [kept, added, removed, removedToo] = looks;
    assert.deepEqual([kept[0], added[0], removed[0], removedToo[0]], ["Accueil", "Soldes d'été", "Maison", "Cuisine"]);
    assert.deepEqual([added[1], removed[1], kept[1]], ["ajoutée · par défaut", "retirée", ""]);
    // Added, removed and kept each have their own colour, the legend's; the default alone is outlined.
    assert.equal(added[2], legend[0]);
    assert.equal(removed[2], legend[1]);
    assert.notEqual(kept[2], added[2]);
    assert.notEqual(kept[2], removed[2]);
    assert.equal(removed[3], "line-through");
    assert.deepEqual(
      looks.map((look) => look[4]),
      [false, true, false, false],
    );
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("texts dialog: languages, templates and the diffs", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      texts_languages: { ok: fixtures.texts_languages },
      texts_preview: { ok: fixtures.texts_preview },
    });
    await page.locator("[data-open=texts]").click();
    const dialog = dialogOf(page);
    await dialog.getByTestId("kpis").waitFor();
    assert.equal(await page.getByTestId("dlg-subtitle").textContent(), "2 produits · 2 langues");
    assert.equal(
      normalise(await dialog.getByTestId("texts-note").textContent()),
      "Chemin complet · Product::update · 1 lots de 50 · annulable depuis le Journal",
    );
    const [args] = await argsOf(bridge, "texts_preview");
    assert.deepEqual(args.ids, [2, 3]);
    assert.deepEqual(args.op.fields, ["metaTitle", "metaDescription"]);
    assert.deepEqual(args.op.langs, [1, 2]);
    assert.deepEqual(args.op.templates, [
      ["metaTitle", "{name} - {manufacturer} | Boutique"],
      ["metaDescription", "{name} {manufacturer} à {price}. Livraison et retours faciles."],
    ]);
    assert.equal(await page.getByTestId("apply").textContent(), `Appliquer à ${fixtures.texts_preview.texts} textes`);
    await dialog.getByText('Mug "L\'Original" 33 cl - Dupont & Fils | Boutique').first().waitFor();
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("texts dialog: a variable goes in place of the selection or at the caret, and the field keeps the focus", async () => {
    const { page, problems } = await openPage(browser, origin, {
      texts_languages: { ok: fixtures.texts_languages },
      // Many texts: still no typed confirmation.
      texts_preview: { ok: { ...fixtures.texts_preview, texts: 1500 } },
    });
    await page.locator("[data-open=texts]").click();
    const dialog = dialogOf(page);
    const title = dialog.getByLabel("Modèle · meta title");
    const description = dialog.getByLabel("Modèle · meta description");
    const chips = dialog.getByRole("group", { name: "Insérer une variable" });
    // Never entered: the variable goes at the end of the target (meta title at first).
    await chips.getByRole("button", { name: "{reference}" }).click();
    assert.equal(await title.inputValue(), "{name} - {manufacturer} | Boutique{reference}");

    // "{manufacturer}" selected, then replaced.
    const start = "{name} - ".length;
    await title.evaluate(
      (input, [from, to]) => {
        input.focus();
        input.setSelectionRange(from, to);
      },
      [start, start + "{manufacturer}".length],
    );
    await chips.getByRole("button", { name: "{category}" }).click();
    assert.equal(await title.inputValue(), "{name} - {category} | Boutique{reference}");
    // Where the focus is: the field (or not), and its caret.
    const caret = (field) => field.evaluate((element) => [element === document.activeElement, element.selectionStart]);
    assert.deepEqual(await caret(title), [true, start + "{category}".length]);

    // At the caret of the field last entered.
    await description.evaluate((area) => {
      area.focus();
      area.setSelectionRange(0, 0);
    });
    await chips.getByRole("button", { name: "{price}" }).click();
    assert.match(await description.inputValue(), /^\{price\}\{name\} \{manufacturer\}/u);
    assert.deepEqual(await caret(description), [true, "{price}".length]);

    await page.waitForFunction(
      () => document.querySelector("[data-testid=apply]")?.textContent === "Appliquer à 1500 textes",
    );
    assert.equal(await dialog.getByLabel("Nombre de produits à confirmer").count(), 0);
    await page.waitForFunction(() => !document.querySelector("[data-testid=apply]")?.disabled);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("duplication and image copy: suffixes, source search and the plan's label", async () => {
    const { page, problems, bridge } = await openPage(browser, origin, {
      products_duplicate_preview: { ok: fixtures.products_duplicate_preview },
      products_copy_images_preview: { ok: fixtures.products_copy_images_preview },
      catalog_query: { ok: fixtures.catalog_query, pageOf: true },
    });
    await page.locator("[data-open=duplicate]").click();
    await page.getByText(fixtures.products_duplicate_preview.label).waitFor();
    assert.equal(await page.getByTestId("apply").textContent(), "Dupliquer 2 produits");
    assert.deepEqual(await argsOf(bridge, "products_duplicate_preview"), [
      { ids: [2, 3], nameSuffix: " (copie)", referenceSuffix: "-COPIE", images: true },
    ]);
    await dialogOf(page).getByRole("button", { name: "Annuler" }).click();

    await page.locator("[data-open=copy]").click();
    const dialog = dialogOf(page);
    await dialog.getByText("Choisissez le produit source").waitFor();
    await dialog.getByPlaceholder("Référence, nom ou EAN").fill("MUG");
    const foundGroup = dialog.getByRole("group", { name: "Produits trouvés" });
    await foundGroup.getByRole("button").first().waitFor();
    // Each found product with its thumbnail, or an empty box of the same size.
    const thumbs = await foundGroup.getByRole("button").evaluateAll((buttons) =>
      buttons.map((button) => {
        const thumb = button.querySelector(".dup-thumb");
        const box = thumb?.getBoundingClientRect();
        return [thumb?.tagName ?? null, thumb?.getAttribute("src") ?? null, box ? [box.width, box.height] : null];
      }),
    );
    const shownRows = fixtures.catalog_query.rows.slice(0, thumbs.length);
    assert.deepEqual(
      thumbs,
      shownRows.map((row) =>
        row.imageId > 0
          ? ["IMG", `tavo-thumb://localhost/boutique-demo/${row.imageId}`, [28, 28]]
          : ["SPAN", null, [28, 28]],
      ),
    );
    await foundGroup.getByRole("button", { name: /MUG-001/ }).click();
    await dialog.getByText("Le produit source est dans la sélection : il est ignoré.").waitFor();
    await dialog.getByText(fixtures.products_copy_images_preview.label).waitFor();
    assert.equal(await page.getByTestId("apply").textContent(), "Copier vers 1 produit");
    assert.deepEqual(await argsOf(bridge, "products_copy_images_preview"), [{ ids: [2, 3], source: 2 }]);
    assert.equal((await argsOf(bridge, "catalog_query"))[0].query.limit, 8);
    assert.deepEqual(problems, []);
    await page.close();
  });
});
