// Saving a profile in the real window when the desktop has no keyring open:
// the Secret Service answers on the bus but holds no default keyring, as on a
// machine reached without a desktop session. The window must say what to do.
//
// Environment: as main-road.test.mjs (VARDELLE_BIN, ARTIFACTS). The test runs
// its own session bus, so the keyring of another test never answers here.

import assert from "node:assert/strict";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";

import { privateFolders, startBus, startKeyring, startShop, stopChild } from "./processes.mjs";
import { Driver, Session, button, testWebserviceProfile, textOf } from "./webdriver.mjs";

const artifacts = process.env.ARTIFACTS;

describe("profiles in the window without a desktop keyring", { timeout: 110_000 }, () => {
  test("saving a profile says the desktop keyring is missing and how to open it", async () => {
    const { scratch, env } = privateFolders("vardelle-no-keyring-");
    let bus;
    let shop;
    let keyring;
    let driver;
    let session;
    try {
      bus = await startBus(env);
      env.DBUS_SESSION_BUS_ADDRESS = bus.address;
      shop = await startShop();
      // No password: the service answers, with no default keyring.
      keyring = await startKeyring(env, "");
      driver = await Driver.start({ env });
      session = await Session.open(driver, process.env.VARDELLE_BIN);
      await testWebserviceProfile(session, shop.info);
      await session.click(button("Enregistrer le profil"));
      assert.equal(
        await session.waitFor(textOf("[data-testid=form-error]"), 20_000),
        "Erreur de la boutique : trousseau : aucun trousseau du bureau ouvert ; ouvrez une session de bureau, ou " +
          "déverrouillez le trousseau « Connexion » dans le gestionnaire de trousseaux (Mots de passe et clés)",
      );
      if (artifacts) {
        mkdirSync(artifacts, { recursive: true });
        writeFileSync(join(artifacts, "no-keyring.png"), Buffer.from(await session.screenshot(), "base64"));
      }
      // Nothing was recorded.
      assert.equal(await session.execute(`return document.querySelectorAll(".prof-name").length`), 0);
    } finally {
      await session?.close();
      await driver?.stop();
      await stopChild(shop?.child);
      await stopChild(keyring);
      await stopChild(bus?.child);
      rmSync(scratch, { recursive: true, force: true });
    }
    assert.doesNotMatch(driver?.output ?? "", /ERROR: AddressSanitizer|runtime error:|CRITICAL \*\*/);
  });
});
