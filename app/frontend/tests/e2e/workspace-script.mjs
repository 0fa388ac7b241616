// The answers of the main road, recorded from the back end (fixtures/), and
// the way into the workspace of the recorded shop, for tests of the screens
// behind it.

import { loadFixtures, openPage } from "./mock-bridge.mjs";

export const fixtures = loadFixtures();

// Every command of the main road answered as the back end answered it.
export function mainRoadScript(change = {}) {
  const progress = fixtures["sync-progress"];
  return {
    settings_info: { ok: fixtures.settings_info },
    list_profiles: [{ ok: fixtures["list_profiles.empty"] }, { ok: fixtures.list_profiles }],
    requirements: { ok: fixtures.requirements },
    test_connection: { ok: fixtures.test_connection, delayMs: 50 },
    save_profile: { ok: fixtures.save_profile },
    catalog_open: { ok: fixtures.catalog_open },
    module_status: { ok: fixtures.module_status },
    views_get: { ok: fixtures.views_get },
    prefs_get: { ok: fixtures.prefs_get },
    // Held, so the test sees the first synchronisation before it ends.
    catalog_sync: {
      ok: fixtures.catalog_sync,
      hold: true,
      events: progress.map((payload) => ({ event: "sync-progress", payload })),
    },
    category_tree: { ok: fixtures.category_tree },
    catalog_query: { ok: fixtures.catalog_query, pageOf: true },
    ...change,
  };
}

/**
 * A page on the workspace of the recorded shop, its catalogue shown, then on
 * the screen of the navigation entry `entry`. `change` replaces answers.
 */
export async function openWorkspace(browser, origin, entry, change = {}) {
  const opened = await openPage(
    browser,
    origin,
    mainRoadScript({
      list_profiles: { ok: fixtures.list_profiles },
      catalog_sync: { ok: fixtures.catalog_sync },
      ...change,
    }),
  );
  const { page, bridge } = opened;
  await page.locator(".prof-name", { hasText: fixtures.save_profile.name }).click();
  await page.getByRole("button", { name: "Ouvrir la boutique →" }).click();
  await page.getByTestId("status").getByText(`${fixtures.catalog_query.total} lignes`, { exact: true }).waitFor();
  await bridge.waitForCommand("category_tree");
  await page.locator(".nav", { hasText: entry }).click();
  return opened;
}
