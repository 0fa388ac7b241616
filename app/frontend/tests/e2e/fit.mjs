// What "fits" means for a control, shared by the fit tests of the dialogs
// and of the screens: its content no wider and no taller than its box (its
// buttons, fields and badges included), lying inside the window, and what
// the case adds (one line, one row, a form that fills its dialog, a visible
// swatch, the primary look).

import { mkdirSync } from "node:fs";
import { join } from "node:path";

const artifacts = process.env.ARTIFACTS;
export const SIZES = [
  [1440, 900],
  [1100, 700],
];

// What is wrong with the element's box, as a list of texts (empty when it fits).
async function boxFaults(locator, checks = []) {
  return locator.evaluate((element, wanted) => {
    const faults = [];
    const name = (node) => `${node.tagName.toLowerCase()} « ${(node.textContent ?? "").trim().slice(0, 30)} »`;
    const outer = element.getBoundingClientRect();
    if (outer.width === 0 || outer.height === 0) faults.push(`${name(element)} has no size`);
    // A region that scrolls its rows up and down may be taller inside than its
    // box; nothing may be wider, and what lies in it may sit below the fold.
    const scrollsDown = ["auto", "scroll"].includes(getComputedStyle(element).overflowY);
    const inside = [element, ...element.querySelectorAll("button, input, select, .badge")];
    for (const node of inside) {
      const r = node.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      const vertical = !scrollsDown && node.closest("table") === null;
      if (node.scrollWidth > node.clientWidth + 1)
        faults.push(`${name(node)}: ${node.scrollWidth} px wide in ${node.clientWidth}`);
      if (vertical && node.scrollHeight > node.clientHeight + 1)
        faults.push(`${name(node)}: ${node.scrollHeight} px high in ${node.clientHeight}`);
      if (r.left < -0.5 || r.right > innerWidth + 0.5 || (vertical && (r.top < -0.5 || r.bottom > innerHeight + 0.5)))
        faults.push(`${name(node)} past the window (${Math.round(r.right)}, ${Math.round(r.bottom)})`);
      if (node !== element && (r.left < outer.left - 0.5 || r.right > outer.right + 0.5))
        faults.push(`${name(node)} past its control`);
    }
    const lines = (node) => {
      const range = document.createRange();
      range.selectNodeContents(node);
      return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
    };
    for (const check of wanted) {
      if (check === "one line" && lines(element) > 1) faults.push(`${name(element)} on ${lines(element)} lines`);
      if (check === "one row") {
        const centres = [...element.children].map((child) => {
          const r = child.getBoundingClientRect();
          return (r.top + r.bottom) / 2;
        });
        if (Math.max(...centres) - Math.min(...centres) > 2) faults.push(`${name(element)} on several rows`);
      }
      if (check === "visible" && (outer.width < 8 || outer.height < 8))
        faults.push(`${name(element)} is ${outer.width} × ${outer.height}`);
      if (check === "primary" && getComputedStyle(element).backgroundColor !== "rgb(14, 107, 99)")
        faults.push(`${name(element)} is not primary: ${getComputedStyle(element).backgroundColor}`);
      if (check === "fills dialog") {
        // The form takes the dialog's width and the footer follows it.
        const dialog = element.closest("[role=dialog]").getBoundingClientRect();
        const foot = element.closest("[role=dialog]").querySelector(".dlg-foot").getBoundingClientRect();
        if (outer.width < dialog.width - 2) faults.push(`the form is ${outer.width} px wide in ${dialog.width}`);
        if (foot.top - outer.bottom > 1)
          faults.push(`${Math.round(foot.top - outer.bottom)} px between form and footer`);
        if (dialog.bottom - foot.bottom > 1) faults.push("the footer is not at the dialog's foot");
      }
    }
    return faults;
  }, checks);
}

/** The faults of every element of `cases`, each named after `label` and its element. */
export async function expectFits(page, cases, label) {
  const faults = [];
  for (const { element, locate, checks } of cases) {
    const locator = locate(page);
    await locator.first().waitFor({ state: "attached" });
    const count = await locator.count();
    for (let i = 0; i < count; i += 1) {
      for (const fault of await boxFaults(locator.nth(i), checks)) faults.push(`${label}, ${element}: ${fault}`);
    }
  }
  return faults;
}

export async function screenshot(page, name) {
  if (!artifacts) return;
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, `fit-${name}.png`) });
}

export const dialog = (page) => page.locator("[role=dialog]");
