// Starting the real window on a stored profile, as the demo does
// ("vardelle --open-profile ID"): the shop opens without the profiles screen
// and its catalogue fills; "Changer de boutique" then brings the profiles
// screen back. An id the back end refuses is shown, not opened.
//
// Environment: as main-road.test.mjs (VARDELLE_BIN, INVOKE_BIN, ARTIFACTS).
// The profile is recorded beforehand through tavo-invoke, its key on the test
// bus's keyring, as the demo records its own.

import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { privateFolders, startBus, startKeyring, startShop, stopChild } from "./processes.mjs";
import { Driver, Session, textOf } from "./webdriver.mjs";

const artifacts = process.env.ARTIFACTS;

// The key travels on standard input, never in the arguments.
function recordProfile(env, shop, id) {
  const input = {
    id,
    kind: "webservice",
    name: "Boutique démo",
    url: shop.info.url,
    clientId: "",
    secret: shop.info.webserviceKey,
    station: "Démo",
    devInsecureTls: true,
    httpUser: "",
    httpPassword: "",
  };
  const run = spawnSync(process.env.INVOKE_BIN, [], {
    env,
    input: `${JSON.stringify({ cmd: "save_profile", args: { input } })}\n`,
    encoding: "utf8",
    timeout: 30_000,
  });
  assert.match(run.stdout, /^\{"ok":/u, `${run.stdout}${run.stderr}`);
}

// The catalogue's row count once the first synchronisation has filled it.
const rowCount = `const s = document.querySelector("[data-testid=status] span");
  return s && /^\\d+ lignes$/u.test(s.textContent) && s.textContent`;

describe("the window started on a stored profile", { timeout: 110_000 }, () => {
  test("opens its catalogue straight away, and an id the back end refuses is shown", async () => {
    const { scratch, env } = privateFolders("vardelle-start-profile-");
    let bus;
    let shop;
    let keyring;
    let driver;
    let session;
    let output = "";
    try {
      // A bus of its own: a keyring shared with another window test would go
      // away with whichever test started it.
      bus = await startBus(env);
      env.DBUS_SESSION_BUS_ADDRESS = bus.address;
      shop = await startShop();
      keyring = await startKeyring(env);
      recordProfile(env, shop, "demo-webservice");
      driver = await Driver.start({ env });

      session = await Session.open(driver, process.env.VARDELLE_BIN, [
        "--automation",
        "--open-profile=demo-webservice",
      ]);
      assert.match(await session.waitFor(rowCount, 45_000), /^\d+ lignes$/u);
      assert.match(await session.execute(textOf(".nav.on")), /^Catalogue\d+$/u);
      assert.equal(await session.execute(textOf("[data-testid=error-banner]")), null);
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        writeFileSync(join(artifacts, "start-profile.png"), Buffer.from(await session.screenshot(), "base64"));
      }
      await session.click(`//button[@title='Changer de boutique']`);
      await session.waitFor(
        `return [...document.querySelectorAll(".prof-name")].some((e) => e.textContent === "Boutique démo")`,
      );
      await session.close();
      session = undefined;
      await driver.stop();
      output += driver.output;

      // Outside the id's alphabet: refused when opened, and said so (in a
      // data folder of its own, which the closed window may still hold).
      env.XDG_DATA_HOME = join(scratch, "data-refused");
      mkdirSync(env.XDG_DATA_HOME);
      driver = await Driver.start({ env });
      session = await Session.open(driver, process.env.VARDELLE_BIN, ["--automation", "--open-profile=../demo"]);
      assert.match(
        await session.waitFor(textOf("[data-testid=error-banner]"), 20_000),
        /identifiant de profil invalide/u,
      );
    } finally {
      await session?.close();
      await driver?.stop();
      await stopChild(shop?.child);
      await stopChild(keyring);
      await stopChild(bus?.child);
      rmSync(scratch, { recursive: true, force: true });
    }
    assert.doesNotMatch(output + (driver?.output ?? ""), /ERROR: AddressSanitizer|runtime error:|CRITICAL \*\*/u);
  });
});
